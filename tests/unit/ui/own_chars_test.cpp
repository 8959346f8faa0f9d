// The atlas rebuilt right after the first one holds every character of the
// program's own text literals at every size it is built with, read from the
// sources here independently of the build's collection: once it is in, no
// text of the program waits for a rebuild, at the sizes the views use or at
// any size added later. The first atlas (ASCII) and the characters the first
// screen waits for come before it, so that the first screen is not held up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/glyph_book.h"
#include "ui/fonts.h"
#include "unit/ui/headless.h"
#include "util/literal_chars.h"
#include "util/unicode.h"

namespace {

namespace fs = std::filesystem;

// Every character an atlas can take in the literals of the program's sources
// and the data compiled in.
std::set<char32_t> literal_chars() {
  std::set<char32_t> all;
  for (const char* dir : {"src", "tools/solve", "data"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(VELMOR_SOURCE_DIR) / dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".json")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      util::add_literal_chars(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), all);
    }
  }
  std::set<char32_t> out;
  for (char32_t c : all)
    if (app::atlas_takes(c)) out.insert(c);
  return out;
}

// Characters no font file holds (the byte order mark that a CSV export
// writes): no atlas can have them.
const std::set<char32_t> kInNoFont = {U'\uFEFF'};

std::string text_of(const std::set<char32_t>& chars) {
  std::string s;
  for (char32_t c : chars) util::append_utf8(s, c);
  return s;
}

class OwnCharacters : public ::testing::Test {
 protected:
  void SetUp() override {
    window = test_ui::create_context_with_fonts();
    ASSERT_NE(window, nullptr);
    chars = literal_chars();
    ASSERT_GT(chars.size(), 500u);
  }
  // The rebuild the start does with nothing waiting.
  void own_rebuild() {
    ui::start_due_rebuild();
    ASSERT_TRUE(test_ui::swap_in_when_rebuilt(*window));
  }
  void TearDown() override { test_ui::destroy_context_with_fonts(); }

  // The characters of `chars` that the font of `size` lacks.
  std::set<char32_t> lacking(float size, ui::FontFamily family) const {
    ImFont* f = ui::font(size, family);
    std::set<char32_t> out;
    for (char32_t c : chars)
      if (!kInNoFont.count(c) && !f->FindGlyphNoFallback(static_cast<ImWchar>(c))) out.insert(c);
    return out;
  }

  app::WindowRef window;
  std::set<char32_t> chars;
};

TEST_F(OwnCharacters, TheRebuildAfterTheFirstAtlasHoldsThemAtEverySizeAndNoTextOfThemWaits) {
  own_rebuild();
  const auto sizes = ui::testing::built_sizes();
  ASSERT_GE(sizes.size(), 20u);
  const std::string all = text_of(chars);
  for (const auto& [size, family] : sizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(text_of(lacking(size, family)), "");
    ui::need_glyphs(ui::font(size, family), all);
    EXPECT_FALSE(ui::take_glyphs_awaited());
  }
  ui::start_due_rebuild();
  EXPECT_FALSE(ui::swap_in_rebuilt_atlas(ImGui::GetIO()));
}

// The alpha of the pixels a glyph of the atlas in use is drawn from, row by row.
std::vector<unsigned char> glyph_pixels(ImFont* f, char32_t c) {
  const ImFontGlyph* g = f->FindGlyphNoFallback(static_cast<ImWchar>(c));
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const unsigned char* alpha = atlas->TexPixelsAlpha8;
  const int w = atlas->TexWidth, h = atlas->TexHeight;
  std::vector<unsigned char> out;
  if (!g || !alpha) return out;
  const int x0 = static_cast<int>(std::lround(g->U0 * w)), x1 = static_cast<int>(std::lround(g->U1 * w));
  const int y0 = static_cast<int>(std::lround(g->V0 * h)), y1 = static_cast<int>(std::lround(g->V1 * h));
  for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) out.push_back(alpha[static_cast<size_t>(y) * w + x]);
  return out;
}

TEST_F(OwnCharacters, TheFirstScreensCharactersComeFirstAndTheOwnOnesRightAfter) {
  // ASCII first: a text of the first screen waits for a small rebuild.
  EXPECT_FALSE(ui::font(ui::kBodySize)->FindGlyphNoFallback(static_cast<ImWchar>(U'训')));
  ui::need_glyphs(ui::font(ui::kBodySize), "训练中心");
  EXPECT_TRUE(ui::take_glyphs_awaited());
  ui::start_due_rebuild();
  ASSERT_TRUE(test_ui::swap_in_when_rebuilt(*window));
  EXPECT_TRUE(ui::font(ui::kBodySize)->FindGlyphNoFallback(static_cast<ImWchar>(U'训')));
  EXPECT_EQ(text_of(lacking(ui::kBodySize, ui::FontFamily::Proportional)).empty(), false);
  // Then, with nothing waiting, all of them.
  own_rebuild();
  for (const auto& [size, family] : ui::testing::built_sizes()) {
    SCOPED_TRACE(size);
    EXPECT_EQ(text_of(lacking(size, family)), "");
  }
}

TEST_F(OwnCharacters, TheyWaitForTheWindowsLeave) {
  // Before the first frame is shown, nothing waiting starts no rebuild, and a
  // text's characters come alone.
  ui::start_due_rebuild(false);
  ui::need_glyphs(ui::font(ui::kBodySize), "甄嬛");
  ui::start_due_rebuild(false);
  ASSERT_TRUE(test_ui::swap_in_when_rebuilt(*window));
  ImFont* body = ui::font(ui::kBodySize);
  EXPECT_TRUE(body->FindGlyphNoFallback(static_cast<ImWchar>(U'甄')));
  EXPECT_FALSE(body->FindGlyphNoFallback(static_cast<ImWchar>(U'夜')));
  own_rebuild();
  EXPECT_TRUE(ui::font(ui::kBodySize)->FindGlyphNoFallback(static_cast<ImWchar>(U'夜')));
}

// The window uploads an atlas's pixels as they are, one byte each: an RGBA
// copy would take four times the memory, in the program and in the driver.
TEST_F(OwnCharacters, EveryAtlasHoldsItsPixelsOnceAtOneByteEach) {
  const auto one_byte_each = [] {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->TexPixelsAlpha8 != nullptr && atlas->TexPixelsRGBA32 == nullptr;
  };
  EXPECT_TRUE(one_byte_each()) << "the first atlas";
  own_rebuild();
  EXPECT_TRUE(one_byte_each()) << "with the program's own characters";
  ui::need_glyphs(ui::font(19.0f), "甄嬛");
  ui::start_due_rebuild();
  ASSERT_TRUE(test_ui::swap_in_when_rebuilt(*window));
  EXPECT_TRUE(one_byte_each()) << "a later rebuild";
}

TEST_F(OwnCharacters, ASizeAddedLaterAndARebuildForAServiceTextKeepThem) {
  own_rebuild();
  // The pixels of a few of them before the rebuild, at a size of the first atlas.
  const char32_t samples[] = {U'漏', U'洞', U'跟', U'注', U'▼'};
  std::vector<std::vector<unsigned char>> before;
  for (char32_t c : samples) {
    before.push_back(glyph_pixels(ui::font(ui::kBodySize), c));
    ASSERT_GT(before.back().size(), 20u) << static_cast<uint32_t>(c);
  }
  // 19 pt is no size of the first atlas: its font comes with a rebuild that
  // a service text at the body size asks for too.
  ImFont* stand_in = ui::font(19.0f);
  EXPECT_NE(stand_in->FontSize, 19.0f);
  ui::need_glyphs(ui::font(ui::kBodySize), "甄嬛");
  ui::start_due_rebuild();
  ASSERT_TRUE(test_ui::swap_in_when_rebuilt(*window));
  ASSERT_EQ(ui::font(19.0f)->FontSize, 19.0f);
  EXPECT_TRUE(ui::font(ui::kBodySize)->FindGlyphNoFallback(static_cast<ImWchar>(U'甄')));
  for (const auto& [size, family] : ui::testing::built_sizes()) {
    SCOPED_TRACE(size);
    EXPECT_EQ(text_of(lacking(size, family)), "");
  }
  // The rebuilt atlas draws them from the same pixels.
  for (size_t i = 0; i < std::size(samples); ++i)
    EXPECT_EQ(glyph_pixels(ui::font(ui::kBodySize), samples[i]), before[i]) << static_cast<uint32_t>(samples[i]);
}

}  // namespace
