// The program's entry: single instance, the self-test switch, the window.
#include "app/shell/command_line.h"
#include "platform/platform.h"
#include "ui/window.h"

int main(int argc, char** argv) {
  // Held until the process ends, so a new start is possible once it has exited.
  static platform::SingleInstance instance;
  if (instance.role() == platform::InstanceRole::AlreadyRunning) {
    instance.request_raise();
    ui::show_notice_box(ui::kWindowTitle, ui::kAlreadyRunningNotice);
  }
  platform::make_dpi_aware();

  const bool smoke = app::shell::smoke_requested(argc, argv);
  platform::install_termination_handler();
  ui::run_main_window(ui::RunOptions{smoke, &instance});
}
