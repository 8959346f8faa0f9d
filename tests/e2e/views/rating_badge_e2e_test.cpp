// The tier the pages name, drawn without a window over a program playing at
// the training-service stand-in: play that takes the rating across a tier's
// edge while a rating history is held (by many points, or by less than one
// that leaves the rounded rating where it was) shows the new tier on
// 训练中心 as soon as its rating reply comes, and so does 数据洞察's refresh
// on its own page; the history is asked for again, and once it has come
// 训练中心, 数据洞察 and 段位·进步 read one rating, one tier and one RD, also
// after a restart. A history whose RD stays apart from the reply's for good
// is asked for once per reply, never on every frame.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "api/reply_records.h"
#include "app/app_state.h"
#include "app/practice/action_bar.h"
#include "app/practice/session_control.h"
#include "app/practice/table_page.h"
#include "app/shell/api_triggers.h"
#include "app/shell/frame_logic.h"
#include "app/shell/nav.h"
#include "e2e/standin_process.h"
#include "e2e/views/view_test.h"
#include "ui/fonts.h"
#include "ui/shell/pages.h"
#include "unit/ui/drawn_text.h"
#include "unit/ui/headless.h"

using nlohmann::json;

namespace {

using app::shell::Page;
using app::shell::PageKind;

// The page area right of the navigation in the default window and the smallest one.
const ImVec2 kPageSizes[] = {ImVec2(1028, 680), ImVec2(768, 600)};

// What the service says after the match: the rating fell from 1500 (黄金)
// to 1440.5 (白银) and is active; the history it gives then agrees.
const json kRatingAfter = json::parse(
    R"({"rating":1440.5,"rd":120,"effective":25,"status":{"kind":"active","remaining":0,"dan":"白银"}})");
const json kHistoryAfter = json::parse(R"({"current":{"rating":1440.5,"rd":120,"tier":"白银"},
  "events":[{"period":"本节","after":1440.5,"delta":-59.5,"effective_decisions":4,"summary":"本节 4 个有效决策"}]})");

// An active rating reply, and a history whose newest point is the given one.
json rating_reply(double rating, double rd, const char* tier) {
  return {{"rating", rating},
          {"rd", rd},
          {"effective", 40u},
          {"status", {{"kind", "active"}, {"remaining", 0u}, {"dan", tier}}}};
}
json history_reply(double rating, double rd, const char* tier) {
  return {{"current", {{"rating", rating}, {"rd", rd}, {"tier", tier}}},
          {"events", json::array({{{"period", "本节"},
                                   {"after", rating},
                                   {"delta", -0.5},
                                   {"effective_decisions", 1u},
                                   {"summary", "本节 1 个有效决策"}}})}};
}

// What the pages should all name: the medallion's rounded rating, the tier
// word, the RD, and a tier and an RD none of them may show.
struct Shown {
  const char* rating;
  const char* tier;
  const char* rd;
  const char* other_tier;
  const char* other_rd;
};

class RatingBadge : public e2e::ViewTest {
 protected:
  void frame(app::AppState& s) override {
    app::shell::run_frame_prelude(s, app::shell::FrameKeys{}, false);
    test_ui::draw_in_panel("##central", [&] { ui::shell::draw_page(s); });
  }

  // The text the last frame drew: the page header alone (the panel itself),
  // or every panel's.
  static std::string last_drawn(bool header_only) {
    std::string text;
    for (const ImGuiWindow* w : GImGui->Windows) {
      if (w->LastFrameActive != ImGui::GetFrameCount()) continue;
      if (header_only ? std::strcmp(w->Name, "##central") == 0 : std::strstr(w->Name, "##central") != nullptr)
        text += test_ui::drawn_text(*w->DrawList);
    }
    return text;
  }
  std::string settled(app::AppState& s, bool header_only) {
    test_ui::draw_until_glyphs_held(*window, [&] { frame(s); });
    frame(s);
    return last_drawn(header_only);
  }

  // The program's own characters at every size, as the window adds them once
  // its first frames are shown: a tier word drawn later reads back at once.
  void add_own_characters(app::AppState& s) {
    settled(s, false);
    ui::start_due_rebuild();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!window->take_repaint()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "no atlas with the program's own characters";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ui::swap_in_rebuilt_atlas(ImGui::GetIO()));
    settled(s, false);
  }

  // Opens `kind` from the navigation and draws it until its replies came.
  void open(app::AppState& s, PageKind kind) {
    app::shell::choose_nav_target(s, Page::of(kind));
    ASSERT_TRUE(run_until(s, [&] {
      const bool held = kind == PageKind::Home ? s.rating_json.has_value()
                                               : s.rating_json && s.rating_history && s.benchmark.has_value();
      return held && s.in_flight.empty();
    })) << "replies of page " << static_cast<int>(kind);
  }

  // 训练中心's badge, the insights rating card and the medallion with its
  // caption, each read where it is drawn, at both page sizes.
  void expect_pages_name(app::AppState& s, const std::string& when, const Shown& want) {
    SCOPED_TRACE(when);
    const std::string tier = want.tier, other = want.other_tier;
    const std::string rd = std::string("不确定度±") + want.rd, other_rd = std::string("不确定度±") + want.other_rd;
    for (const ImVec2 size : kPageSizes) {
      SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
      ImGui::GetIO().DisplaySize = size;
      open(s, PageKind::Home);
      std::string header = settled(s, true);
      EXPECT_NE(header.find("训练中心" + tier), std::string::npos) << header;
      EXPECT_EQ(header.find(other), std::string::npos) << header;
      open(s, PageKind::Insights);
      header = settled(s, true);
      EXPECT_NE(header.find("数据洞察" + tier), std::string::npos) << header;
      EXPECT_EQ(header.find(other), std::string::npos) << header;
      const std::string insights = last_drawn(false);
      EXPECT_NE(insights.find(std::string("Glicko") + want.rating), std::string::npos) << insights;
      EXPECT_NE(insights.find("段位:" + tier), std::string::npos) << insights;
      EXPECT_NE(insights.find(rd), std::string::npos) << insights;
      EXPECT_EQ(insights.find(other_rd), std::string::npos) << insights;
      open(s, PageKind::Progress);
      const std::string progress = settled(s, false);
      EXPECT_NE(progress.find(std::string("当前段位") + want.rating + tier), std::string::npos) << progress;
      EXPECT_NE(progress.find(tier + "·服务端评级"), std::string::npos) << progress;
      EXPECT_NE(progress.find(rd), std::string::npos) << progress;
      EXPECT_EQ(progress.find(other_rd), std::string::npos) << progress;
    }
    ImGui::GetIO().DisplaySize = kPageSizes[0];
  }

  // Replaces the stand-in's HTTP rules by these rating and history replies.
  void answer_with(const json& rating, const json& history) {
    ASSERT_TRUE(standin.control("http/rules/clear").is_object());
    ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/rating"}, {"status", 200}, {"json", rating}})
                    .is_object());
    ASSERT_TRUE(
        standin.control("http/rules", {{"path", "/api/v1/rating/history"}, {"status", 200}, {"json", history}})
            .is_object());
  }

  // A match of `decisions` graded decisions (checking or calling), then left.
  void play(app::AppState& s, size_t decisions) {
    s.page = Page::of(PageKind::Table);
    app::practice::start_table_game(s, 2);
    auto graded = [&] {
      size_t n = 0;
      for (const auto& d : s.table.decisions) n += d.verdict.has_value();
      return n;
    };
    ASSERT_TRUE(run_until(
        s,
        [&] {
          if (s.table.legal) {
            const proto::LegalSet legal = *s.table.legal;
            app::practice::take_table_decision(s, legal,
                                               legal.can_check ? game::DecisionKind::Check : game::DecisionKind::Call);
          } else if (s.table.hand_result && !s.table.hand_result->session_over) {
            app::practice::continue_after_hand(s);
          }
          return graded() >= decisions;
        },
        std::chrono::seconds(120)))
        << decisions << " graded decisions";
    app::practice::finish_session(s);
  }

  // A click on 数据洞察's "↻ 刷新" where the page draws it.
  void click_refresh(app::AppState& s) {
    settled(s, false);
    std::optional<ImVec2> at;
    for (const ImGuiWindow* w : GImGui->Windows)
      if (!at && w->LastFrameActive == ImGui::GetFrameCount() && std::strstr(w->Name, "##central"))
        at = test_ui::drawn_text_centre(*w->DrawList, U"↻ 刷新");
    ASSERT_TRUE(at) << "no ↻ 刷新 drawn";
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = *at;
    frame(s);
    io.MouseDown[0] = true;
    frame(s);
    io.MouseDown[0] = false;
    frame(s);
    io.MousePos = ImVec2(-100, -100);
  }

  // Frames on the current page until `frames` have been drawn with nothing
  // pending after the last, so every request they made has been answered.
  void draw_frames(app::AppState& s, int frames) {
    int drawn = 0;
    ASSERT_TRUE(run_until(s, [&] { return ++drawn >= frames && s.in_flight.empty(); })) << "requests pending";
  }

  static size_t history_requests(const json& log) {
    size_t n = 0;
    for (const json& e : log["entries"]) n += e.value("path", "") == "/api/v1/rating/history";
    return n;
  }
};

TEST_F(RatingBadge, PlayAcrossATiersEdgeShowsTheNewTierOnEveryPageAtOnce) {
  app::AppState s = make_state();
  s.config.level = "new";
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token; })) << "no profile";

  // A new guest: the three pages opened, the history held at 1500 (黄金),
  // the rating calibrating: the level's label.
  for (const PageKind kind : {PageKind::Home, PageKind::Insights, PageKind::Progress}) open(s, kind);
  ASSERT_TRUE(s.rating_history && s.rating_history->current) << "no history held";
  ASSERT_EQ(s.rating_history->current->tier.value_or(""), "黄金");
  ASSERT_NO_FATAL_FAILURE(add_own_characters(s));
  open(s, PageKind::Home);
  const std::string before = settled(s, true);
  ASSERT_NE(before.find("训练中心青铜III"), std::string::npos) << before;

  // The match: four decisions graded, then left.
  ASSERT_NO_FATAL_FAILURE(answer_with(kRatingAfter, kHistoryAfter));
  ASSERT_NO_FATAL_FAILURE(play(s, 4));

  // 训练中心: in the frame its new rating reply is applied, the history it
  // holds still reads 1500 黄金, and the badge already names 白银.
  const uint64_t from = standin.log()["next"].get<uint64_t>();
  app::shell::choose_nav_target(s, Page::of(PageKind::Home));
  std::string at_reply;
  ASSERT_TRUE(run_until(s, [&] {
    if (s.rating_json != kRatingAfter) return false;
    at_reply = last_drawn(true);
    return true;
  })) << "no rating reply on 训练中心";
  EXPECT_EQ(s.rating_history->current->tier.value_or(""), "黄金") << "the history came first";
  EXPECT_NE(at_reply.find("训练中心白银"), std::string::npos) << at_reply;
  EXPECT_EQ(at_reply.find("黄金"), std::string::npos) << at_reply;

  // 训练中心 asks for the history again, which comes and agrees.
  ASSERT_TRUE(run_until(s, [&] { return s.in_flight.empty() && history_requests(standin.log(from)) > 0; }))
      << "训练中心 asked for no history";
  EXPECT_TRUE(s.page.is(PageKind::Home));
  EXPECT_EQ(s.rating_history, api::parse_rating_history(kHistoryAfter).value());
  EXPECT_EQ(history_requests(standin.log(from)), 1u);
  const Shown silver{"1441", "白银", "120", "黄金", "350"};
  expect_pages_name(s, "after play", silver);

  // The program starts again on 训练中心 with the stored login.
  app::practice::stop_session(s);
  const config::Config settings = s.config;
  s = app::make_app_state(settings, false, nullptr);
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me && s.rating_json && s.in_flight.empty(); })) << "no rating after a restart";
  const std::string restarted = settled(s, true);
  EXPECT_NE(restarted.find("训练中心白银"), std::string::npos) << restarted;
  expect_pages_name(s, "after a restart", silver);
}


// A decision moves the rating by less than one point across 黄金's lower
// edge at 1450: the rounded rating stays 1450 while the tier and the RD
// move. The badges name the new tier in the frame the rating reply comes,
// before the history does, on 训练中心 after play and on 数据洞察 after its
// refresh; once the history has come every page names one tier and one RD.
TEST_F(RatingBadge, ATiersEdgeCrossedWithinOnePointShowsTheNewTierAndRdAtOnce) {
  const json gold_rating = rating_reply(1450.2, 100, "黄金"), gold_history = history_reply(1450.2, 100, "黄金");
  const json silver_rating = rating_reply(1449.7, 96, "白银"), silver_history = history_reply(1449.7, 96, "白银");
  app::AppState s = make_state();
  s.config.level = "new";
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token; })) << "no profile";

  // Two decisions at 1450.2 黄金 RD 100; 段位·进步 then 训练中心 opened.
  ASSERT_NO_FATAL_FAILURE(answer_with(gold_rating, gold_history));
  ASSERT_NO_FATAL_FAILURE(play(s, 2));
  open(s, PageKind::Progress);
  open(s, PageKind::Home);
  ASSERT_EQ(s.rating_history, api::parse_rating_history(gold_history).value());
  ASSERT_NO_FATAL_FAILURE(add_own_characters(s));
  const std::string before = settled(s, true);
  ASSERT_NE(before.find("训练中心黄金"), std::string::npos) << before;

  // One decision more, after which the service reads 1449.7 白银 RD 96.
  ASSERT_NO_FATAL_FAILURE(answer_with(silver_rating, silver_history));
  ASSERT_NO_FATAL_FAILURE(play(s, 1));
  uint64_t from = standin.log()["next"].get<uint64_t>();
  app::shell::choose_nav_target(s, Page::of(PageKind::Home));
  std::string at_reply;
  ASSERT_TRUE(run_until(s, [&] {
    if (s.rating_json != silver_rating) return false;
    at_reply = last_drawn(true);
    return true;
  })) << "no rating reply on 训练中心";
  EXPECT_EQ(s.rating_history, api::parse_rating_history(gold_history).value()) << "the history came first";
  EXPECT_NE(at_reply.find("训练中心白银"), std::string::npos) << at_reply;
  EXPECT_EQ(at_reply.find("黄金"), std::string::npos) << at_reply;
  ASSERT_TRUE(run_until(s, [&] { return s.in_flight.empty() && history_requests(standin.log(from)) > 0; }))
      << "训练中心 asked for no history";
  EXPECT_EQ(s.rating_history, api::parse_rating_history(silver_history).value());
  EXPECT_EQ(history_requests(standin.log(from)), 1u);
  const Shown silver{"1450", "白银", "96", "黄金", "100"};
  expect_pages_name(s, "after play", silver);
  open(s, PageKind::Insights);
  ASSERT_NO_FATAL_FAILURE(click_refresh(s));
  ASSERT_NO_FATAL_FAILURE(draw_frames(s, 20));
  expect_pages_name(s, "after 数据洞察's refresh", silver);

  // Back over the edge without play: 数据洞察's refresh brings 1450.2 黄金
  // RD 100 while the history held reads 白银.
  open(s, PageKind::Insights);
  ASSERT_NO_FATAL_FAILURE(answer_with(gold_rating, gold_history));
  from = standin.log()["next"].get<uint64_t>();
  ASSERT_NO_FATAL_FAILURE(click_refresh(s));
  std::string header, card;
  ASSERT_TRUE(run_until(s, [&] {
    if (s.rating_json != gold_rating) return false;
    header = last_drawn(true);
    card = last_drawn(false);
    return true;
  })) << "no rating reply on 数据洞察";
  EXPECT_EQ(s.rating_history, api::parse_rating_history(silver_history).value()) << "the history came first";
  EXPECT_NE(header.find("数据洞察黄金"), std::string::npos) << header;
  EXPECT_EQ(header.find("白银"), std::string::npos) << header;
  EXPECT_NE(card.find("段位:黄金"), std::string::npos) << card;
  EXPECT_NE(card.find("不确定度±100"), std::string::npos) << card;
  ASSERT_TRUE(run_until(s, [&] { return s.in_flight.empty() && history_requests(standin.log(from)) > 0; }))
      << "数据洞察 asked for no history";
  EXPECT_EQ(s.rating_history, api::parse_rating_history(gold_history).value());
  EXPECT_EQ(history_requests(standin.log(from)), 1u);
  expect_pages_name(s, "after the refresh back", Shown{"1450", "黄金", "100", "白银", "96"});
}

// The service keeps a history whose RD (350) is not the rating reply's: every
// page shows the reply's RD, and the history is asked for once per distinct
// reply however many frames the pages draw.
TEST_F(RatingBadge, AHistoryApartFromTheReplyForGoodIsAskedForOncePerReply) {
  const json history = history_reply(1530.4, 350, "黄金");
  ASSERT_NO_FATAL_FAILURE(answer_with(rating_reply(1530.4, 120, "黄金"), history));
  app::AppState s = make_state();
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token; })) << "no profile";
  open(s, PageKind::Home);
  ASSERT_NO_FATAL_FAILURE(add_own_characters(s));

  const PageKind pages[] = {PageKind::Insights, PageKind::Progress, PageKind::Home};
  auto frames_on_every_page = [&] {
    for (int round = 0; round < 2; ++round)
      for (const PageKind kind : pages) {
        open(s, kind);
        ASSERT_NO_FATAL_FAILURE(draw_frames(s, 150));
      }
  };
  ASSERT_NO_FATAL_FAILURE(frames_on_every_page());
  EXPECT_EQ(s.rating_history, api::parse_rating_history(history).value());
  EXPECT_EQ(history_requests(standin.log()), 1u) << "the first history, asked for with the reply held";
  expect_pages_name(s, "RD 120 beside a history at 350", Shown{"1530", "黄金", "120", "白银", "350"});
  EXPECT_EQ(history_requests(standin.log()), 1u);

  // Another reply, still apart from the history: once more, then no more.
  ASSERT_NO_FATAL_FAILURE(answer_with(rating_reply(1530.4, 110, "黄金"), history));
  open(s, PageKind::Insights);
  ASSERT_NO_FATAL_FAILURE(click_refresh(s));
  ASSERT_TRUE(run_until(s, [&] { return s.rating_json == rating_reply(1530.4, 110, "黄金") && s.in_flight.empty(); }))
      << "no new rating reply";
  ASSERT_NO_FATAL_FAILURE(frames_on_every_page());
  EXPECT_EQ(history_requests(standin.log()), 2u);
  expect_pages_name(s, "RD 110 beside a history at 350", Shown{"1530", "黄金", "110", "白银", "350"});
  EXPECT_EQ(history_requests(standin.log()), 2u);
}

}  // namespace
