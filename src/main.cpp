// The program's entry: single instance, the self-test switch, the window.
#include <string_view>

#include "platform/platform.h"
#include "ui/window.h"

int main(int argc, char** argv) {
  // Held until the process ends, so a new start is possible once it has exited.
  static platform::SingleInstance instance;
  if (instance.role() == platform::InstanceRole::AlreadyRunning) {
    instance.request_raise();
    ui::show_notice_box(ui::kWindowTitle, ui::kAlreadyRunningNotice);
    return 0;
  }
  platform::make_dpi_aware();

  bool smoke = false;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--smoke") {
      smoke = true;
      break;
    }
  }
  platform::install_termination_handler();
  ui::run_main_window(ui::RunOptions{smoke, &instance});
}
