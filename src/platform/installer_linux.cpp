/*
 * Forwards the installer's folder lookup and its delayed program start to the shared Linux
 * helpers, passing the program path as a string.
 */
#include "platform/installer.h"

#include "platform/linux_detail.h"

namespace platform {

std::optional<std::filesystem::path> local_app_data_dir() { return detail::xdg_dir("XDG_DATA_HOME", ".local/share"); }

bool launch_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     unsigned delay_seconds) {
  return detail::spawn_detached(program.string(), args, delay_seconds);
}

}  // namespace platform
