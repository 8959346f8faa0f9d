// The first font atlas holds every character of the program's own text
// literals at every size it is built with, read from the sources here
// independently of the build's collection: no text of the program waits for
// a rebuild, at the sizes the views use or at any size added later.
#include <gtest/gtest.h>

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

TEST_F(OwnCharacters, TheFirstAtlasHoldsThemAtEverySizeAndNoTextOfThemWaits) {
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

TEST_F(OwnCharacters, ASizeAddedLaterAndARebuildForAServiceTextKeepThem) {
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
}

}  // namespace
