// The solver page drawn without a window, with the real fonts, and clicked
// where its texts were drawn: lock rows the table wrote back through 32-bit
// floats still count as uniform when the game changes, a result keeps the
// settings it was solved with while the form changes, and an equity figure
// goes with the range and the hand it was checked with.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/shell/frame_logic.h"
#include "app/solver/page_logic.h"
#include "unit/ui/drawn_text.h"
#include "unit/ui/page_harness.h"
#include "util/text.h"

namespace {

using app::shell::Page;
using app::shell::PageKind;
using app::solver::LockRow;
using app::solver::SolverPageState;

constexpr double kThird = 1.0 / 3.0;

class SolverPageView : public test_ui::PageHarness {
 protected:
  void SetUp() override {
    PageHarness::SetUp();
    // Tall enough to show every section without scrolling.
    ImGui::GetIO().DisplaySize = ImVec2(1028, 1400);
    app.page = Page::of(PageKind::Solver);
    away();
  }

  // Frames until every character drawn is in the atlas.
  void settle() { draw_until_glyphs_held([this] { draw(); }); }

  // The pointer off the page, so no hover text covers what is read next.
  void away() { ImGui::GetIO().MousePos = ImVec2(-100, -100); }

  // Where the last frame drew `text` on the display, in any of its windows
  // or in those whose name holds `window`.
  static std::optional<ImVec2> drawn_at(std::u32string_view text, const char* window = nullptr) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    for (const ImGuiWindow* w : GImGui->Windows) {
      if (w->LastFrameActive != ImGui::GetFrameCount()) continue;
      if (window && !std::strstr(w->Name, window)) continue;
      const auto at = test_ui::drawn_text_centre(*w->DrawList, text);
      if (at && at->x < display.x && at->y < display.y) return at;
    }
    return std::nullopt;
  }

  // Everything the last frame drew, without blanks.
  static std::string page_text() {
    std::string out;
    for (const ImGuiWindow* w : GImGui->Windows)
      if (w->LastFrameActive == ImGui::GetFrameCount()) out += test_ui::drawn_text(*w->DrawList);
    return out;
  }
  static bool shows(std::string_view text) { return page_text().find(test_ui::without_blanks(text)) != std::string::npos; }

  // Press and release of a mouse button at a point, one frame each.
  void click_at(ImVec2 at, int button = 0) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    draw();
    io.MouseDown[button] = true;
    draw();
    io.MouseDown[button] = false;
    draw();
  }

  // A click on a text where the page shows it (in the window whose name
  // holds `window`, when given); false when it is not shown.
  bool click(std::u32string_view text, const char* window = nullptr) {
    settle();
    const std::optional<ImVec2> at = drawn_at(text, window);
    if (!at) return false;
    click_at(*at);
    away();
    settle();
    return true;
  }
};

// ---------------------------------------------------------------- lock rows

TEST_F(SolverPageView, UntouchedLockRowsSurviveAChangeOfTheGame) {
  const LockRow kSet{0.5, 0.25, 0.25};
  const struct {
    const char* name;
    bool switch_on;
    bool row_set;  // a row given values of its own before the change
    std::function<bool()> change;
  } cases[] = {
      {"street, switch off", false, false, [this] { return click(U"转牌+河牌(两街)"); }},
      {"street, switch on", true, false, [this] { return click(U"转牌+河牌(两街)"); }},
      {"bucket count", true, false,
       [this] {
         app.solver.spec.buckets = 20;
         return true;
       }},
      {"small bet", true, false,
       [this] {
         app.solver.spec.bet1 = 0.33;
         return true;
       }},
      // A row that holds a lock of its own is dropped with the line.
      {"street, a set row", true, true, [this] { return click(U"转牌+河牌(两街)"); }},
  };
  // The page areas of the default window and of the smallest one.
  const ImVec2 sizes[] = {ImVec2(1028, 680), ImVec2(768, 600)};
  for (const ImVec2 size : sizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << size.x << "x" << size.y);
      ImGui::GetIO().DisplaySize = size;
      app.solver = SolverPageState{};
      settle();
      // The table wrote every value back through a 32-bit float.
      ASSERT_EQ(app.solver.lock_rows.size(), 25u);
      EXPECT_EQ(app.solver.lock_rows[0][0], static_cast<double>(static_cast<float>(kThird)));
      EXPECT_NE(app.solver.lock_rows[0][0], kThird);
      app.solver.lock_enabled = c.switch_on;
      if (c.row_set) app.solver.lock_rows[3] = kSet;
      settle();

      ASSERT_TRUE(c.change());
      settle();
      ASSERT_EQ(app.solver.lock_rows.size(), app.solver.spec.buckets);
      for (const LockRow& r : app.solver.lock_rows) EXPECT_TRUE(app::solver::is_uniform_lock_row(r));
      if (c.row_set) {
        EXPECT_FALSE(app.solver.lock_enabled);
        EXPECT_TRUE(shows(app::solver::kLockRowsDroppedText));
      } else {
        EXPECT_EQ(app.solver.lock_enabled, c.switch_on);
        EXPECT_FALSE(app.solver.lock_notice);
        EXPECT_FALSE(shows(app::solver::kLockRowsDroppedText));
      }
    }
  }
}

// ---------------------------------------------------------------- result spec

TEST_F(SolverPageView, AResultKeepsTheSettingsItWasSolvedWith) {
  SolverPageState& p = app.solver;
  p.spec.buckets = 12;
  p.spec.bet1 = 0.5;
  p.spec.bet2 = 1.0;
  p.spec.deals = 500;
  p.iter_slider = 4.0f;
  ASSERT_TRUE(click(U"开始求解"));
  ASSERT_TRUE(p.running);

  // The form changes while it runs.
  p.spec.buckets = 8;
  p.spec.bet1 = 0.33;
  settle();
  EXPECT_EQ(p.running->spec.buckets, 12u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (p.running && std::chrono::steady_clock::now() < until) {
    app::shell::take_solve_result(app);
    draw();
    if (p.running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(p.running) << "the solve did not end";
  ASSERT_TRUE(p.result) << p.message.value_or("");
  ASSERT_EQ(p.result->rows.size(), 12u);

  // The result's spec, its column labels and its footer are the solve's.
  EXPECT_EQ(p.result_spec.buckets, 12u);
  EXPECT_DOUBLE_EQ(p.result_spec.bet1, 0.5);
  EXPECT_EQ(p.spec.buckets, 8u);
  EXPECT_DOUBLE_EQ(p.spec.bet1, 0.33);
  settle();
  EXPECT_TRUE(shows("下注 50% 池"));
  EXPECT_FALSE(shows("下注 33% 池"));

  // Locked into the 8-bucket form, the 12-bucket result is refused with the line.
  p.lock_enabled = true;
  ASSERT_TRUE(click(U"锁定当前结果"));
  EXPECT_EQ(p.lock_notice, std::optional<std::string>(app::solver::kLockOtherGameResultText));
  EXPECT_TRUE(shows(app::solver::kLockOtherGameResultText));
  ASSERT_EQ(p.lock_rows.size(), 8u);
  for (const LockRow& r : p.lock_rows) EXPECT_TRUE(app::solver::is_uniform_lock_row(r));

  // The form back on the solve's game: the result is copied.
  p.spec.buckets = 12;
  p.spec.bet1 = 0.5;
  settle();
  ASSERT_TRUE(click(U"锁定当前结果"));
  EXPECT_FALSE(p.lock_notice);
  ASSERT_EQ(p.lock_rows.size(), 12u);
  for (const solve::WorkbenchRow& row : p.result->rows) {
    ASSERT_EQ(row.actions.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(p.lock_rows[static_cast<std::size_t>(row.bucket)][k], row.actions[k].second, 1e-6);
  }
}

// ---------------------------------------------------------------- equity figure

class SolverPageEquity : public SolverPageView {
 protected:
  // "查胜率" and the figure it draws; nothing when none is drawn.
  std::optional<std::string> check() {
    if (!click(U"查胜率") || !app.solver.equity_result) return std::nullopt;
    const std::string figure = util::fill("胜率 {}%", util::format_fixed(*app.solver.equity_result * 100.0, 1));
    if (!shows(figure)) return std::nullopt;
    return figure;
  }

  // The grid cell of row A, column `col` (0 = A .. 12 = 2): under the rank
  // letter of the header, level with the row's own letter.
  std::optional<ImVec2> top_row_cell(int col) {
    settle();
    for (const ImGuiWindow* w : GImGui->Windows) {
      if (w->LastFrameActive != ImGui::GetFrameCount()) continue;
      const std::vector<test_ui::DrawnGlyph> g = test_ui::drawn_glyphs(*w->DrawList);
      const std::u32string header = U"AKQJT98765432";
      for (std::size_t at = 0; at + header.size() < g.size(); ++at) {
        std::size_t k = 0;
        while (k < header.size() && g[at + k].c == header[k]) ++k;
        if (k < header.size()) continue;
        const test_ui::DrawnGlyph& column = g[at + static_cast<std::size_t>(col)];
        const test_ui::DrawnGlyph& row = g[at + header.size()];  // the first row's letter
        if (row.c != U'A') return std::nullopt;
        return ImVec2((column.min.x + column.max.x) * 0.5f, (row.min.y + row.max.y) * 0.5f);
      }
    }
    return std::nullopt;
  }
};

TEST_F(SolverPageEquity, EveryChangeOfTheRangeOrTheHandTakesTheFigureAway) {
  SolverPageState& p = app.solver;
  // A scenario whose range differs from the page's, to load.
  SolverPageState other;
  other.scenario_name = "wide";
  ASSERT_TRUE(app::solver::apply_preset(other, "any-two"));
  ASSERT_TRUE(app::solver::save_scenario(other, app::solver::solver_scenario_dir()));
  p.scenarios_listed = false;

  // The hand typed into the box.
  ASSERT_TRUE(click(U"如AhKd"));
  for (char c : std::string("AhKd")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
  settle();
  ASSERT_EQ(p.equity_text, "AhKd");

  const struct {
    const char* name;
    std::function<bool()> change;
  } cases[] = {
      {"a preset", [this] { return click(U"紧手"); }},
      {"a cell click",
       [this] {
         const auto at = top_row_cell(1);  // AKs
         if (!at) return false;
         click_at(*at);
         away();
         return true;
       }},
      {"a weight drag",
       [this] {
         const auto at = top_row_cell(2);  // AQs
         if (!at) return false;
         click_at(*at, 1);  // opens the weight editor
         away();
         settle();
         // Opening it leaves the weight, and the figure, as they were.
         if (!app.solver.equity_result) return false;
         const auto label = drawn_at(U"权重");
         if (!label) return false;
         click_at(ImVec2(label->x - 40.0f, label->y));  // on the slider, left of its text
         away();
         return true;
       }},
      {"a scenario loaded", [this] { return click(U"载入", "##scenario_list"); }},
      {"the hand text",
       [this] {
         if (!click(U"AhKd")) return false;
         ImGui::GetIO().AddInputCharacter('s');
         settle();
         return app.solver.equity_text.size() == 5;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> figure = check();
    ASSERT_TRUE(figure);
    const auto range_before = p.range;
    ASSERT_TRUE(c.change());
    settle();
    if (std::string(c.name) != "the hand text") {
      EXPECT_NE(p.range, range_before);
    }
    EXPECT_FALSE(p.equity_result);
    EXPECT_FALSE(p.equity_note);
    EXPECT_FALSE(shows(*figure));
  }
}

}  // namespace
