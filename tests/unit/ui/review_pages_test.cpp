// The summary and the decision page drawn without a window, with the real
// fonts: the summary's subtitle while another match runs, the decision a
// costliest row names shown and analysed on its hand's page, and a decision
// page that opens at its top on the street of the decision it analyses.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/practice/summary_page.h"
#include "app/practice/table_page.h"
#include "app/review/review_texts.h"
#include "app/shell/page_rules.h"
#include "unit/ui/drawn_text.h"
#include "unit/ui/page_harness.h"

namespace {

using app::shell::Page;
using app::shell::PageKind;

game::DecisionRec decision(uint32_t hand_no, uint64_t street, const char* street_name, const char* act, double ev,
                           char32_t verdict) {
  game::DecisionRec d;
  d.hand_no = hand_no;
  d.street = street;
  d.street_name = street_name;
  d.pos = "BTN";
  d.act_text = act;
  d.hole_str = "A♠ K♦";
  d.verdict = verdict;
  d.ev = ev;
  d.confidence = 0.9f;
  return d;
}

// A hand with all four streets, each with enough lines to make the page
// taller than the window; `worst` is its costliest decision.
game::HandRec hand(uint32_t no, const game::DecisionRec& worst) {
  game::HandRec h;
  h.hand_no = no;
  h.pos = "BTN";
  h.hole = {51, 46};
  h.result_bb = -3.5;
  h.pot_bb = 12.5;
  const char* names[] = {"翻前", "翻牌", "转牌", "河牌"};
  for (int s = 0; s < 4; ++s) {
    game::StreetLog log{names[s], {}, {}};
    for (int c = 0; c < s + (s ? 2 : 0); ++c) log.cards.push_back(static_cast<proto::CardCode>(c * 4));
    for (int a = 0; a < 20; ++a)
      log.acts.push_back({"老周·SB", std::string(names[s]) + "动作" + std::to_string(a) + " 下注 40", false});
    h.streets.push_back(log);
  }
  h.worst = worst;
  h.verdict = *worst.verdict;
  h.ev = *worst.ev;
  return h;
}

class ReviewPages : public test_ui::PageHarness {
 protected:
  void SetUp() override {
    PageHarness::SetUp();
    // The summary of the last match: hand #3's costliest decision is on the
    // flop; one of the session's costliest is its preflop call.
    call_preflop = decision(3, 0, "翻前", "跟注 20", 0.66, U'y');
    call_flop = decision(3, 1, "翻牌", "跟注 50", 3.19, U'r');
    bet_river = decision(2, 3, "河牌", "下注 90", 1.25, U'y');
    game::SessionSummary s;
    s.hands = 3;
    s.top = {call_flop, bet_river, call_preflop};
    app.summary = s;
    app.hand_log = {hand(2, bet_river), hand(3, call_flop)};
  }

  // Frames until every character is in the atlas and the page settled.
  void settle() { draw_until_glyphs_held([this] { draw(); }); }

  // Everything the last frame drew, blanks left out.
  static std::string frame_text() {
    std::string out;
    for (const ImGuiWindow* w : GImGui->Windows)
      if (w->LastFrameActive == ImGui::GetFrameCount() && w->DrawList) out += test_ui::drawn_text(*w->DrawList);
    return out;
  }
  static bool drew(const std::string& text) { return frame_text().find(test_ui::without_blanks(text)) != std::string::npos; }

  // The decision page's scroll area, scrolled to its end.
  void scroll_page_down() {
    ImGuiWindow* page = const_cast<ImGuiWindow*>(drawn_window("##page_scroll"));
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->ScrollMax.y, 100.0f) << "the page fits the window: nothing to scroll";
    ImGui::SetScrollY(page, page->ScrollMax.y);
    draw();
    draw();
    ASSERT_GT(drawn_window("##page_scroll")->Scroll.y, 100.0f);
  }
  float page_scroll() const {
    const ImGuiWindow* page = drawn_window("##page_scroll");
    return page ? page->Scroll.y : -1.0f;
  }

  game::DecisionRec call_preflop, call_flop, bet_river;
};

// "复盘中心" while the next match runs: the summary is the last match's, and
// its subtitle says so as the line above the tiles does.
TEST_F(ReviewPages, TheSummarysSubtitleNamesTheLastMatchWhileAnotherRuns) {
  app.page = Page::of(PageKind::Summary);
  settle();
  EXPECT_TRUE(drew(std::string(app::shell::kSummarySubtitle)));

  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(app.session);
  app.page = Page::of(PageKind::Summary);
  settle();
  EXPECT_TRUE(drew("上一局小结 · 3 手 · 当前对局进行中"));
  EXPECT_TRUE(drew(std::string(app::shell::kLastSummarySubtitle)));
  EXPECT_FALSE(drew(std::string(app::shell::kSummarySubtitle)));
}

// A costliest row names one decision: its hand's page analyses that one, on
// its street, not the hand's costliest. A drill-down row (a hand) analyses
// the hand's costliest.
TEST_F(ReviewPages, ATopRowOpensItsHandWithThatDecisionAnalysed) {
  const struct {
    const char* what;
    std::function<void()> open;
    const game::DecisionRec* analysed;
    size_t street;
  } cases[] = {
      {"the row of hand #3's preflop call", [&] { app::practice::open_decision_from_summary(app, call_preflop); },
       &call_preflop, 0},
      {"the row of hand #3's flop call", [&] { app::practice::open_decision_from_summary(app, call_flop); }, &call_flop,
       1},
      {"the drill-down row of hand #3", [&] { app::shell::open_summary_decision(app, 1); }, &call_flop, 1},
      {"the row of hand #2's river bet", [&] { app::practice::open_decision_from_summary(app, bet_river); }, &bet_river,
       3},
  };
  ImGui::GetIO().DisplaySize = ImVec2(1028, 2000);  // the whole page in view
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.page = Page::of(PageKind::Summary);
    app.review_index = 2;  // a street chosen on another hand
    c.open();
    ASSERT_TRUE(app.page.is(PageKind::Decision));
    settle();
    const std::optional<game::HandRec> shown = app::shell::decision_page_hand(app);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->hand_no, c.analysed->hand_no);
    EXPECT_EQ(shown->worst, *c.analysed);
    EXPECT_EQ(app.review_index, c.street);
    const game::DecisionRec& d = *c.analysed;
    EXPECT_TRUE(drew(d.street_name + " · 你的选择:" + d.act_text));
    EXPECT_TRUE(drew("EV 损失 " + app::review::shortest_number(*d.ev) + "bb"));
    EXPECT_TRUE(drew(d.street_name + "动作0 下注 40")) << "the log of the decision's street";
    for (const game::DecisionRec* other : {&call_preflop, &call_flop, &bet_river})
      if (other != c.analysed) EXPECT_FALSE(drew("你的选择:" + other->act_text));
  }
}

// After 河牌 on one hand, scrolled to the end of its page, every way into a
// decision page opens at the top, on the street of the decision it analyses.
TEST_F(ReviewPages, ADecisionPageOpensAtTheTopOnItsDecisionsStreet) {
  app::shell::open_summary_decision(app, 0);
  settle();
  app.review_index = 3;  // the 河牌 chip
  settle();
  ASSERT_NO_FATAL_FAILURE(scroll_page_down());

  app::shell::open_summary_decision(app, 1);  // the drill-down row of hand #3
  settle();
  EXPECT_EQ(page_scroll(), 0.0f);
  EXPECT_EQ(app.review_index, 1u);
  EXPECT_TRUE(drew("翻牌动作0 下注 40"));
  ASSERT_NO_FATAL_FAILURE(scroll_page_down());

  app.page = Page::of(PageKind::Summary);
  app::practice::open_decision_from_summary(app, call_preflop);
  draw();
  EXPECT_EQ(page_scroll(), 0.0f);
  EXPECT_EQ(app.review_index, 0u);
  ASSERT_NO_FATAL_FAILURE(scroll_page_down());

  // "复盘本手" at the table: the running match's last hand, on its river.
  app.table.hands = {hand(1, bet_river)};
  app.table.hands[0].hand_no = 1;
  app.table.hands[0].worst->hand_no = 1;
  app.page = Page::of(PageKind::Table);
  app::practice::review_last_hand(app);
  ASSERT_EQ(app.page, Page::decision(0));
  draw();
  EXPECT_EQ(page_scroll(), 0.0f);
  EXPECT_EQ(app.review_index, 3u);
  EXPECT_EQ(app::shell::decision_page_hand(app)->worst, app.table.hands[0].worst);
}

// A costliest row whose hand the summary holds looks like a link (the hand
// cursor over it) and opens that hand; one whose hand is not in the hand log
// (a hand still under way when the match ended) neither looks like one nor
// opens anything.
TEST_F(ReviewPages, ARowWhoseHandTheLogLacksIsNoLink) {
  const game::DecisionRec unfinished = decision(4, 1, "翻牌", "弃牌", 3.18, U'r');
  const struct {
    const char* what;
    game::DecisionRec row;
    bool link;
  } cases[] = {
      {"the row of hand #3, held", call_flop, true},
      {"the row of hand #4, not in the log", unfinished, false},
  };
  ImGui::GetIO().DisplaySize = ImVec2(1028, 2000);  // the whole page in view
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.summary->top = {c.row};
    app.page = Page::of(PageKind::Summary);
    settle();
    // The pointer down the page's middle: where it shows the hand cursor.
    std::vector<float> hand_at;
    for (float y = 0.0f; y < 1000.0f; y += 6.0f) {
      ImGui::GetIO().MousePos = ImVec2(514.0f, y);
      draw();
      draw();
      if (ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand) hand_at.push_back(y);
    }
    EXPECT_EQ(!hand_at.empty(), c.link);
    if (hand_at.empty()) continue;
    // Where it shows the hand cursor, a click opens the row's hand.
    ImGui::GetIO().MousePos = ImVec2(514.0f, hand_at.front());
    draw();
    ImGui::GetIO().MouseDown[0] = true;
    draw();
    ImGui::GetIO().MouseDown[0] = false;
    draw();
    EXPECT_TRUE(app.page.is(PageKind::Decision));
    const std::optional<game::HandRec> shown = app::shell::decision_page_hand(app);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->hand_no, c.row.hand_no);
  }
  ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

}  // namespace
