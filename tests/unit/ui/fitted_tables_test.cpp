// Tables whose columns fit their content (the data insights page's leak map,
// the progress page's tier bands) get from the toolkit the widths their
// content had in the last frame. The first frame of a new table, or of one
// whose rows became wider, is built again before it is shown: the frame shown
// has the columns and the cell contents of the settled one. A column that
// gives way keeps such a table inside its card at every page size.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "unit/ui/page_harness.h"

namespace {

using app::shell::Page;
using app::shell::PageKind;

// The page area right of the navigation in the default window and the smallest one.
const ImVec2 kPageSizes[] = {ImVec2(1028, 680), ImVec2(768, 600)};

// Column edges of each fitted table drawn in the last frame, by table.
using Columns = std::map<ImGuiID, std::vector<float>>;

api::LeakMapJson leak_map(const std::string& scenario) {
  api::LeakMapJson map;
  for (const char* street : {"preflop", "flop", "river"}) {
    map.cells.push_back({std::string(street), scenario, std::string("over_call"), uint64_t{7}, 134.5});
  }
  map.cells.push_back({std::string("turn"), "BTN 面对下注", std::string("over_fold"), uint64_t{3}, 12.0});
  return map;
}

std::vector<api::BenchmarkRow> tier_bands(const std::string& desc) {
  return {{std::string("青铜"), std::string("< 1300"), desc},
          {std::string("黄金"), std::string("1450–1599"), std::string("大部分决策贴近基线")},
          {std::string("大师"), std::string("≥ 1900"), std::string("决策质量长期接近基线")}};
}

class FittedTables : public test_ui::PageHarness {
 protected:
  // One frame as the window builds it; the number of passes.
  int frame() {
    return ui::build_settled_frame([&](bool) { draw(); });
  }

  // Frames until every character drawn is in the atlas and the layout settled.
  void settle() {
    draw_until_glyphs_held([this] { frame(); });
    frame();
  }

  // Forgets every table, as before the first frame that draws it.
  static void forget_tables() {
    std::vector<ImGuiTable*> tables;
    for (int n = 0; n < GImGui->Tables.GetMapSize(); ++n) {
      if (ImGuiTable* t = GImGui->Tables.TryGetMapData(n)) tables.push_back(t);
    }
    for (ImGuiTable* t : tables) ImGui::TableRemove(t);
  }

  // The fitted tables drawn in the last frame.
  static std::vector<const ImGuiTable*> fitted_tables() {
    std::vector<const ImGuiTable*> out;
    for (int n = 0; n < GImGui->Tables.GetMapSize(); ++n) {
      const ImGuiTable* t = GImGui->Tables.TryGetMapData(n);
      if (!t || t->LastFrameActive != ImGui::GetFrameCount()) continue;
      if ((t->Flags & ImGuiTableFlags_SizingMask_) == ImGuiTableFlags_SizingFixedFit) out.push_back(t);
    }
    return out;
  }

  // The body of the card holding `table`: the innermost region of exact
  // width (a table of the layout helpers, drawn without clipping) around the
  // table's top-left corner.
  static const ImGuiTable* card_body(const ImGuiTable& table) {
    const ImGuiTable* body = nullptr;
    for (int n = 0; n < GImGui->Tables.GetMapSize(); ++n) {
      const ImGuiTable* t = GImGui->Tables.TryGetMapData(n);
      if (!t || t == &table || t->LastFrameActive != ImGui::GetFrameCount()) continue;
      if (!(t->Flags & ImGuiTableFlags_NoClip) || !(t->Flags & ImGuiTableFlags_NoPadInnerX)) continue;
      if (!t->OuterRect.Contains(table.OuterRect.Min)) continue;
      if (!body || t->OuterRect.Min.y > body->OuterRect.Min.y ||
          (t->OuterRect.Min.y == body->OuterRect.Min.y && t->OuterRect.GetWidth() < body->OuterRect.GetWidth())) {
        body = t;
      }
    }
    return body;
  }

  // The fitted tables of the last frame: each column's edges and where its
  // content ends.
  static Columns fitted_columns() {
    Columns out;
    for (int n = 0; n < GImGui->Tables.GetMapSize(); ++n) {
      const ImGuiTable* t = GImGui->Tables.TryGetMapData(n);
      if (!t || t->LastFrameActive != ImGui::GetFrameCount()) continue;
      if ((t->Flags & ImGuiTableFlags_SizingMask_) != ImGuiTableFlags_SizingFixedFit) continue;
      std::vector<float>& edges = out[t->ID];
      for (int c = 0; c < t->ColumnsCount; ++c) {
        const ImGuiTableColumn& col = t->Columns[c];
        edges.push_back(col.MinX);
        edges.push_back(col.MaxX);
        edges.push_back(std::max(col.ContentMaxXUnfrozen, col.ContentMaxXFrozen));
      }
    }
    return out;
  }
};

TEST_F(FittedTables, TheFirstFrameShownHasTheSettledColumns) {
  const std::string long_scenario = "未知位置 面对下注";
  const std::string long_desc = "刚起步:先把翻前范围打扎实";
  struct Case {
    const char* what;
    PageKind page;
    std::function<void(app::AppState&, bool wide)> show;  // the table's data, narrow or wide
    bool new_table;
  };
  const Case cases[] = {
      {"the leak map, new", PageKind::Insights,
       [&](app::AppState& a, bool wide) { a.leak_map = leak_map(wide ? long_scenario : "SB"); }, true},
      {"the leak map, wider rows", PageKind::Insights,
       [&](app::AppState& a, bool wide) { a.leak_map = leak_map(wide ? long_scenario : "SB"); }, false},
      {"the tier bands, new", PageKind::Progress,
       [&](app::AppState& a, bool wide) { a.benchmark = tier_bands(wide ? long_desc : "起步"); }, true},
      {"the tier bands, wider rows", PageKind::Progress,
       [&](app::AppState& a, bool wide) { a.benchmark = tier_bands(wide ? long_desc : "起步"); }, false},
  };
  for (const ImVec2 size : kPageSizes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at " << size.x << "x" << size.y);
      ImGui::GetIO().DisplaySize = size;
      app.page = Page::of(c.page);
      // The characters of the wide rows are in the atlas before they count.
      c.show(app, true);
      settle();
      c.show(app, false);
      settle();
      if (c.new_table) forget_tables();

      c.show(app, true);
      frame();
      const Columns shown = fitted_columns();
      ASSERT_FALSE(shown.empty());
      for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), 1);  // settled: one pass each
      EXPECT_EQ(fitted_columns(), shown);
    }
  }
}

// At every page size the leak map stays inside its card: its scenario column
// gives way (the text wraps) while the loss cells keep their whole width, and
// a scenario that fits keeps its one line.
TEST_F(FittedTables, TheLeakMapStaysInsideItsCard) {
  const std::string scenarios[] = {"SB", "BTN 面对下注", "未知位置 面对下注", "CO 开池加注后面对 3bet 再全下 · 多人底池 面对下注"};
  constexpr int kScenarioColumn = 1, kLossColumn = 3;
  for (const ImVec2 size : kPageSizes) {
    for (const std::string& scenario : scenarios) {
      SCOPED_TRACE(testing::Message() << scenario << " at " << size.x << "x" << size.y);
      ImGui::GetIO().DisplaySize = size;
      app.page = Page::of(PageKind::Insights);
      app.leak_map = leak_map(scenario);
      settle();
      const std::vector<const ImGuiTable*> tables = fitted_tables();
      ASSERT_EQ(tables.size(), 1u);
      const ImGuiTable& grid = *tables[0];
      ASSERT_EQ(grid.ColumnsCount, 4);
      const ImGuiTable* body = card_body(grid);
      ASSERT_NE(body, nullptr);
      const float right = body->OuterRect.Max.x;
      ASSERT_LT(grid.OuterRect.Min.x, right);

      float table_right = 0.0f;
      for (int c = 0; c < grid.ColumnsCount; ++c) {
        const ImGuiTableColumn& col = grid.Columns[c];
        const float content = std::max(col.ContentMaxXUnfrozen, col.ContentMaxXFrozen);
        EXPECT_LE(content, right + 0.01f) << "column " << c;
        EXPECT_LE(col.WorkMaxX, right + 0.01f) << "column " << c;
        EXPECT_LE(content, col.WorkMaxX + 0.01f) << "column " << c << " runs into the next";
        table_right = std::max(table_right, std::max(content, col.WorkMaxX));
      }
      const ImGuiTableColumn& loss = grid.Columns[kLossColumn];
      EXPECT_GE(loss.WorkMaxX - loss.WorkMinX, 72.0f);
      // The scenario column is as wide as its text, or it took all the room there was.
      const ImGuiTableColumn& sc = grid.Columns[kScenarioColumn];
      const float natural = std::max(ui::text_width(scenario, 12.0f), ui::text_width("BTN 面对下注", 12.0f));
      if (sc.WorkMaxX - sc.WorkMinX < natural) {
        EXPECT_GE(table_right, right - 1.0f) << "wrapped with room to spare";
      }
    }
  }
}

}  // namespace
