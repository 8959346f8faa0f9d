#pragma once
// Mouse buttons between two frames, one change a frame. The toolkit reads the
// buttons and the pointer as they are at frame time: on a busy machine a
// press, its release and the move after them can all come before the next
// frame, which then sees the release where the pointer went, and the click
// on the button under it is lost. Each change is given to its own frame at
// the place where it happened.
#include <imgui.h>

#include <cstddef>
#include <deque>

namespace ui {

class MouseSteps {
 public:
  // Event order: every move, and every press or release of a button the
  // toolkit reads (0 to 4).
  void on_move(ImVec2 pos);
  void on_button(int button, bool down);
  // After the backend's frame step: the oldest change waiting, at its place,
  // is what this frame reads (and the pointer stays there). False, leaving
  // the backend's reading, when none waits.
  bool apply_next(ImGuiIO& io);
  bool pending() const { return !steps_.empty(); }

 private:
  struct Step {
    int button = 0;
    bool down = false;
    ImVec2 pos;
  };
  // A flood of clicks cannot hold frames back for long.
  static constexpr std::size_t kMaxSteps = 32;
  std::deque<Step> steps_;
  ImVec2 last_pos_{-FLT_MAX, -FLT_MAX};
  bool down_[5] = {};  // as the changes given to frames left the buttons
};

}  // namespace ui
