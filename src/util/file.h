#pragma once
// Whole-file reads and writes.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

std::optional<std::string> read_file(const std::filesystem::path& path);
// Writes a temporary file in the same folder, then renames it over the target,
// so a crash mid-write never leaves a half-written file. No temporary file is
// left behind on failure. Returns false on any failure.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);
// Creates the folder and its parents (new folders get `mode`).
bool ensure_dir(const std::filesystem::path& dir, mode_t mode = 0755);

}  // namespace util
