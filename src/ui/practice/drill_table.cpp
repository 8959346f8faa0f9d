// The drill table: header, felt with the dealt question, and the question
// card with the answer bar or the grade.
#include <imgui.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/practice/drills.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "game/texts.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/practice/practice_pages.h"
#include "ui/practice/table_page.h"
#include "ui/practice/table_renderer.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace ui::practice {

using namespace app::palette;

namespace {

constexpr app::Rgba kSlate = kDim;

// Width of the text plus the button padding on both sides, for aligning a button before it is
// drawn.
float natural_button_width(std::string_view text, float size) { return text_width(text, size) + 2.0f * kButtonPadding.x; }

const ButtonStyle kHeaderButton{kRaised, kBorder, kText, 13.0f, 0.0f, 8.0f};
constexpr float kBadgeHeight = 21.0f;

// Draws the chart and exit buttons at the right end of the header row. The exit request is set on
// app.drill itself, because the header's copy is const and is not written back. app.drill is
// tested again there, since open_chart_from_drill has been handed app just before.
void draw_drill_header_buttons(app::AppState& app, const app::practice::DrillState& copy, CentredRow& row) {
  const ButtonStyle& st = kHeaderButton;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const ImVec2 exit = button_size("退出练习", 0.0f, st);
  const ImVec2 chart = button_size("范围表 ↗", 0.0f, st);
  row.item(chart.y);
  const float avail = ImGui::GetContentRegionAvail().x;
  // Moves the pair to the right edge: with 400 px left, widths 80 and 90 and a gap of 8, the shift
  // is 222. In a narrow window the shift stops at 0, so the buttons do not slide back over the
  // labels.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, avail - exit.x - chart.x - gap));
  if (styled_button("范围表 ↗", 0.0f, st)) app::practice::open_chart_from_drill(app, copy);
  row.item(exit.y);
  if (styled_button("退出练习", 0.0f, st) && app.drill) app.drill->end_requested = true;
}

// The badge has a fixed size, so the text anchor (23, 10.5) is simply half of 46 by 21; a longer
// position name does not widen it.
void draw_position_badge(const std::string& pos) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(46.0f, kBadgeHeight));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + 46.0f, p.y + kBadgeHeight);
  dl->AddRectFilled(p, q, to_u32(kRaised), 10.0f);
  dl->AddRect(p, q, to_u32(kAmber), 10.0f, 0, 1.0f);
  paint_text(dl, pos, 11.0f, {p.x + 23.0f, p.y + 10.5f}, HAlign::Centre, VAlign::Centre, kAmber);
}

// ---------------------------------------------------------------- question card

void draw_drill_raise_control(app::AppState& app, app::practice::DrillState& copy, uint64_t facing, uint64_t min,
                              uint64_t top) {
  // The amount before the slider runs. The button label and the text on the slider are built from
  // it, so a drag shows in them on the next frame.
  const uint64_t x = app.bet_amount;
  const std::string action_label = app::practice::drill_raise_label(x, facing, top);
  // The toolkit's 64-bit slider takes ranges within half the type.
  constexpr uint64_t kSliderMax = std::numeric_limits<uint64_t>::max() / 2;
  const uint64_t lo = std::min(min, kSliderMax), hi = std::min(top, kSliderMax);
  // Requires lo <= hi, which draw_drill_action_bar ensures by raising top to at least min.
  uint64_t value = std::clamp(x, lo, hi);
  ImGui::SetNextItemWidth(220.0f);
  const std::string shown = app::practice::drill_slider_text(action_label, x);
  value_slider("##drill_bet", ImGuiDataType_U64, &value, &lo, &hi, SliderFace{"", shown, 12.0f},
               ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
  // Stored on each frame, moved or not, so an amount left from another question comes into range
  // by itself: 500 in a range of 20 to 200 becomes 200.
  app.bet_amount = value;
  ImGui::SameLine();
  if (fixed_button("##drill_raise", action_label, ImVec2(128.0f, 34.0f),
                   FixedButtonStyle{kGreen, std::nullopt, 1.0f, kOnGreen, 14.0f, 9.0f})) {
    // Both amounts go in: x, which the label was built from, and the one the slider has just
    // stored.
    app::practice::answer_drill(app, copy, app::practice::drill_raise_answer(x, app.bet_amount, facing, top));
  }
}

// Runs before the raise control, so a clicked preset is already in app.bet_amount when the slider
// and the label read it. The index is pushed as an ID to keep the buttons apart even if two labels
// are equal.
void draw_drill_bet_presets(app::AppState& app, uint64_t facing, uint64_t to_call, uint64_t pot, uint64_t min,
                            uint64_t top) {
  const auto presets = app::practice::bet_size_presets(facing, to_call, pot, min, top);
  const ButtonStyle st{kRaised, kBorder, kText, 12.0f, 24.0f, 7.0f};
  for (size_t i = 0; i < presets.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (styled_button(presets[i].label, 58.0f, st)) app.bet_amount = presets[i].amount;
    ImGui::PopID();
  }
}

void draw_drill_bet_box(app::AppState& app, app::practice::DrillState& copy, uint64_t facing, uint64_t to_call, uint64_t pot,
                        uint64_t min, uint64_t top) {
  // Grouped so that the two stacked rows count as one item in the action bar's line.
  ImGui::BeginGroup();
  draw_drill_bet_presets(app, facing, to_call, pot, min, top);
  vspace(2.0f);
  draw_drill_raise_control(app, copy, facing, min, top);
  ImGui::EndGroup();
}

// Needs copy.legal to be set; the question card calls it only in the Answer view, which reads the
// same field first. The legal set is taken by value, so the row is drawn from one consistent set
// although the answer calls receive copy by mutable reference.
void draw_drill_action_bar(app::AppState& app, app::practice::DrillState& copy) {
  const proto::LegalSet legal = *copy.legal;
  const uint64_t to_call = legal.call_amt.value_or(0);
  const uint64_t facing = legal.facing.value_or(0);
  const uint64_t pot = copy.scene ? copy.scene->pot : 0;
  const float row_h = 52.0f;
  const float y0 = ImGui::GetCursorPosY();
  // Offsets are measured from y0, not from the previous item: a 44 px button starts 4 px down,
  // while the 60 px bet box starts 4 px above the row.
  auto centre_y = [y0, row_h](float h) { ImGui::SetCursorPosY(y0 + (row_h - h) * 0.5f); };
  bool first = true;
  // Puts SameLine before every item but the first, so the row starts correctly when there is no
  // fold button.
  auto next = [&first] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  if (legal.can_fold) {
    next();
    centre_y(44.0f);
    if (fixed_button("##drill_fold", "弃牌", ImVec2(96.0f, 44.0f),
                     FixedButtonStyle{kRaised, kRed, 1.2f, kRed, 14.0f, 9.0f})) {
      app::practice::answer_drill(app, copy, {proto::TableAction::fold(), "弃牌"});
    }
  }
  next();
  centre_y(52.0f);
  const FixedButtonStyle call_style{kGreen, std::nullopt, 1.0f, kOnGreen, 15.0f, 10.0f};
  // One answer object supplies both the button text and the action that is sent, so the two cannot
  // disagree.
  const app::practice::DrillAnswer call_answer = app::practice::drill_call_answer(to_call);
  if (fixed_button("##drill_call", call_answer.text, ImVec2(170.0f, 52.0f), call_style)) {
    app::practice::answer_drill(app, copy, call_answer);
  }
  ImGui::SameLine();
  centre_y(row_h);
  vertical_separator(6.0f, row_h);
  ImGui::SameLine();
  if (legal.range) {
    const uint64_t min = legal.range->min_to;
    // Keeps the range ordered for the clamp in the raise control: a range of 40 to 30 is treated
    // as 40 to 40.
    const uint64_t top = std::max(legal.range->max_to, legal.range->min_to);
    centre_y(60.0f);
    draw_drill_bet_box(app, copy, facing, to_call, pot, min, top);
  } else {
    centre_y(ImGui::GetTextLineHeight());
    label("本街无加注空间", 13.0f, kSlate);
  }
}

void draw_drill_feedback(const app::practice::DrillState& copy) {
  ImGui::BeginGroup();
  const app::practice::GradeLine g = app::practice::table_grade_line(copy.verdict);
  label(g.text, 15.0f, g.colour);
  label(app::practice::table_answer_line(copy), 12.0f, kMuted);
  // The hover test applies to the last item, the answer line, so nothing may be drawn between that
  // label and this check.
  if (copy.ev_loss_bb && ImGui::IsItemHovered()) {
    wrapped_tooltip("EV 损失(bb) = 你的动作与基准最优动作的期望值差距,由服务端权威评分;与这题实际输赢无关。");
  }
  ImGui::EndGroup();
}

// Right-aligns the two buttons after the grade. Clicks only set request flags on copy;
// draw_drill_question_card stores them when it writes the copy back.
void draw_drill_followup_buttons(app::practice::DrillState& copy) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // These widths are estimates for the alignment: the share or minimum the button asks for, or its
  // natural text width if that is larger.
  const float end_w = std::max(avail * 0.2f, natural_button_width("结束练习", kButtonSize));
  const float next_w = std::max(170.0f, natural_button_width("下一题(同街换牌面)", 14.0f));
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, avail - end_w - next_w - gap));
  if (styled_button("下一题(同街换牌面)", 170.0f, ButtonStyle{kGreen, std::nullopt, kOnGreen, 14.0f, 34.0f, 9.0f})) {
    copy.next_requested = true;
  }
  ImGui::SameLine();
  // The first button has used up part of the line, so the fraction is rescaled to what is left:
  // 20% of an original 1000 px is 200, or 0.667 of a remaining 300. The lower bound of 1 prevents
  // a division by zero.
  if (secondary_button("结束练习", 0.2f * avail / std::max(1.0f, ImGui::GetContentRegionAvail().x))) {
    copy.end_requested = true;
  }
}

void draw_drill_feedback_row(app::practice::DrillState& copy) {
  draw_drill_feedback(copy);
  ImGui::SameLine();
  draw_drill_followup_buttons(copy);
}

void waiting_line(std::string_view text, app::Rgba colour = kMuted) {
  vspace(10.0f);
  const float w = text_width(text, 14.0f);
  const float avail = ImGui::GetContentRegionAvail().x;
  // Centres the line; text wider than the space starts at the left edge instead of moving outside
  // it.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - w) * 0.5f));
  label(text, 14.0f, colour);
}

}  // namespace

void draw_drill_header(app::AppState& app) {
  if (!app.drill) return;
  const app::practice::DrillState copy = *app.drill;
  const std::string_view street = game::street_label(copy.street);
  // The row is as high as its tallest item. Before each widget, row.item is given that widget's
  // own height.
  CentredRow row(std::max({label_height(15.0f), kBadgeHeight, button_size("退出练习", 0.0f, kHeaderButton).y}));
  row.item(label_height(15.0f));
  strong_label(app::practice::drill_title(copy, street), 15.0f);
  row.item(label_height(13.0f));
  label(street, 13.0f, kAmber);
  if (copy.scene) {
    const proto::DrillScene& sc = *copy.scene;
    row.item(kBadgeHeight);
    draw_position_badge(proto::seat_position_name(sc, sc.user_seat));
    row.item(label_height(14.0f));
    label("底池 " + std::to_string(sc.pot), 14.0f, kAmber);
    row.item(label_height(11.0f));
    label("盲注 " + std::to_string(sc.sb) + "/" + std::to_string(sc.bb), 11.0f, kSlate);
  }
  draw_drill_header_buttons(app, copy, row);
}

void draw_drill_table_felt(app::AppState& app) {
  if (!app.drill) return;
  const app::practice::DrillState copy = *app.drill;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Takes all the remaining space as one item, at least 1 px each way; the felt, board and seats
  // are then painted over it through the draw list.
  ImGui::Dummy(ImVec2(std::max(1.0f, avail.x), std::max(1.0f, avail.y)));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const auto felt = paint_table_felt(dl, app::Rect::from_size(p.x, p.y, avail.x, avail.y));
  if (!felt) return;
  const app::Rect F = *felt;
  const float cx = F.cx(), cy = F.cy(), w = F.w();
  const auto elapsed = app::practice::drill_elapsed_ms(copy, app.now());
  const bool halted = app::practice::drill_question_halted(app);
  if (!copy.scene) {
    if (const auto note = app::practice::drill_felt_note(app)) {
      paint_text(dl, *note, 13.0f, {cx, F.y1 - 10.0f}, HAlign::Centre, VAlign::Bottom,
                 app::practice::from_premultiplied(208, 208, 208, 160));
    }
    return;
  }
  const proto::DrillScene& sc = *copy.scene;
  const uint32_t n = app::practice::drill_table_size(sc);
  CardSlot board[5];
  for (size_t i = 0; i < 5; ++i) {
    // Board cards fall due at 650, 930, 1210, 1490 and 1770 ms, so a flop is complete at 1210. A
    // slot stays empty while its card is not due or the scene has none.
    if (sc.board.size() > i && app::practice::dealt(elapsed, 650 + 280 * i)) board[i] = sc.board[i];
  }
  // Two parallel lists: entry k of seats, spots, fit.panels and fit.act_sides means the same seat.
  // The pointers refer into the local copy, which outlives the loop that paints them.
  std::vector<std::pair<uint32_t, const proto::DrillSeat*>> seats;
  std::vector<app::practice::SeatSpot> spots;
  for (uint32_t i = 0; i < n; ++i) {
    // Looked up by seat number, because the position in the players list need not match it. Empty
    // seats are skipped, so k and the seat number can differ.
    const auto it = std::find_if(sc.players.begin(), sc.players.end(), [i](const proto::DrillSeat& e) { return e.seat == i; });
    if (it == sc.players.end()) continue;
    seats.emplace_back(i, &*it);
    spots.push_back({app::practice::drill_seat_centre(F, i, n, sc.user_seat), i == sc.user_seat});
  }
  const std::string_view caption = game::street_label(copy.street);
  // The fit is worked out once, before painting, and supplies the board scale, the seat scale and
  // the panels, so that board and seats share one layout.
  const app::practice::FeltFit fit = fit_felt(F, spots, app::practice::drill_seat_scale(n, w), sc.pot, caption);
  paint_board(dl, F, sc.pot, board, caption, fit.board_scale);
  const float s = fit.seat_scale;
  const uint64_t deal_done = app::practice::drill_deal_done_ms(copy);
  for (size_t k = 0; k < seats.size(); ++k) {
    const uint32_t i = seats[k].first;
    const proto::DrillSeat* it = seats[k].second;
    const bool is_user = i == sc.user_seat;
    const app::Rect& panel = fit.panels[k];
    app::practice::SeatView v;
    v.stack = it->stack;
    v.bet = it->bet;
    v.folded = it->folded;
    v.all_in = it->allin;
    const std::string pos = proto::seat_position_name(sc, static_cast<uint8_t>(i));
    if (is_user) {
      v.name_text = "你 · " + pos;
      v.act_text = copy.answer.value_or("");
      // The user's own cards appear at 350 ms, ahead of the first board card at 650.
      if (app::practice::dealt(elapsed, 350)) {
        v.card1 = sc.hole[0];
        v.card2 = sc.hole[1];
      }
      v.is_user = true;
    } else {
      v.name_text = pos;
      // For the other seats no cards are filled in; the view only asks for backs.
      v.backs_only = true;
    }
    // The seat is marked as to act only when an answer is possible: the user's seat, not graded,
    // not halted, the deal finished and the legal actions known.
    const bool to_act =
        is_user && !copy.graded && !halted && app::practice::dealt(elapsed, deal_done) && copy.legal.has_value();
    paint_seat_panel(dl, v, panel, cx, cy, s, to_act, i == sc.button, F.y0 + 14.0f, fit.act_sides[k], fit.board);
  }
}

// Works on a copy of the drill and stores it back at the end, so the views it calls must record
// changes in the copy. The halted case is handled first because it changes app.drill directly.
void draw_drill_question_card(app::AppState& app) {
  if (!app.drill) return;
  if (app::practice::drill_question_halted(app)) {
    draw_session_halt(app);  // its ways on change the drill itself: no copy to write back
    return;
  }
  app::practice::DrillState copy = *app.drill;
  const auto elapsed = app::practice::drill_elapsed_ms(copy, app.now());
  // The next question (or the same start again after a refusal) waiting for
  // a login: the bar it was asked in says so.
  const std::optional<std::string> waiting = app::practice::pending_start_line(app);
  switch (app::practice::question_card_view(copy, elapsed, app::practice::drill_awaits_connection(app))) {
    case app::practice::QuestionCardView::Feedback:
      draw_drill_feedback_row(copy);
      if (waiting) {
        vspace(4.0f);
        label(*waiting, 12.0f, kAmber);
      }
      break;
    case app::practice::QuestionCardView::Reconnecting:
      waiting_line(app::practice::kReconnectingText, kAmber);
      break;
    case app::practice::QuestionCardView::Waiting:
      // Nothing was asked of the service while the start waits.
      if (waiting) {
        waiting_line(*waiting, kAmber);
      } else {
        waiting_line("服务端排题中…");
      }
      break;
    case app::practice::QuestionCardView::Dealing:
      waiting_line("发牌中…");
      break;
    case app::practice::QuestionCardView::Answer:
      // The Answer view relies on legal being present. A missing scene counts as a pot of 0, as it
      // does in the action bar.
      label(app::practice::table_facing_line(*copy.legal, copy.scene ? copy.scene->pot : 0), 12.0f, kMuted);
      vspace(4.0f);
      draw_drill_action_bar(app, copy);
      break;
  }
  // Replaces the whole drill, so anything written to app.drill itself since the copy was taken
  // would be lost.
  app.drill = std::move(copy);
}

}  // namespace ui::practice
