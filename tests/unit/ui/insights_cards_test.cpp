// The data insights page as drawn from replies shaped as the service sends
// them: each figure's fill says what its value and its sample say, and a
// curve is drawn only through days that had decisions.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/reply_records.h"
#include "app/colour.h"
#include "ui/colours.h"
#include "unit/ui/drawn_text.h"
#include "unit/ui/page_harness.h"
#include "util/text.h"
#include "util/unicode.h"

namespace {

using app::shell::Page;
using app::shell::PageKind;
using app::palette::kBgDeep;
using app::palette::kDim;
using app::palette::kMuted;
using app::palette::kRaised;
using util::Json;

constexpr app::Rgba kStep1 = app::rgb(46, 107, 79), kStep2 = app::rgb(138, 122, 47), kStep3 = app::rgb(176, 106, 42),
                    kStep4 = app::rgb(168, 58, 58);

struct Glyph {
  char32_t cp;
  ImVec2 centre;
  ImU32 colour;
  size_t order;  // triangle position in the draw list
};
struct Fill {
  ImVec2 a, b, c;
  ImU32 colour;
  size_t order;
};

// The glyphs and the opaque one-colour triangles of one draw list, in drawing order.
struct Drawn {
  std::vector<Glyph> glyphs;
  std::vector<Fill> fills;

  explicit Drawn(const ImDrawList& list) {
    std::map<std::pair<float, float>, const ImFontGlyph*> by_corner;
    for (const ImFont* f : ImGui::GetIO().Fonts->Fonts)
      for (const ImFontGlyph& g : f->Glyphs)
        if (g.Visible) by_corner.emplace(std::make_pair(g.U0, g.V0), &g);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImVector<ImDrawVert>& v = list.VtxBuffer;
    size_t order = 0;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (unsigned int i = 0; i + 3 <= cmd.ElemCount; i += 3, ++order) {
        unsigned int idx[3];
        for (int k = 0; k < 3; ++k) idx[k] = cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)];
        const ImDrawVert &p = v[static_cast<int>(idx[0])], &q = v[static_cast<int>(idx[1])],
                         &r = v[static_cast<int>(idx[2])];
        const auto it = by_corner.find({p.uv.x, p.uv.y});
        if (it != by_corner.end() && idx[1] == idx[0] + 1 && idx[2] == idx[0] + 2 && r.uv.x == it->second->U1 &&
            r.uv.y == it->second->V1) {
          glyphs.push_back({static_cast<char32_t>(it->second->Codepoint),
                            ImVec2((p.pos.x + r.pos.x) / 2, (p.pos.y + r.pos.y) / 2), p.col, order});
          continue;
        }
        const bool flat = p.uv.x == white.x && p.uv.y == white.y && q.uv.x == white.x && r.uv.x == white.x;
        if (flat && p.col == q.col && q.col == r.col && (p.col & IM_COL32_A_MASK) == IM_COL32_A_MASK)
          fills.push_back({p.pos, q.pos, r.pos, p.col, order});
      }
    }
  }

  // The glyphs of the first run spelling `text` (blanks left out), or none.
  std::vector<Glyph> run(std::string_view text) const {
    std::u32string want;
    const std::string plain = test_ui::without_blanks(text);
    for (size_t i = 0; i < plain.size();) want.push_back(util::decode_utf8(plain, i));
    for (size_t i = 0; i + want.size() <= glyphs.size(); ++i) {
      size_t k = 0;
      while (k < want.size() && glyphs[i + k].cp == want[k]) ++k;
      if (k == want.size()) return {glyphs.begin() + static_cast<long>(i), glyphs.begin() + static_cast<long>(i + k)};
    }
    return {};
  }

  // The colour of the last fill drawn under the middle of `run` before it.
  std::optional<ImU32> fill_under(const std::vector<Glyph>& run) const {
    if (run.empty()) return std::nullopt;
    const ImVec2 at((run.front().centre.x + run.back().centre.x) / 2, run.front().centre.y);
    std::optional<ImU32> out;
    for (const Fill& f : fills) {
      if (f.order > run.front().order) break;
      auto side = [&](ImVec2 a, ImVec2 b) { return (b.x - a.x) * (at.y - a.y) - (b.y - a.y) * (at.x - a.x); };
      const float s1 = side(f.a, f.b), s2 = side(f.b, f.c), s3 = side(f.c, f.a);
      if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) out = f.colour;
    }
    return out;
  }
};

class InsightsCards : public test_ui::PageHarness {
 protected:
  void SetUp() override {
    PageHarness::SetUp();
    app.page = Page::of(PageKind::Insights);
  }
  // The page drawn until its characters are held; the draw list holding `text`.
  std::optional<Drawn> shown_with(std::string_view text) {
    draw_until_glyphs_held([this] { draw(); });
    draw();
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int i = 0; i < dd->CmdListsCount; ++i) {
      Drawn d(*dd->CmdLists[i]);
      if (!d.run(text).empty()) return d;
    }
    return std::nullopt;
  }
  static std::string all_text() {
    std::string out;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int i = 0; i < dd->CmdListsCount; ++i) out += test_ui::drawn_text(*dd->CmdLists[i]);
    return out;
  }
};

// The heat rows as the service sends them: a row with enough samples on its
// loss colour, a marked row grey whatever its average, a row without samples
// a grey "—"; the caption names the values' unit.
TEST_F(InsightsCards, HeatCellsFollowTheirSamples) {
  const Json reply = Json::parse(R"({"cells":[
      {"street":"preflop","samples":40,"avg_ev_loss_bb":0.31,"greyed_out":false},
      {"street":"flop","samples":15,"avg_ev_loss_bb":2.07,"greyed_out":true},
      {"street":"turn","samples":0,"avg_ev_loss_bb":0,"greyed_out":true},
      {"street":"river","samples":35,"avg_ev_loss_bb":1.23,"greyed_out":false}]})");
  std::vector<api::StreetEvRow> rows;
  for (const Json& cell : reply["cells"]) rows.push_back(api::read_street_ev_row(cell).value());
  app.heatmap_rows = rows;
  const std::optional<Drawn> page = shown_with("漏洞热图");
  ASSERT_TRUE(page);
  const std::string text = all_text();
  EXPECT_NE(text.find(test_ui::without_blanks("各街平均 EV 损失(bb/决策)· 样本 <30 灰显")), std::string::npos) << text;
  EXPECT_EQ(text.find("百手"), std::string::npos) << text;
  EXPECT_EQ(text.find("0.00"), std::string::npos) << "a row without samples shows no value";

  struct Case {
    const char* cell;
    app::Rgba fill;
    app::Rgba text;
  } cases[] = {{"0.31", kStep1, kBgDeep}, {"2.07", kDim, kBgDeep}, {"—", kRaised, kMuted}, {"1.23", kStep3, kBgDeep}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const std::vector<Glyph> run = page->run(c.cell);
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(page->fill_under(run), ui::to_u32(c.fill));
    EXPECT_EQ(run.front().colour, ui::to_u32(c.text));
  }
}

// The leak map's values are bb per 100; their colours are the heat rows'
// steps for the loss per decision: a small, a middling, a large and a very
// large leak each take their own step.
TEST_F(InsightsCards, LeakMapColoursOnTheHeatRowsFooting) {
  api::LeakMapJson map;
  const std::pair<double, app::Rgba> cells[] = {{30.0, kStep1}, {64.0, kStep2}, {-120.0, kStep3}, {291.0, kStep4}};
  for (const auto& [v, fill] : cells) map.cells.push_back({std::string("flop"), "BTN 面对下注", std::string("over_call"), uint64_t{40}, v});
  app.leak_map = map;
  const std::optional<Drawn> page = shown_with("漏洞档案");
  ASSERT_TRUE(page);
  for (const auto& [v, fill] : cells) {
    const std::string text = util::fill("{}.0", static_cast<int>(std::fabs(v)));
    SCOPED_TRACE(text);
    EXPECT_EQ(page->fill_under(page->run(text)), ui::to_u32(fill));
  }
}

// The curve goes through the days that had decisions of the bucket: a
// fortnight with one such day is too few points; with two, the summary
// names their averages, not the empty days' zeros.
TEST_F(InsightsCards, TheCurveLeavesOutDaysWithoutDecisions) {
  auto fortnight = [](const std::vector<std::pair<int, double>>& played) {
    Json series = Json::array();
    for (int day = 0; day < 14; ++day) {
      Json item = {{"date", util::fill("2026-12-{}", day + 4)}, {"avg_ev_loss_bb", 0.0}, {"n", 0}};
      for (const auto& [d, avg] : played)
        if (d == day) item = {{"date", item["date"]}, {"avg_ev_loss_bb", avg}, {"n", 9}};
      series.push_back(item);
    }
    return Json{{"days", 14},
                {"series", series},
                {"bucket", {{"street", "preflop"}, {"position", "CO"}, {"attribution", "over_call"}}}};
  };
  const std::string too_few = "样本不足:多打几天后这里会出现你的弱点改善曲线";

  app.leak_trend_json = fortnight({{13, 0.86}});
  ASSERT_TRUE(shown_with("弱点改善曲线"));
  std::string text = all_text();
  EXPECT_NE(text.find(too_few), std::string::npos) << text;
  EXPECT_EQ(text.find("起点"), std::string::npos) << text;

  app.leak_trend_json = fortnight({{3, 0.86}, {12, 0.4}});
  ASSERT_TRUE(shown_with("弱点改善曲线"));
  text = all_text();
  EXPECT_EQ(text.find(too_few), std::string::npos) << text;
  EXPECT_NE(text.find(test_ui::without_blanks("起点 0.86 → 最新 0.40bb/决策 · 在改善,保持处方")), std::string::npos)
      << text;
}

}  // namespace
