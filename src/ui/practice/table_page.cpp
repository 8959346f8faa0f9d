/*
 * Draws the table page from the state in app: a header, the felt, a hand log and a bottom bar.
 * draw_table_page lays out the four panels and hands each its drawing function, all of which read
 * the same app.table. The felt is fitted as a whole before it is painted, so board and seats share
 * one set of places and scales. The bottom bar shows exactly one of several areas, chosen by the
 * session's state. Clicks are passed on to the practice code, often after the area is drawn,
 * because they may clear the state being shown.
 */
#include "ui/practice/table_page.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/cards.h"
#include "app/practice/action_bar.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "app/practice/table_layout.h"
#include "app/practice/table_page.h"
#include "game/texts.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/practice/action_bar.h"
#include "ui/practice/table_renderer.h"
#include "ui/widgets.h"
#include "util/text.h"

namespace ui::practice {

using namespace app::palette;

namespace {

// One line of text at the cursor.
void text(std::string_view s, float size, app::Rgba colour) { label(s, size, colour); }

// A horizontal run of labels on one line.
void same_line_text(std::string_view s, float size, app::Rgba colour, float spacing = 6.0f) {
  // An offset of zero means "right behind the last item", so runs can be chained without knowing
  // any x position.
  ImGui::SameLine(0.0f, spacing);
  label(s, size, colour);
}

// A label centred in the width [x0, x0 + width) of the current row.
void centred_label(std::string_view s, float size, app::Rgba colour, float x0, float width) {
  // With x0 = 18, a width of 600 and a text of 200, the label starts at 18 + 200 = 218. A text
  // wider than the room starts at x0 rather than left of it.
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (width - text_width(s, size)) * 0.5f));
  label(s, size, colour);
}

// Brings a board of any length to the fixed five places. After a flop, slots 0 to 2 hold cards and
// 3 and 4 keep their default value; cards beyond the fifth are ignored.
std::array<CardSlot, 5> five_slots(const std::vector<proto::CardCode>& cards) {
  std::array<CardSlot, 5> slots{};
  for (size_t i = 0; i < slots.size() && i < cards.size(); ++i) slots[i] = cards[i];
  return slots;
}

}  // namespace

// ---------------------------------------------------------------- page

void draw_table_page(app::AppState& app) {
  // Measured before any panel is placed, so the width of the hand log follows from the whole page
  // and not from what other panels have left.
  const float page_w = ImGui::GetContentRegionAvail().x;
  PanelLayout layout;
  // The action bar: toasts keep clear of it.
  app.action_areas.push_back(
      layout.bottom("##table_bottom", PanelStyle{kBg, ImVec2(18.0f, 12.0f), true}, [&] { draw_table_controls(app); }));
  layout.top("##table_top", PanelStyle{kBgDeep, ImVec2(18.0f, 10.0f), true}, [&] { draw_table_header_bar(app); });
  layout.right("##table_log", app::practice::hand_log_width(page_w), PanelStyle{kBg, ImVec2(12.0f, 16.0f), true},
               [&] { draw_hand_log_panel(app); });
  layout.central("##table_felt", PanelStyle{kBgDeep, ImVec2(4.0f, 4.0f), false}, [&] { draw_game_table_felt(app); });
}

// ---------------------------------------------------------------- header

void draw_table_header_bar(app::AppState& app) { draw_table_header(app); }

// Sets texts of different sizes on one row 26 high. The top and the right edge are read before
// anything is drawn, since each item moves the cursor away from them.
void draw_table_header(app::AppState& app) {
  const game::TableModel& t = app.table;
  const float row_h = 26.0f;
  const float y0 = ImGui::GetCursorPosY();
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // Moves the cursor so that a line of the given size sits in the middle of the row: size 14
  // starts 6 below the top. It has to be called after SameLine, which sets the vertical position
  // itself and would undo it.
  auto centred = [&](float size) {
    const float h = font(size)->FontSize;
    ImGui::SetCursorPosY(y0 + (row_h - h) * 0.5f);
  };
  ImGui::BeginGroup();
  centred(15.0f);
  strong_label(app::practice::table_title(t, app.halt.has_value()), 15.0f);
  ImGui::SameLine(0.0f, 12.0f);
  centred(14.0f);
  label(app::practice::pot_text(app::practice::table_pot(t)), 14.0f, kAmber);
  if (!t.match_id.empty()) {
    ImGui::SameLine(0.0f, 10.0f);
    centred(11.0f);
    label(app::practice::match_id_text(t.match_id), 11.0f, kDim);
  }
  ImGui::SameLine();
  // The cursor is the input of draw_table_header_buttons: x is the right edge and y the top of the
  // row. The y must be reset because the last label left it at its own centred height.
  ImGui::SetCursorPosY(y0);
  ImGui::SetCursorPosX(right);  // the buttons place themselves from the right edge
  draw_table_header_buttons(app);
  ImGui::EndGroup();
}

// Places the buttons from right to left, so both widths must be known before the first is drawn.
// The text widths are measured in size 13, the same as in the style, plus 20 for padding.
void draw_table_header_buttons(app::AppState& app) {
  const FixedButtonStyle style{kRaised, kBorder, 1.0f, kText, 13.0f, 8.0f};
  const char* kExit = "退出对局";
  const char* kCharts = "范围表 ↗";
  const float h = 26.0f;
  const float exit_w = text_width(kExit, 13.0f) + 20.0f;
  const float charts_w = text_width(kCharts, 13.0f) + 20.0f;
  // Keeps 110 free at the right edge. With the cursor at 1000, an exit width of 80, a charts width
  // of 90 and a spacing of 8, the right end is 890, exit starts at 810 and charts at 712.
  const float right = ImGui::GetCursorPosX() - 110.0f;
  const float y = ImGui::GetCursorPosY();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float exit_x = right - exit_w;
  const float charts_x = exit_x - spacing - charts_w;

  ImGui::SetCursorPos(ImVec2(charts_x, y));
  const bool charts = fixed_button("##charts", kCharts, ImVec2(charts_w, h), style);
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(exit_x, y));
  const bool exit = fixed_button("##exit", kExit, ImVec2(exit_w, h), style);
  // Both buttons are drawn before either click is handled, so a click never leaves the header half
  // drawn for a frame.
  if (exit) {
    app::practice::request_end_practice(app);
  } else if (charts) {
    app::practice::open_charts_from_table(app);
  }
}

// ---------------------------------------------------------------- hand log

void draw_hand_log_panel(app::AppState& app) {
  strong_label("牌局记录", 14.0f);
  vspace(4.0f);
  // A size of zero in both directions takes all the remaining room. Only the child scrolls, so the
  // heading above stays in view.
  ImGui::BeginChild("##hand_log_scroll", ImVec2(0.0f, 0.0f), false);
  draw_hand_log(app);
  ImGui::EndChild();
}

// Writes one block per street: its name, the cards on the same line if there are any, then one
// line for each action. The user's own name is green. An empty log shows a sentence instead,
// worded differently when the session is halted.
void draw_hand_log(const app::AppState& app) {
  const auto& logs = app.table.street_logs;
  if (logs.empty()) {
    text(app::practice::empty_hand_log_text(app.halt.has_value()), 12.0f, kDim);
    return;
  }
  for (const game::StreetLog& log : logs) {
    vspace(4.0f);
    text(log.name, 12.0f, kGreen);
    if (!log.cards.empty()) {
      std::string cards;
      for (size_t i = 0; i < log.cards.size(); ++i) {
        if (i) cards += ' ';
        cards += app::card_label(log.cards[i]);
      }
      same_line_text(cards, 12.0f, kMuted);
    }
    for (const game::ActEntry& act : log.acts) {
      text(act.actor, 12.0f, act.is_user ? kGreen : kMuted);
      same_line_text(act.text, 12.0f, kText);
    }
  }
}

// ---------------------------------------------------------------- felt

void draw_game_table_felt(app::AppState& app) {
  // Paints felt, board and seats with the draw list only. The Dummy claims the panel's room for
  // ImGui, since painted shapes take up none themselves.
  const game::TableModel& t = app.table;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::Dummy(ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const auto felt = paint_table_felt(dl, app::Rect::from_size(pos.x, pos.y, avail.x, avail.y));
  // No felt comes back when it could not be painted; board and seats are placed relative to it, so
  // nothing else is drawn.
  if (!felt) return;

  const uint32_t n = app::practice::table_positions(t.seat_count);
  std::vector<app::practice::SeatSpot> spots;
  // Stops at the shorter of the position count and the seat list. The centres are still computed
  // for all n positions, so seats keep their places around the table even while the list is
  // incomplete.
  for (uint32_t i = 0; i < n && i < t.seats.size(); ++i) spots.push_back({app::practice::seat_centre(*felt, i, n), t.seats[i].is_user});
  const uint64_t pot = app::practice::table_pot(t);
  const std::string_view caption = app::practice::street_caption(t.street);
  // Computed before anything is painted, because the board and the seats both depend on the
  // result: panel places, the two scales and the side of each seat's action.
  const app::practice::FeltFit fit = fit_felt(*felt, spots, app::practice::table_seat_scale(t.seat_count, felt->w()), pot, caption);

  const auto board = five_slots(t.board);
  paint_board(dl, *felt, pot, board, caption, fit.board_scale);
  // The panels are taken to be in the order of the spots, and spot i was made from seat i. That is
  // what makes the same index valid for t.seats here; reordering the spots would put names on the
  // wrong panels.
  for (uint32_t i = 0; i < fit.panels.size(); ++i) {
    const game::SeatState& seat = t.seats[i];
    // A negative to_act means that nobody is to act. The sign is tested before the cast, as -1
    // would otherwise turn into a huge unsigned index.
    const bool to_act = t.to_act >= 0 && static_cast<uint32_t>(t.to_act) == i;
    // Before the first hand, with hand_no at 0, no seat gets the dealer mark, whatever index the
    // button holds.
    const bool dealer = t.hand_no != 0 && t.button == i;
    paint_seat_panel(dl, app::practice::seat_view_of(seat), fit.panels[i], felt->cx(), felt->cy(), fit.seat_scale, to_act,
                     dealer, felt->y0 + 14, fit.act_sides[i], fit.board);
  }
}

// ---------------------------------------------------------------- bottom bar

void draw_table_controls(app::AppState& app) {
  // The order of the tests is the priority. A halt hides everything else, even a result or a turn
  // still held in the table, so no move can be made from here in a halted session. The legal moves
  // are dereferenced only after the test for them.
  if (app.halt) {
    draw_session_halt(app);
  } else if (app::practice::finish_waiting(app)) {
    draw_finish_wait_line(app);
  } else if (app.table.hand_result) {
    draw_hand_result_area(app);
  } else if (app.table.legal) {
    vspace(2.0f);
    draw_table_action_bar(app, app::practice::action_bar_inputs(app.table, *app.table.legal));
  } else {
    draw_table_status_line(app);
  }
}

// A waiting start replaces the status and also suppresses the reconnecting line, so the two amber
// lines never appear together here.
void draw_table_status_line(const app::AppState& app) {
  const float width = ImGui::GetContentRegionAvail().x;
  const float x0 = ImGui::GetCursorPosX();
  vspace(10.0f);
  // A start that waits for the login says so in place of the table's status.
  if (const std::optional<std::string> waiting = app::practice::pending_start_line(app)) {
    centred_label(*waiting, 14.0f, kAmber, x0, width);
    return;
  }
  centred_label(app::practice::status_text(app.table.status), 14.0f, kMuted, x0, width);
  if (app::practice::table_awaits_connection(app))
    centred_label(app::practice::kReconnectingText, 12.0f, kAmber, x0, width);
}

// The match is ending and waits for its resume: no button, no turn.
void draw_finish_wait_line(const app::AppState& app) {
  const float width = ImGui::GetContentRegionAvail().x;
  const float x0 = ImGui::GetCursorPosX();
  vspace(10.0f);
  centred_label(app::practice::status_text(app.table.status), 14.0f, kMuted, x0, width);
  centred_label(app::practice::kFetchingDropGradesText, 12.0f, kAmber, x0, width);
}

// Needs app.halt to be set, which draw_table_controls has tested. Shows the headline and a centred
// row of the ways out that halt_ways offers.
void draw_session_halt(app::AppState& app) {
  const float width = ImGui::GetContentRegionAvail().x;
  const float x0 = ImGui::GetCursorPosX();
  vspace(10.0f);
  centred_label(app::practice::halt_headline(*app.halt, app.drill.has_value()), 14.0f, kAmber, x0, width);
  vspace(6.0f);

  // The first way offered is the green one.
  const std::vector<app::practice::HaltWay> ways = app::practice::halt_ways(app);
  const ButtonStyle primary{kGreen, std::nullopt, kOnGreen, 14.0f, 30.0f, 8.0f};
  const ButtonStyle secondary{kRaised, kBorder, kText, 14.0f, 30.0f, 8.0f};
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // ImGui lays a row out from the left, so its full width is added up first. Buttons of 96, 120
  // and 96 with gaps of 8 make 328; in a width of 600 the row then starts 136 after x0.
  float row_w = 0.0f;
  for (size_t i = 0; i < ways.size(); ++i) {
    // Must use the same minimum width of 96 and the same style as the drawing loop below, or the
    // row would sit off centre.
    row_w += button_size(app::practice::halt_way_text(ways[i]), 96.0f, i ? secondary : primary).x + (i ? gap : 0.0f);
  }
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (width - row_w) * 0.5f));
  // The click is only noted here and carried out in the last line: taking a way can change the
  // halt and the session, which the rest of the area still reads.
  std::optional<app::practice::HaltWay> chosen;
  for (size_t i = 0; i < ways.size(); ++i) {
    if (i) ImGui::SameLine();
    if (styled_button(app::practice::halt_way_text(ways[i]), 96.0f, i ? secondary : primary)) chosen = ways[i];
  }
  // "重新连接" pressed without a login: the start it makes waits, and says so under it.
  if (const std::optional<std::string> waiting = app::practice::pending_start_line(app)) {
    vspace(4.0f);
    centred_label(*waiting, 12.0f, kAmber, x0, width);
  }
  if (chosen) app::practice::take_halt_way(app, *chosen);
}

void draw_hand_result_area(app::AppState& app) {
  // A copy: "继续" and the countdown clear the result while the area is drawn.
  const game::HandResult result = *app.table.hand_result;
  // The separators need the height of a row that has not been drawn yet, so they use the one
  // stored in the previous frame. The first time, with nothing stored, 60 serves as a start.
  const float height = ImGui::GetStateStorage()->GetFloat(ImGui::GetID("##result_height"), 60.0f);
  ImGui::BeginGroup();
  ImGui::BeginGroup();
  draw_hand_settlement(app, result);
  ImGui::EndGroup();
  ImGui::SameLine();
  vertical_separator(6.0f, height);
  ImGui::SameLine();
  ImGui::BeginGroup();
  draw_award_rows(result);
  ImGui::EndGroup();
  ImGui::SameLine();
  vertical_separator(6.0f, height);
  ImGui::SameLine();
  ImGui::BeginGroup();
  draw_hand_result_card(app, result);
  ImGui::EndGroup();
  ImGui::EndGroup();
  // After the outer EndGroup the last item is the whole area, so its height is what gets stored.
  // The ID must match the one read at the top, under the same window and ID stack.
  ImGui::GetStateStorage()->SetFloat(ImGui::GetID("##result_height"), ImGui::GetItemRectSize().y);
}

// The five slots are filled from the result's own board, so the settlement does not depend on what
// the table's board holds by now.
void draw_hand_settlement(const app::AppState& app, const game::HandResult& result) {
  strong_label(app::practice::settlement_title(result, app.table.hand_limit), 14.0f);
  vspace(4.0f);
  const auto board = five_slots(result.board);
  draw_card_row(board, 34.0f, 48.0f, 6.0f);
}

// Tightens the line spacing to 4 for the list and leaves the horizontal spacing as it was. Empty
// cards and an amount of 0 are left out, so a row can consist of the name alone; an amount of 150
// reads "+150".
void draw_award_rows(const game::HandResult& result) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4.0f));
  for (size_t i = 0; i < result.rows.size(); ++i) {
    const game::WinnerRow& row = result.rows[i];
    text(row.name, 12.0f, app::practice::award_name_colour(row));
    if (!row.cards.empty()) same_line_text(row.cards, 12.0f, kMuted);
    if (row.amount != 0) same_line_text(util::fill("+{}", row.amount), 12.0f, kGreen);
  }
  ImGui::PopStyleVar();
}

void draw_hand_result_card(app::AppState& app, const game::HandResult& result) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4.0f));
  label(app::practice::hand_result_text(result.result_bb), 15.0f, app::practice::hand_result_colour(result.result_bb));
  if (result.busted) text("你已出局(筹码归零),本节到此结束", 12.0f, kRed);
  const app::practice::KeyDecisionLine key = app::practice::key_decision_line(result.worst, result.verdict);
  text(key.text, 12.0f, key.colour);
  // The tight spacing ends before the buttons are drawn, so their row keeps the normal one.
  ImGui::PopStyleVar();
  vspace(2.0f);
  draw_hand_result_actions(app, result);
}

void draw_hand_result_actions(app::AppState& app, const game::HandResult& result) {
  const char* next = result.session_over ? "查看会话小结" : "继续";
  // Wide enough for either text, with a floor of 96: a text of 56 gives 84 and so 96, a text of 90
  // gives 118.
  const float w = std::max(96.0f, text_width(next, 14.0f) + 28.0f);
  const float row_h = 32.0f;
  const float y0 = ImGui::GetCursorPosY();
  // Centres an item of height h in the row of 32, so the 30 high button starts 1 below the top. As
  // in the header, it has to follow SameLine, which resets the height.
  auto place = [&](float h) { ImGui::SetCursorPosY(y0 + (row_h - h) * 0.5f); };

  ImGui::BeginGroup();
  place(30.0f);
  const bool go_on = fixed_button("##next", next, ImVec2(w, 30.0f),
                                  FixedButtonStyle{kGreen, std::nullopt, 1.0f, kOnGreen, 14.0f, 8.0f});
  ImGui::SameLine();
  place(32.0f);
  draw_review_hand_button(app);
  ImGui::SameLine();
  place(row_h);
  vertical_separator(6.0f, row_h);
  ImGui::SameLine();
  place(ImGui::GetFrameHeight());
  // A copy for the check box to toggle; the setting itself changes only through set_auto_continue,
  // and only on a click.
  bool auto_on = app.config.auto_continue;
  {
    FontScope fs(kBodySize);
    need_glyphs("自动连打");
    if (ImGui::Checkbox("自动连打", &auto_on)) app::practice::set_auto_continue(app, auto_on);
  }
  // A press on the button excludes the countdown in that frame, so one hand cannot be continued
  // twice. The result is tested again because the review button and the check box have run since
  // it was copied and may have cleared it.
  if (go_on) {
    app::practice::continue_after_hand(app);
  } else if (app.table.hand_result) {
    // This call drives the countdown as well as supplying its text, so it runs once per draw of
    // the row. With nothing to count down it returns no value and the label is left out.
    if (const auto countdown = app::practice::tick_auto_continue(app)) {
      ImGui::SameLine();
      place(font(12.0f)->FontSize);
      label(countdown->text, 12.0f, kAmber);
    }
  }
  ImGui::EndGroup();
}

// When the hand cannot be reviewed the button is drawn disabled instead of being left out, so the
// separator and the check box behind it do not jump.
void draw_review_hand_button(app::AppState& app) {
  const bool enabled = app::practice::can_review_last_hand(app);
  // At its own width: the whole free width would push the check box and the
  // countdown out of the panel.
  if (styled_button("复盘本手", 0.0f, ButtonStyle{kRaised, kBorder, kText, 14.0f, 32.0f, 9.0f}, enabled)) {
    app::practice::review_last_hand(app);
  }
}

}  // namespace ui::practice
