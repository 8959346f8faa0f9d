// The font atlas on demand, with the system's font files and no window: a
// character a drawn text needs arrives with a rebuild, at the size it was
// drawn in.
#include "ui/fonts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/colour.h"
#include "app/shell/frame_present.h"
#include "app/window_handle.h"
#include "ui/draw_bytes.h"
#include "ui/widgets.h"
#include "unit/ui/headless.h"
#include "util/unicode.h"

namespace {

// A GUI context holding the atlas the start leads to (the first one and
// the rebuild with the program's own characters), without a window.
class FontsOnDemand : public ::testing::Test {
 protected:
  void SetUp() override {
    window = test_ui::create_context_with_fonts();
    ASSERT_NE(window, nullptr);
    ui::start_due_rebuild();
    ASSERT_TRUE(swap_in_when_rebuilt());
  }
  void TearDown() override { test_ui::destroy_context_with_fonts(); }

  bool swap_in_when_rebuilt() { return test_ui::swap_in_when_rebuilt(*window); }

  static bool has(float size, char32_t c) {
    return ui::font(size)->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  }

  app::WindowRef window;
};

TEST_F(FontsOnDemand, TheAtlasHoldsAsciiAndTheProgramsOwnTextsAndARebuildAddsWhatATextNeeds) {
  EXPECT_TRUE(has(ui::kBodySize, U'A'));
  EXPECT_TRUE(has(ui::kBodySize, U'夜'));  // "夜深了" is a text of the program
  EXPECT_FALSE(has(ui::kBodySize, U'王'));

  // ASCII asks for nothing.
  ui::need_glyphs(ui::font(ui::kBodySize), "Hello 2.5bb");
  EXPECT_FALSE(ui::take_glyphs_awaited());
  ui::start_due_rebuild();
  EXPECT_FALSE(ui::swap_in_rebuilt_atlas(ImGui::GetIO()));

  ui::need_glyphs(ui::font(ui::kBodySize), "夜深了,王晰犇鱻");
  EXPECT_TRUE(ui::take_glyphs_awaited());
  EXPECT_FALSE(ui::take_glyphs_awaited());  // taken
  ui::start_due_rebuild();
  ASSERT_TRUE(swap_in_when_rebuilt());

  for (char32_t c : {U'夜', U'王', U'晰', U'犇', U'鱻', U','}) EXPECT_TRUE(has(ui::kBodySize, c)) << static_cast<uint32_t>(c);
  EXPECT_TRUE(has(ui::kHeadingSize, U'夜'));
  // Only at the size it was drawn in.
  EXPECT_FALSE(has(ui::kHeadingSize, U'鱻'));
  EXPECT_FALSE(has(ui::kMonoSize, U'鱻'));
  EXPECT_TRUE(ImGui::GetIO().FontDefault == ui::font(ui::kBodySize));
  ui::need_glyphs(ui::font(ui::kBodySize), "夜深了,王晰犇鱻");
  EXPECT_FALSE(ui::take_glyphs_awaited());

  // The next rebuild keeps what the atlas had and adds the new size's.
  ui::need_glyphs(ui::font(10.5f), "尺寸备注");
  ui::start_due_rebuild();
  ASSERT_TRUE(swap_in_when_rebuilt());
  EXPECT_TRUE(has(10.5f, U'寸'));
  EXPECT_TRUE(has(ui::kBodySize, U'鱻'));
}

TEST_F(FontsOnDemand, ACharacterNoFontHoldsIsAskedForOnce) {
  // A private-use character: in none of the font files.
  ui::need_glyphs(ui::font(ui::kBodySize), "\xEE\x80\x80");
  EXPECT_TRUE(ui::take_glyphs_awaited());
  ui::start_due_rebuild();
  ASSERT_TRUE(swap_in_when_rebuilt());
  EXPECT_FALSE(has(ui::kBodySize, U'\uE000'));
  ui::need_glyphs(ui::font(ui::kBodySize), "\xEE\x80\x80");
  EXPECT_FALSE(ui::take_glyphs_awaited());
  ui::start_due_rebuild();
  EXPECT_FALSE(ui::swap_in_rebuilt_atlas(ImGui::GetIO()));
}

TEST_F(FontsOnDemand, FramesRunOnAnAtlasWhosePixelCopiesWereFreed) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->ClearTexData();
  EXPECT_EQ(io.Fonts->TexPixelsAlpha8, nullptr);
  EXPECT_EQ(io.Fonts->TexPixelsRGBA32, nullptr);
  ASSERT_TRUE(io.Fonts->IsBuilt());
  ImGui::NewFrame();
  ImGui::Begin("w");
  ui::need_glyphs("甄嬛");
  ImGui::TextUnformatted("甄嬛");
  ImGui::End();
  ImGui::Render();
  EXPECT_TRUE(ui::take_glyphs_awaited());
}

TEST_F(FontsOnDemand, ASizeTheAtlasLacksGetsAFontOfItsOwn) {
  // Until the rebuild, the next larger font stands in and the frame waits.
  ImFont* meanwhile = ui::font(19.0f);
  EXPECT_TRUE(ui::take_glyphs_awaited());
  // A text drawn with the stand-in asks for its characters at the new size.
  ui::need_glyphs(meanwhile, "翡翠琥珀");
  EXPECT_TRUE(ui::take_glyphs_awaited());
  EXPECT_EQ(meanwhile, ui::font(21.0f));
  ui::start_due_rebuild();
  ASSERT_TRUE(swap_in_when_rebuilt());

  ImFont* own = ui::font(19.0f);
  EXPECT_FLOAT_EQ(own->FontSize, 19.0f);
  EXPECT_NE(own, ui::font(21.0f));
  EXPECT_FALSE(ui::take_glyphs_awaited());
  EXPECT_TRUE(has(19.0f, U'翡'));
  EXPECT_FALSE(has(21.0f, U'翡'));  // the stand-in's own size did not ask
  ui::need_glyphs(own, "翡翠琥珀");
  EXPECT_FALSE(ui::take_glyphs_awaited());
}

TEST_F(FontsOnDemand, EverySizeDrawnIsBuiltAtThatSizeOrTheNextHalfPointUp) {
  struct Case {
    float size;
    ui::FontFamily family;
    float built;
  };
  const Case cases[] = {
      {11.5f, ui::FontFamily::Proportional, 11.5f}, {12.5f, ui::FontFamily::Proportional, 12.5f},
      {19.0f, ui::FontFamily::Proportional, 19.0f}, {24.0f, ui::FontFamily::Proportional, 24.0f},
      {38.0f, ui::FontFamily::Proportional, 38.0f}, {9.0f, ui::FontFamily::Proportional, 9.0f},
      {13.3f, ui::FontFamily::Proportional, 13.5f}, {12.0f, ui::FontFamily::Monospace, 12.0f},
  };
  for (const Case& c : cases) ui::font(c.size, c.family);
  EXPECT_TRUE(ui::take_glyphs_awaited());
  ui::start_due_rebuild();  // one rebuild brings them all
  ASSERT_TRUE(swap_in_when_rebuilt());
  for (const Case& c : cases) {
    ImFont* f = ui::font(c.size, c.family);
    EXPECT_FLOAT_EQ(f->FontSize, c.built) << c.size;
    EXPECT_NE(f, ui::font(c.size, c.family == ui::FontFamily::Monospace ? ui::FontFamily::Proportional
                                                                          : ui::FontFamily::Monospace))
        << c.size;
  }
  EXPECT_EQ(ui::font(13.3f), ui::font(13.5f));
  // The sizes of the first atlas stay as they were.
  EXPECT_FLOAT_EQ(ui::font(ui::kBodySize)->FontSize, ui::kBodySize);
  EXPECT_TRUE(ImGui::GetIO().FontDefault == ui::font(ui::kBodySize));
}

// The window's steps around its frames, on a clock of the test's own: before
// a frame a rebuilt atlas is swapped in, the frame is built and offered for
// showing, and then a due rebuild is started.
class FramesOnDemand : public FontsOnDemand {
 protected:
  void TearDown() override {
    ui::testing::fail_next_rebuild_starts(0);
    ui::testing::fail_next_rebuilds(0);
    FontsOnDemand::TearDown();
  }

  // One frame drawing `text` at the body size, at `now`: true when it is
  // shown. `shown_whole` then says whether its font held every character.
  bool frame(std::string_view text, app::Instant now) {
    ImGuiIO& io = ImGui::GetIO();
    if (ui::swap_in_rebuilt_atlas(io)) present.force = true;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ui::label(text, ui::kBodySize, app::palette::kText);
    ImGui::End();
    ImGui::Render();
    ui::draw_bytes(ImGui::GetDrawData(), 800, 600, bytes);
    const bool shown = app::shell::decide_present(present, bytes, ui::take_glyphs_awaited(), now);
    ui::start_due_rebuild();
    if (shown) shown_whole = whole(text);
    return shown;
  }

  // Frames of `text` from `now` on, 50 ms apart, until one repeats the frame
  // shown (the toolkit lays a new window out over its first frames); the
  // time of that frame.
  app::Instant settle(std::string_view text, app::Instant now) {
    for (int i = 0; i < 10 && frame(text, now); ++i) now += std::chrono::milliseconds(50);
    return now;
  }

  // Waits (really) for the running rebuild to ask for a repaint.
  bool rebuilt() {
    for (int i = 0; i < 1000; ++i) {
      if (window->take_repaint()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static bool whole(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      const char32_t c = util::decode_utf8(text, i);
      if (c >= 0x20 && !has(ui::kBodySize, c)) return false;
    }
    return true;
  }

  app::shell::PresentState present;
  std::vector<unsigned char> bytes;
  bool shown_whole = false;
};

using namespace std::chrono_literals;
constexpr std::string_view kRest = "Rating 1500";
// A text of the program's own, and one from the service with characters
// outside the program's texts.
constexpr std::string_view kOwn = "决策评价:A · 符合基线 · EV 损失 0.39bb";
constexpr std::string_view kGrade = "甄嬛 · 翡翠琥珀 0.39bb";

TEST_F(FramesOnDemand, NewCharactersAfterAStillSecondAreShownOnlyWithTheirAtlas) {
  const app::Instant t0 = settle(kRest, app::Instant{});
  for (auto at = 200ms; at <= 1400ms; at += 200ms) EXPECT_FALSE(frame(kRest, t0 + at));
  const app::Instant t = t0 + 1500ms;
  EXPECT_FALSE(frame(kGrade, t));
  ASSERT_TRUE(rebuilt());
  EXPECT_TRUE(frame(kGrade, t + 50ms));  // the first frame after the rebuild
  EXPECT_TRUE(shown_whole);
  EXPECT_FALSE(frame(kGrade, t + 100ms));
}

TEST_F(FramesOnDemand, TheProgramsOwnTextAfterAStillSecondIsShownWholeAtOnce) {
  const app::Instant t0 = settle(kRest, app::Instant{});
  const app::Instant t = t0 + 1500ms;
  EXPECT_TRUE(frame(kOwn, t));
  EXPECT_TRUE(shown_whole);
  ui::start_due_rebuild();
  EXPECT_FALSE(ui::swap_in_rebuilt_atlas(ImGui::GetIO()));
}

TEST_F(FramesOnDemand, ARebuildThatCannotStartHoldsTheFrameForTheLimitAndIsTriedAgain) {
  const app::Instant t0 = settle(kRest, app::Instant{});
  ui::testing::fail_next_rebuild_starts(1000);
  ::testing::internal::CaptureStderr();
  const app::Instant t = t0 + 2s;
  const auto limit = app::shell::kGlyphWaitLimit;
  for (auto at = 0ms; at < limit; at += 200ms) EXPECT_FALSE(frame(kGrade, t + at)) << at.count();
  // Bounded: with no atlas to come, the frame is shown as it is.
  EXPECT_TRUE(frame(kGrade, t + limit));
  EXPECT_FALSE(shown_whole);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string line =
      "[fonts] atlas rebuild thread could not start, tried again with the next frame: " +
      std::make_error_code(std::errc::resource_unavailable_try_again).message();
  EXPECT_EQ(log, line + "\n");  // once for the run of failures

  // The characters still wait: the next start brings them.
  ui::testing::fail_next_rebuild_starts(0);
  EXPECT_FALSE(frame(kGrade, t + limit + 200ms));
  ASSERT_TRUE(rebuilt());
  EXPECT_TRUE(frame(kGrade, t + limit + 250ms));
  EXPECT_TRUE(shown_whole);
}

TEST_F(FramesOnDemand, AFailedRebuildIsLoggedAndTheAtlasInUseStays) {
  const app::Instant t0 = settle(kRest, app::Instant{});
  ui::testing::fail_next_rebuilds(1);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(frame(kGrade, t0 + 2s));
  ASSERT_TRUE(rebuilt());
  // Nothing better comes: the frame is shown at once, with fallback glyphs.
  EXPECT_TRUE(frame(kGrade, t0 + 2s + 50ms));
  EXPECT_FALSE(shown_whole);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[fonts] atlas rebuild failed, the atlas in use stays: made to fail\n");
}

}  // namespace
