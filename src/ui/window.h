#pragma once
// The main window on GLFW with OpenGL, and the small notice box of a second start.
#include <string_view>

namespace platform {
class SingleInstance;
}

namespace ui {

inline constexpr std::string_view kWindowTitle = "澜石德扑AI";
inline constexpr std::string_view kAppName = "velmor-desktop";
inline constexpr std::string_view kAlreadyRunningNotice =
    "澜石德扑AI 已在运行。\n\n已为你切回已打开的窗口;如确实要重开,请先退出旧窗口。";

struct RunOptions {
  bool smoke = false;
  platform::SingleInstance* instance = nullptr;  // polled for raise requests
};

// Opens the main window and runs the frame loop until the window closes
// (close button, SIGTERM or SIGINT, or a close request of the program). The
// settings are saved then and the process ends. Without an OpenGL context
// the process stops with a message and a non-zero status.
[[noreturn]] void run_main_window(const RunOptions& options);

// A small box with the caption, the text and one OK button; once it is
// closed (OK, Enter, Escape or the close button) the process ends with
// status 0, as the main window's does. Without a display the text goes to the
// standard error stream.
[[noreturn]] void show_notice_box(std::string_view caption, std::string_view text);

}  // namespace ui
