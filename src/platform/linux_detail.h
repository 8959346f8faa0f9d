#pragma once
// Pieces of the Linux layer shared by its source files; not for callers
// outside src/platform.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::detail {

// $var when it is set, not empty and absolute, else $HOME/home_sub; nullopt
// when neither can be had.
std::optional<std::filesystem::path> xdg_dir(const char* var, const char* home_sub);

// Starts `program` with its argument list (no shell) in a child that outlives
// us, after `delay_seconds`. False when the child could not be made.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args, unsigned delay_seconds);

}  // namespace platform::detail
