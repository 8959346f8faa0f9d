#pragma once
// Whole-file reads and writes, and read-only file mappings.
#include <sys/types.h>

#include <cstddef>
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

// A whole file mapped read-only: only the pages read count as resident
// memory, and they go with the mapping. Empty when the file cannot be mapped
// (missing, unreadable, empty or not a regular file).
class MappedFile {
 public:
  MappedFile() = default;
  explicit MappedFile(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(MappedFile&& o) noexcept;
  MappedFile& operator=(MappedFile&& o) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void reset();
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace util
