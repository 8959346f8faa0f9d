#pragma once
// What the logic may ask of the window. Any thread may ask for a repaint; the
// other requests come from the main thread and are carried out by the window
// loop after the frame.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace app {

class WindowHandle {
 public:
  // Wakes the window loop (set by the window; safe from any thread).
  void set_waker(std::function<void()> wake) {
    std::lock_guard lk(mu_);
    wake_ = std::move(wake);
  }
  void request_repaint() {
    repaint_.store(true);
    std::function<void()> w;
    {
      std::lock_guard lk(mu_);
      w = wake_;
    }
    if (w) w();
  }
  bool take_repaint() { return repaint_.exchange(false); }

  void request_close() { close_.store(true); }
  bool close_requested() const { return close_.load(); }

  // true: enter full screen; false: leave it.
  void request_fullscreen(bool enter) { fullscreen_.store(enter ? 1 : 0); }
  std::optional<bool> take_fullscreen_request() {
    int v = fullscreen_.exchange(-1);
    if (v < 0) return std::nullopt;
    return v == 1;
  }

 private:
  std::mutex mu_;
  std::function<void()> wake_;
  std::atomic<bool> repaint_{false};
  std::atomic<bool> close_{false};
  std::atomic<int> fullscreen_{-1};
};

using WindowRef = std::shared_ptr<WindowHandle>;

}  // namespace app
