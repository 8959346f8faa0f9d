/*
 * Draws the review centre, the panel for imported hands and the page for a single decision. The
 * session body and its empty state both start with the imported hands panel, so importing works
 * with or without a finished session. Texts, colours, verdicts and bar fractions mostly come from
 * app::review, and the code here lays them out. Clicks are written back into the app state, such
 * as the selected hand, the replay street, review_index or the current page. The shown street is
 * handed down as an argument, so a click on a street chip shows its effect on a later frame.
 */
#include "ui/review/review_pages.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <climits>

#include "app/cards.h"
#include "app/layout.h"
#include "app/practice/home.h"
#include "app/practice/summary_page.h"
#include "app/review/review_texts.h"
#include "app/shell/page_rules.h"
#include "app/solver/scenario_files.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/practice/practice_pages.h"
#include "ui/practice/table_renderer.h"
#include "ui/widgets.h"

namespace ui::review {

using namespace app::palette;

namespace {

constexpr app::Rgba kOtherAct = app::rgb(190, 190, 190);
// Shared by the click area, the background and the clipper's pitch; these must agree, or the
// clipper would place rows in the wrong spots. The text offsets in draw_imported_row are also set
// for this height.
constexpr float kImportedRowHeight = 34.0f;

// Keeps one slot per code in the same order, so a bad code leaves a gap in its own place and does
// not shift the cards after it.
std::vector<practice::CardSlot> slots(std::span<const proto::CardCode> cards) {
  std::vector<practice::CardSlot> out;
  out.reserve(cards.size());
  // Codes from files may be out of range: show an empty slot for them.
  for (proto::CardCode c : cards) out.push_back(c < 52 ? practice::CardSlot(c) : practice::CardSlot());
  return out;
}

// The text counterpart of the range check in slots(): a code of 52 or more reads as a question
// mark and never reaches app::card_label.
std::string card_label_safe(proto::CardCode c) { return c < 52 ? app::card_label(c) : std::string("?"); }

// The hole cards at the left, `right` laid out from the right edge.
void card_row_split(std::span<const proto::CardCode> left, float left_gap, std::span<const proto::CardCode> right,
                    float w, float h, float right_gap) {
  // Width and start are read before anything is drawn, because together they give the right edge
  // and the left row moves the cursor.
  const float avail = ImGui::GetContentRegionAvail().x;
  const float start_x = ImGui::GetCursorPosX();
  const auto l = slots(left);
  // With no cards at the left, a blank item of the same height keeps the row's height and gives
  // SameLine an item to continue from.
  if (!l.empty())
    practice::draw_card_row(l, w, h, left_gap);
  else
    ImGui::Dummy(ImVec2(1.0f, h));
  if (!right.empty()) {
    const auto r = slots(right);
    // Five cards 34 wide with gaps of 6 need 5 * 34 + 4 * 6 = 194. The check above keeps size() -
    // 1 from wrapping round on an empty list.
    const float rw = static_cast<float>(r.size()) * w + static_cast<float>(r.size() - 1) * right_gap;
    ImGui::SameLine();
    // When the window is too narrow for both rows, the right one starts after the left one and
    // runs past the edge; it does not move back over the left cards.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), start_x + avail - rw));
    practice::draw_card_row(r, w, h, right_gap);
  }
}

// A chip per street; returns the clicked index.
std::optional<size_t> street_chips(const std::vector<std::string_view>& names, size_t chosen, float text_size) {
  std::optional<size_t> clicked;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) ImGui::SameLine();
    const app::ChipColours c = app::chip_colours(i == chosen);
    FixedButtonStyle st{c.fill, std::nullopt, 1.0f, c.text, text_size, 8.0f};
    // The chip is as wide as its text plus 14 and as tall as the text size plus 14, so size 12.5
    // gives a chip 26.5 high.
    const ImVec2 size(text_width(names[i], text_size) + 14.0f, text_size + 14.0f);
    // The chips all use the label ##chip, so the index has to be pushed to give each one its own
    // ImGui id.
    ImGui::PushID(static_cast<int>(i));
    if (fixed_button("##chip", names[i], size, st)) clicked = i;
    ImGui::PopID();
  }
  // Without streets a blank item of the chips' height holds the row, so the content below does not
  // move up.
  if (names.empty()) ImGui::Dummy(ImVec2(1.0f, text_size + 14.0f));
  return clicked;
}

void act_line(std::string_view who, std::string_view text, bool own) {
  label(who, 12.0f, own ? kGreen : kMuted);
  ImGui::SameLine();
  label(text, 12.0f, own ? kText : kOtherAct);
}

// ---------------------------------------------------------------- imported hands

void draw_replay_title_row(const app::review::ImportedHand& hand, app::review::ImportedHandsState& st) {
  // Taken before the group, since the right edge for the button is counted from the start of the
  // row.
  const float start_x = ImGui::GetCursorPosX();
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::BeginGroup();
  strong_label("手牌 #" + hand.hand_id, 15.0f);
  label("桌「" + hand.table + "」· 你的名字:" + hand.hero, 11.0f, kDim);
  ImGui::EndGroup();
  // The width the button is expected to take, text plus padding. It only serves to align the
  // button to the right, so it has to follow the button's real size if that changes.
  const float bw = text_width("收起", 14.0f) + 24.0f;
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), start_x + avail - bw));
  // Clears the selection in the middle of the frame. The caller draws from its own copy of the
  // hand, so the rest of the replay can still be drawn.
  if (secondary_button("收起", 0.0f)) st.selected.reset();
}

void draw_river_equity_line(app::review::ImportedHandsState& st, const app::review::ImportedHand& hand) {
  // Nothing is drawn, not even the spacing, when there is no equity for this hand.
  const auto e = app::review::river_equity_for(st, hand);
  if (!e) return;
  vspace(4.0f);
  label(app::review::river_equity_text(*e), 12.5f, app::review::river_equity_colour(*e));
  // Refers to the item drawn last, so the label must stay directly before this check.
  if (ImGui::IsItemHovered())
    wrapped_tooltip("你的手牌在当前公共牌下对「强牌范围」(全部口袋对+ATo+)的摊牌胜率;高于跟注所需赔率才值得防守。参考口径,非评分。");
}

void draw_imported_row(app::AppState& app, size_t i) {
  app::review::ImportedHandsState& st = app.imported;
  const app::review::ImportedHand& h = st.hands[i];
  const double n = app::review::imported_net_bb(h);
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  // Read before the button, which moves the cursor. The button provides the layout space and the
  // click, and everything visible is then painted over its area by coordinates.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::PushID(static_cast<int>(i));
  const bool clicked = ImGui::InvisibleButton("##hand_row", ImVec2(w, kImportedRowHeight));
  ImGui::PopID();
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Comparing the optional with i is false when nothing is selected, so no separate check is
  // needed.
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + kImportedRowHeight), to_u32(st.selected == i ? kRaised : kPanel), 8.0f);
  // Half of the row height of 34. Title and subtitle sit 8 above and 9 below this line, and the
  // net result sits on it.
  const float mid = p.y + 17.0f;
  paint_text(dl, app::review::imported_row_title(h), 12.5f, {p.x + 12.0f, mid - 8.0f}, HAlign::Left, VAlign::Centre, kText);
  paint_text(dl, app::review::imported_row_subtitle(h), 11.0f, {p.x + 12.0f, mid + 9.0f}, HAlign::Left, VAlign::Centre,
             kMuted);
  paint_text(dl, app::review::imported_net_text(n), 12.5f, {p.x + w - 14.0f, mid}, HAlign::Right, VAlign::Centre,
             n >= 0 ? kGreen : kRed);
  // Applied after the row is painted, so the row looks the same throughout the frame in which it
  // is clicked.
  if (clicked) app::review::click_imported_row(st, i);
}

// The rows in a child window of their full height, so that the clipper (which
// must not run inside the page's layout tables) draws only the visible ones;
// the page keeps the scrolling.
void draw_imported_rows(app::AppState& app) {
  const size_t n = app.imported.hands.size();
  const float pitch = kImportedRowHeight + ImGui::GetStyle().ItemSpacing.y;
  // The last row has no spacing after it. With 50 rows and a spacing of 8 the pitch is 42 and the
  // height 50 * 42 - 8 = 2092. The list must not be empty: 0 rows would give a negative height,
  // which ImGui reads as space to leave free at the bottom.
  const float height = static_cast<float>(n) * pitch - ImGui::GetStyle().ItemSpacing.y;
  ImGui::BeginChild("##imported_rows", ImVec2(0.0f, height), false, ImGuiWindowFlags_NoScrollbar);
  ImGuiListClipper clipper;
  // The clipper counts in int, so the size is capped before the cast. Passing the pitch spares it
  // from measuring the first row.
  clipper.Begin(static_cast<int>(std::min<size_t>(n, INT_MAX)), pitch);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) draw_imported_row(app, static_cast<size_t>(i));
  clipper.End();
  ImGui::EndChild();
}

// ---------------------------------------------------------------- analysis

void draw_vpip_row(const game::RangeRow& row, const app::review::VpipVerdict& verdict) {
  label(row.pos, 13.0f, kText);
  ImGui::SameLine();
  // Leaves 220 at the right for the percentage, the raise figures and the verdict; the bar keeps a
  // width of at least 1 in a narrow window.
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x - 220.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 14.0f));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The band ends and the mark are fractions of the bar's width, so they scale with w. Background,
  // band and dot are painted in this order to keep the dot on top.
  const app::review::VpipBar bar = app::review::vpip_bar(row);
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + 14.0f), to_u32(kRaised), 4.0f);
  app::Rgba band = kGreen;
  // 35 percent opacity in integer arithmetic: 255 * 35 / 100 = 89. The raised background shows
  // through the band.
  band.a = static_cast<uint8_t>(255 * 35 / 100);
  dl->AddRectFilled(ImVec2(p.x + w * bar.band_from, p.y), ImVec2(p.x + w * bar.band_to, p.y + 14.0f), to_u32(band),
                    4.0f);
  dl->AddCircleFilled(ImVec2(p.x + w * bar.mark, p.y + 7.0f), 5.0f, to_u32(verdict.colour));
  ImGui::SameLine();
  label(std::to_string(row.vpip) + "%", 13.0f, kText);
  ImGui::SameLine();
  label("加注 " + std::to_string(row.pfr) + "% · " + std::to_string(row.n) + "手", 11.0f, kMuted);
  ImGui::SameLine();
  label(verdict.text, 12.0f, verdict.colour);
}

void draw_pattern_row(const game::LeakFinding& leak) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Reserves a 10 by 10 box for the dot, whose centre lies 5 in from each side.
  ImGui::Dummy(ImVec2(10.0f, 10.0f));
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 5.0f, p.y + 5.0f), 4.0f,
                                              to_u32(app::review::verdict_colour(leak.mark)));
  ImGui::SameLine();
  // The group keeps the wrapped detail aligned under the title; outside it the second line would
  // start at the left margin, below the dot.
  ImGui::BeginGroup();
  label(leak.title, 14.0f, kText);
  wrapped_label(leak.detail, 12.0f, kMuted, ImGui::GetContentRegionAvail().x);
  ImGui::EndGroup();
}

void draw_street_ev_row(const std::string& street, double value) {
  label(street, 13.0f, kText);
  ImGui::SameLine();
  // Leaves 120 at the right for the value. The coloured part is the fraction of the width that
  // street_ev_bar returns for this loss.
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x - 120.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 16.0f));
  const app::review::StreetEvBar bar = app::review::street_ev_bar(value);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + 16.0f), to_u32(kRaised), 4.0f);
  dl->AddRectFilled(p, ImVec2(p.x + w * bar.fraction, p.y + 16.0f), to_u32(bar.colour), 4.0f);
  ImGui::SameLine();
  label(app::review::shortest_number(value) + "bb", 12.0f, bar.colour);
}

// The button label is the same for each row, so the caller must push an id around the call. index
// is passed on to open_summary_decision and is not the row's position in the list.
void draw_drilldown_row(app::AppState& app, const game::HandRec& hand, size_t index) {
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##drill_row", ImVec2(w, 44.0f));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + 44.0f), to_u32(hovered ? kRaised : kPanel), 9.0f);
  const float mid = p.y + 22.0f;
  const app::Rgba vc = app::review::verdict_colour(hand.verdict);
  dl->AddCircleFilled(ImVec2(p.x + 16.0f, mid), 5.0f, to_u32(vc));
  paint_text(dl, app::review::drilldown_title(hand), 13.0f, {p.x + 34.0f, mid - 10.0f}, HAlign::Left, VAlign::Centre, kText);
  std::string cards;
  for (size_t i = 0; i < hand.hole.size(); ++i) {
    if (i) cards += ' ';
    cards += card_label_safe(hand.hole[i]);
  }
  paint_text(dl, cards, 12.0f, {p.x + 34.0f, mid + 10.0f}, HAlign::Left, VAlign::Centre, kMuted);
  // result_bb is dereferenced below without a check of its own, so drilldown_result_text may
  // return a text only when result_bb is set. The text ends 70 from the right edge to leave room
  // for the EV text, which ends at 16.
  if (auto r = app::review::drilldown_result_text(hand))
    paint_text(dl, *r, 12.0f, {p.x + w - 70.0f, mid}, HAlign::Right, VAlign::Centre,
               *hand.result_bb >= 0 ? kGreen : kRed);
  paint_text(dl, app::review::drilldown_ev_text(hand), 13.0f, {p.x + w - 16.0f, mid}, HAlign::Right, VAlign::Centre, vc);
  if (clicked) app::shell::open_summary_decision(app, index);
}

void draw_review_empty_card(app::AppState& app) {
  label("还没有可复盘的会话", 15.0f, kText);
  label("完成一节对局练习后,这里会生成范围/策略分析与逐手下钻。", 12.0f, kMuted);
  vspace(8.0f);
  if (primary_button("去开一节练习局", 0.3f)) app::practice::start_or_return_to_table(app);
  ui::practice::draw_pending_start_line(app);
}

// ---------------------------------------------------------------- decision

void draw_decision_verdict_line(const game::HandRec& hand) {
  // Computed while the cursor is still at the start of a new line. After SameLine it stands behind
  // the heading, and the right edge could not be read the same way.
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  ImGui::SameLine();
  // A hand without a worst decision has no loss to show, so only the grade text is set at the
  // right.
  if (!hand.worst) {
    const app::review::GradeText none = app::review::hand_grade(hand);
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - text_width(none.text, 13.0f)));
    label(none.text, 13.0f, none.colour);
    return;
  }
  // The minus is added here: ev holds the loss as a positive amount, and the detail card prints
  // the same number without a sign.
  const std::string ev = "-" + app::review::shortest_number(hand.worst->ev.value_or(0.0)) + "bb";
  const app::review::GradeText grade = app::review::hand_grade(hand);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // Includes the spacing that SameLine puts between the two labels, so that the pair as a whole
  // ends at the right edge.
  const float total = text_width(grade.text, 13.0f) + gap + text_width(ev, 14.0f);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - total));
  label(grade.text, 13.0f, grade.colour);
  ImGui::SameLine();
  label(ev, 14.0f, app::review::verdict_colour(hand.verdict));
  // Belongs to the EV label alone, the last item drawn; hovering over the grade shows no tooltip.
  if (ImGui::IsItemHovered())
    wrapped_tooltip("EV 损失(bb) = 你的动作与基准最优动作在这手牌的期望值差距;数值越大,这一手让渡的期望越多。");
}

}  // namespace

// ---------------------------------------------------------------- imported hands

void draw_hand_import_box(app::AppState& app) {
  app::review::ImportedHandsState& st = app.imported;
  // Greyed while an import runs; its toasts come when it ends.
  ImGui::BeginDisabled(st.importing.has_value());
  if (primary_button("解析并导入", 0.22f))
    app::review::start_hand_import(st, app::unix_seconds(app.wall_now()), app::review::hands_dir());
  ImGui::EndDisabled();
  // The count stands beside the button only when there is something to count.
  if (!st.hands.empty()) {
    ImGui::SameLine();
    label("历史 " + std::to_string(st.hands.size()) + " 手(本地保存,最近 50 手)", 11.0f, kDim);
  }
}

void draw_imported_hands_list(app::AppState& app) {
  app::review::ImportedHandsState& st = app.imported;
  label("导入真实手牌", 15.0f, kText);
  wrapped_label("粘贴 PokerStars 导出文本,本地回放并标注胜率;暂不计入段位/漏洞档案(待基准评分接入)", 11.5f, kMuted,
                ImGui::GetContentRegionAvail().x);
  vspace(4.0f);
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  // Kept from before the input box so that the hint can be painted inside the box afterwards.
  const ImVec2 box_pos = ImGui::GetCursorScreenPos();
  // The std::string overload grows the text through ImGuiInputTextFlags_CallbackResize: no length cap.
  need_glyphs(st.paste_text);
  ImGui::InputTextMultiline("##hh_paste", &st.paste_text, ImVec2(w, ImGui::GetTextLineHeight() * 4.0f + 8.0f));
  // The hint is painted over the box and is never part of its text. It goes away as soon as the
  // box is active, and this check must directly follow the input, since it asks about the last
  // item.
  if (st.paste_text.empty() && !ImGui::IsItemActive()) {
    paint_text(ImGui::GetWindowDrawList(), "粘贴 PokerStars 手牌文本(以 PokerStars Hand # 开头,可一次多手)…", 13.0f,
               {box_pos.x + 6.0f, box_pos.y + 4.0f}, HAlign::Left, VAlign::Top, kDim);
  }
  vspace(4.0f);
  draw_hand_import_box(app);
  // The message and the report of the last import are independent of each other, so both can be
  // shown at once.
  if (st.import_message) wrapped_label(*st.import_message, 12.0f, kRed, ImGui::GetContentRegionAvail().x);
  if (st.last_import)
    wrapped_label(app::review::import_report_text(*st.last_import), 12.0f,
                  app::review::import_report_colour(*st.last_import), ImGui::GetContentRegionAvail().x);
  // draw_imported_rows needs at least one hand for its height, so this check must stay in front of
  // it.
  if (!st.hands.empty()) {
    vspace(4.0f);
    draw_imported_rows(app);
  }
}

// s is the street to show in this frame, chosen by the caller. A click on a chip only stores
// replay_street, and the cards and actions below still belong to s.
void draw_imported_hand_replay(const app::review::ImportedHand& hand, app::review::ImportedHandsState& st, size_t s) {
  draw_replay_title_row(hand, st);
  vspace(4.0f);
  std::vector<std::string_view> names;
  for (const auto& street : hand.streets) names.push_back(street.name);
  if (auto c = street_chips(names, s, 12.5f)) st.replay_street = *c;
  vspace(6.0f);
  // False for a hand without streets. Each later read of streets[s] depends on this flag.
  const bool has_street = s < hand.streets.size();
  static const std::vector<proto::CardCode> kNone;
  const auto& street_cards = has_street ? hand.streets[s].cards : kNone;
  card_row_split(hand.hole, 6.0f, street_cards, 34.0f, 48.0f, 6.0f);
  vspace(6.0f);
  if (!has_street || hand.streets[s].acts.empty()) {
    label("本街无动作", 11.5f, kDim);
  } else {
    // The user's own actions are recognised by comparing the player name with the hero name from
    // the import.
    for (const auto& [who, text] : hand.streets[s].acts) act_line(who, text, who == hand.hero);
  }
  // The showdown and the equity line appear only with the last street: of four streets only s = 3
  // qualifies. This keeps the outcome hidden while earlier streets are looked at.
  const bool last = has_street && s + 1 == hand.streets.size();
  if (last && !hand.showdown.empty()) {
    vspace(4.0f);
    for (const auto& e : hand.showdown) {
      label(e.name, 12.0f, e.name == hand.hero ? kGreen : kMuted);
      ImGui::SameLine();
      label(card_label_safe(e.cards[0]) + " " + card_label_safe(e.cards[1]), 12.0f, kText);
      ImGui::SameLine();
      label(e.description, 11.0f, kDim);
    }
  }
  // Needs a full board of five cards; a hand that ended earlier has no river to compute an equity
  // for.
  if (last && hand.board.size() >= 5) draw_river_equity_line(st, hand);
  vspace(4.0f);
  label("导入局:暂不计入段位/漏洞档案(待基准评分接入)· 结果仅供个人复盘", 10.5f, kDim);
}

void draw_imported_hands_panel(app::AppState& app) {
  app::review::ImportedHandsState& st = app.imported;
  // Reading from disk is tied to the loaded flag, because this panel is drawn each frame.
  if (!st.loaded) {
    app::review::ensure_imported_hands_loaded(st, app::review::hands_dir());
    app::review::take_test_paste(st);
  }
  full_width_card("##imported_list", [&] { draw_imported_hands_list(app); });
  // Checked after the list is drawn, so a click on a row can open or close the replay in the same
  // frame.
  if (!st.selected) return;
  vspace(10.0f);
  // The selection is an index and may point past the end once the list has changed. It is dropped
  // here before it is used.
  if (*st.selected >= st.hands.size()) {
    st.selected.reset();
    return;
  }
  // A copy, so the replay keeps one hand for the whole frame whatever its buttons do to the state.
  const app::review::ImportedHand hand = st.hands[*st.selected];
  const size_t s = app::review::imported_shown_street(hand, st.replay_street);
  full_width_card("##imported_replay", [&] { draw_imported_hand_replay(hand, st, s); });
}

// ---------------------------------------------------------------- review centre

void draw_vpip_by_position(const std::vector<game::RangeRow>& range) {
  label("范围分析", 15.0f, kText);
  label("各位置入池率 vs 黄金段位参考区间(绿带)", 12.0f, kMuted);
  vspace(8.0f);
  // With no samples by position a short note takes the place of the rows.
  if (range.empty()) {
    label("本局尚无位置样本", 13.0f, kDim);
    return;
  }
  for (size_t i = 0; i < range.size(); ++i) {
    // Gives each row its own id scope by position in the list.
    ImGui::PushID(static_cast<int>(i));
    draw_vpip_row(range[i], app::review::vpip_verdict(range[i]));
    ImGui::PopID();
  }
}

void draw_pattern_issues(const std::vector<game::LeakFinding>& leaks) {
  label("策略诊断", 15.0f, kText);
  label("整局聚合的模式级问题", 12.0f, kMuted);
  vspace(6.0f);
  // No findings is a good result here, so the note is green, unlike the dim notes for missing
  // data.
  if (leaks.empty()) {
    label("本局未检出显著模式级偏离 √", 13.0f, kGreen);
    return;
  }
  for (const auto& leak : leaks) {
    draw_pattern_row(leak);
    vspace(4.0f);
  }
}

void draw_session_street_ev(const std::vector<std::pair<std::string, double>>& street_ev) {
  label("分街 EV 损失", 15.0f, kText);
  label("定位问题集中的街道", 12.0f, kMuted);
  vspace(6.0f);
  // The rows keep the order in which the summary lists the streets; nothing is sorted here.
  for (const auto& [street, value] : street_ev) draw_street_ev_row(street, value);
}

void draw_hand_drilldown_list(app::AppState& app) {
  label("下钻:本局手牌(按 EV 悖离降序)", 15.0f, kText);
  const std::vector<app::review::DrilldownRow> rows = app::review::drilldown_rows(app);
  for (size_t i = 0; i < rows.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    // i only keeps the ids apart. The list is ordered for display, so the hand to open is given by
    // the index stored in the row.
    draw_drilldown_row(app, rows[i].hand, rows[i].index);
    ImGui::PopID();
    vspace(4.0f);
  }
  vspace(10.0f);
  if (secondary_button("← 回小结", 0.2f)) app.page = app::shell::Page::of(app::shell::PageKind::Summary);
}

void draw_session_analysis_body(app::AppState& app, float width) {
  if (!app.summary) return;
  // A copy, so the cards keep reading the same summary even if a button drawn earlier in the body
  // changes app.summary. The drilldown list is the exception: it builds its rows from app.
  const game::SessionSummary summary = *app.summary;
  fixed_width_region("##analysis_body", std::max(1.0f, width - 28.0f), [&] {
    draw_imported_hands_panel(app);
    vspace(10.0f);
    // The notice takes space only when grades are missing, and it comes before the cards whose
    // figures it concerns.
    if (const auto line = app::practice::grades_missing_line(summary)) {
      ui::practice::draw_amber_line(*line);
      vspace(8.0f);
    }
    full_width_card("##vpip", [&] { draw_vpip_by_position(summary.range); });
    vspace(10.0f);
    full_width_card("##patterns", [&] { draw_pattern_issues(summary.leaks); });
    vspace(10.0f);
    full_width_card("##street_ev", [&] { draw_session_street_ev(summary.street_ev); });
    vspace(10.0f);
    draw_hand_drilldown_list(app);
  });
}

void draw_review_empty_state(app::AppState& app, float width) {
  // Uses the same width rule as the session body, 28 less than given and at least 1, so the
  // imported hands panel does not change width between the two.
  fixed_width_region("##review_empty_body", std::max(1.0f, width - 28.0f), [&] {
    draw_imported_hands_panel(app);
    vspace(10.0f);
    full_width_card("##review_empty", [&] { draw_review_empty_card(app); });
  });
}

// ---------------------------------------------------------------- decision page

void draw_street_tabs(app::AppState& app, const std::vector<game::StreetLog>& streets, size_t chosen) {
  // The names are views into streets, which has to stay alive and unchanged until the chips are
  // drawn.
  std::vector<std::string_view> names;
  for (const auto& s : streets) names.push_back(s.name);
  if (auto c = street_chips(names, chosen, 13.0f)) app.review_index = *c;
}

void draw_decision_hand_log(const std::vector<proto::CardCode>& hole, const std::vector<game::StreetLog>& streets,
                            size_t chosen) {
  // Covers a hand without streets as well as a street index past the end: both show the hole cards
  // and the note that there were no actions.
  const bool has_street = chosen < streets.size();
  static const std::vector<proto::CardCode> kNone;
  card_row_split(hole, 8.0f, has_street ? streets[chosen].cards : kNone, 40.0f, 56.0f, 6.0f);
  vspace(8.0f);
  if (!has_street || streets[chosen].acts.empty()) {
    label("本街无动作", 12.0f, kDim);
    return;
  }
  for (const auto& a : streets[chosen].acts) act_line(a.actor, a.text, a.is_user);
}

void draw_decision_detail_card(const game::HandRec& hand, app::AppState& app) {
  label("决策分析", 15.0f, kText);
  draw_decision_verdict_line(hand);
  // Choice, loss, confidence and the way to the solver all describe the worst decision, so they
  // are left out together when there is none. The explanation below is drawn in both cases.
  if (hand.worst) {
    const game::DecisionRec& d = *hand.worst;
    vspace(4.0f);
    label(d.street_name + " · 你的选择:" + d.act_text, 12.0f, kMuted);
    label("EV 损失 " + app::review::shortest_number(d.ev.value_or(0.0)) + "bb(相对基线最优动作;服务端权威评分)", 13.0f, kText);
    // Confidence is optional, and without it neither the line nor its tooltip appears.
    if (d.confidence) {
      const app::review::ConfidenceLine c = app::review::confidence_line(*d.confidence);
      label(c.text, 12.0f, c.colour);
      if (ImGui::IsItemHovered())
        wrapped_tooltip("基准置信 = 服务端对这个决策评分的把握度(0-100%)。置信不足(如样本外场景)按口径不计入段位,非评分失误。");
    }
    if (d.is_auto) label("该动作为超时自动执行", 12.0f, kAmber);
    vspace(4.0f);
    const FixedButtonStyle st{kRaised, kBorder, 1.0f, kText, 12.0f, 8.0f};
    const std::string_view text = "在此求解 ↗";
    if (fixed_button("##solve_here", text, ImVec2(text_width(text, 12.0f) + 20.0f, 28.0f), st)) {
      // The street is changed only when its name maps to a scope the solver knows. Otherwise the
      // solver keeps its current street, and the page still opens.
      if (auto scope = app::solver::street_scope_from_key(app::review::solver_scope_for_street(d.street_name)))
        app.solver.spec.street = *scope;
      // Clears the message left from earlier solver work, so that it is not taken for one about
      // this street.
      app.solver.message.reset();
      app.page = app::shell::Page::of(app::shell::PageKind::Solver);
    }
    // The click handler above draws nothing, so the last item is still the button and the tooltip
    // belongs to it.
    if (ImGui::IsItemHovered()) wrapped_tooltip("把这个决策的街道带到解算器工作台,自己搭局面研究均衡打法(不计入评分)。");
  }
  vspace(6.0f);
  label("讲解", 14.0f, kText);
  for (const std::string& line : app::review::build_hand_review_lines(hand))
    wrapped_label("· " + line, 12.0f, kMuted, ImGui::GetContentRegionAvail().x);
}

void draw_decision_back_button(app::AppState& app) {
  if (secondary_button("← 返回", 0.2f)) app::shell::decision_back(app);
}

void draw_decision_page_body(app::AppState& app, float width, const game::HandRec& hand, size_t street) {
  // hand and street stay fixed while the body is drawn: a tab click goes to app.review_index and
  // not to street. The back button comes last, so neither is read again after decision_back has
  // run.
  fixed_width_region("##decision_body", std::max(1.0f, width - 28.0f), [&] {
    draw_street_tabs(app, hand.streets, street);
    vspace(8.0f);
    full_width_card("##hand_log", [&] { draw_decision_hand_log(hand.hole, hand.streets, street); });
    vspace(10.0f);
    full_width_card("##decision_detail", [&] { draw_decision_detail_card(hand, app); });
    vspace(10.0f);
    draw_decision_back_button(app);
  });
}

}  // namespace ui::review
