#include "ui/mouse_steps.h"

namespace ui {

void MouseSteps::on_move(ImVec2 pos) { last_pos_ = pos; }

void MouseSteps::on_button(int button, bool down) {
  if (button < 0 || button >= static_cast<int>(sizeof down_ / sizeof down_[0])) return;
  if (steps_.size() >= kMaxSteps) steps_.pop_front();
  steps_.push_back(Step{button, down, last_pos_});
}

bool MouseSteps::apply_next(ImGuiIO& io) {
  if (steps_.empty()) {
    for (int b = 0; b < static_cast<int>(sizeof down_ / sizeof down_[0]); ++b) down_[b] = io.MouseDown[b];
    return false;
  }
  const Step s = steps_.front();
  steps_.pop_front();
  down_[s.button] = s.down;
  // The other buttons as the changes before left them, not as they are now.
  for (int b = 0; b < static_cast<int>(sizeof down_ / sizeof down_[0]); ++b) io.MouseDown[b] = down_[b];
  // A change that came before any move is read where the backend reads the pointer.
  if (s.pos.x > -FLT_MAX) io.MousePos = s.pos;
  return true;
}

}  // namespace ui
