#include "ui/mouse_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/ui/headless.h"

namespace {

// A button at (100, 100) to (220, 140); the pointer rests away at (600, 500).
const ImVec2 kOnButton{160, 120};
const ImVec2 kAway{600, 500};

// What a frame's backend reads: the button held (or pressed since the last
// frame) and where the pointer is now.
struct Reading {
  bool down;
  ImVec2 pointer;
};

// Events, then the frame that follows them.
struct Between {
  std::vector<std::string> events;  // "move on", "move away", "press", "release"
  Reading backend;
};

class MouseStepsFrames : public testing::Test {
 protected:
  void SetUp() override {
    test_ui::create_headless_context();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // The frames, each after its events, with or without the steps; how many
  // clicks the button took.
  int clicks(const std::vector<Between>& frames, bool with_steps) {
    ui::MouseSteps steps;
    int clicked = 0;
    auto frame = [&](const Reading& r) {
      ImGuiIO& io = ImGui::GetIO();
      io.MouseDown[0] = r.down;
      io.MousePos = r.pointer;
      if (with_steps) steps.apply_next(io);
      test_ui::draw_in_panel("##page", [&] {
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        clicked += ImGui::InvisibleButton("##next", ImVec2(120, 40)) ? 1 : 0;
      });
    };
    for (const Between& b : frames) {
      for (const std::string& e : b.events) {
        if (e == "move on") steps.on_move(kOnButton);
        if (e == "move away") steps.on_move(kAway);
        if (e == "press") steps.on_button(0, true);
        if (e == "release") steps.on_button(0, false);
      }
      frame(b.backend);
    }
    // The frames a waiting change asks for at once, as the window gives them.
    for (int i = 0; i < 4 && (with_steps && steps.pending()); ++i) frame(frames.back().backend);
    frame(frames.back().backend);
    return clicked;
  }
};

// A click on the button, its release and the move away all read by frames
// of a busy program that come late: each change counts where it happened.
// The toolkit alone reads the release where the pointer went, and loses the
// click; a click that frames read in time is taken either way.
TEST_F(MouseStepsFrames, AClickIsTakenWhereItWasMadeHoweverLateTheFrames) {
  const struct {
    const char* what;
    std::vector<Between> frames;
    int without_steps;  // the toolkit alone
  } cases[] = {
      {"pressed and released, then moved away, before one frame",
       {{{"move on"}, {false, kOnButton}}, {{"press", "release", "move away"}, {true, kAway}}, {{}, {false, kAway}}},
       0},
      {"pressed in one frame; released and moved away before the next",
       {{{"move on"}, {false, kOnButton}}, {{"press"}, {true, kOnButton}}, {{"release", "move away"}, {false, kAway}}},
       0},
      {"each change read in time",
       {{{"move on"}, {false, kOnButton}},
        {{"press"}, {true, kOnButton}},
        {{"release"}, {false, kOnButton}},
        {{"move away"}, {false, kAway}}},
       1},
      {"pressed on the button, dragged away and released there",
       {{{"move on"}, {false, kOnButton}}, {{"press"}, {true, kOnButton}}, {{"move away"}, {true, kAway}},
        {{"release"}, {false, kAway}}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clicks(c.frames, false), c.without_steps);
    // A drag off the button is no click, with the steps too.
    EXPECT_EQ(clicks(c.frames, true), std::string(c.what).find("dragged") == std::string::npos ? 1 : 0);
  }
}

// A flood of changes is cut to the newest: frames are not held back for long.
TEST(MouseSteps, AFloodOfChangesKeepsTheNewest) {
  ui::MouseSteps steps;
  steps.on_move(kOnButton);
  for (int i = 0; i < 1000; ++i) steps.on_button(0, i % 2 == 0);
  ImGuiIO io{};
  int frames = 0;
  while (steps.apply_next(io)) ++frames;
  EXPECT_LE(frames, 32);
  EXPECT_FALSE(io.MouseDown[0]);  // the last change, a release
  steps.on_button(7, true);       // a button the toolkit does not read
  EXPECT_FALSE(steps.pending());
}

}  // namespace
