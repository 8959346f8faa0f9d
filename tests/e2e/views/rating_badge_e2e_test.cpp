// The tier the pages name, drawn without a window over a program playing at
// the training-service stand-in: play that takes the rating across a tier's
// edge while a rating history is held shows the new tier on 训练中心 as soon
// as its rating reply comes, 训练中心 asks for the history again, and once it
// has come 训练中心, 数据洞察 and 段位·进步 read one rating and one tier, also
// after a restart.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstring>
#include <functional>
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
  void expect_pages_name(app::AppState& s, const std::string& when) {
    SCOPED_TRACE(when);
    for (const ImVec2 size : kPageSizes) {
      SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
      ImGui::GetIO().DisplaySize = size;
      open(s, PageKind::Home);
      std::string header = settled(s, true);
      EXPECT_NE(header.find("训练中心白银"), std::string::npos) << header;
      EXPECT_EQ(header.find("黄金"), std::string::npos) << header;
      open(s, PageKind::Insights);
      header = settled(s, true);
      EXPECT_NE(header.find("数据洞察白银"), std::string::npos) << header;
      const std::string insights = last_drawn(false);
      EXPECT_NE(insights.find("Glicko1441"), std::string::npos) << insights;
      EXPECT_NE(insights.find("段位:白银"), std::string::npos) << insights;
      open(s, PageKind::Progress);
      const std::string progress = settled(s, false);
      EXPECT_NE(progress.find("当前段位1441白银"), std::string::npos) << progress;
      EXPECT_NE(progress.find("白银·服务端评级"), std::string::npos) << progress;
      EXPECT_NE(progress.find("不确定度±120"), std::string::npos) << progress;
    }
    ImGui::GetIO().DisplaySize = kPageSizes[0];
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
  ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/rating"}, {"status", 200}, {"json", kRatingAfter}})
                  .is_object());
  ASSERT_TRUE(
      standin.control("http/rules", {{"path", "/api/v1/rating/history"}, {"status", 200}, {"json", kHistoryAfter}})
          .is_object());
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
        return graded() >= 4;
      },
      std::chrono::seconds(120)))
      << "four graded decisions";
  app::practice::finish_session(s);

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
  expect_pages_name(s, "after play");

  // The program starts again on 训练中心 with the stored login.
  app::practice::stop_session(s);
  const config::Config settings = s.config;
  s = app::make_app_state(settings, false, nullptr);
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me && s.rating_json && s.in_flight.empty(); })) << "no rating after a restart";
  const std::string restarted = settled(s, true);
  EXPECT_NE(restarted.find("训练中心白银"), std::string::npos) << restarted;
  expect_pages_name(s, "after a restart");
}

}  // namespace
