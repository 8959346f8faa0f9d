#pragma once
// Glue shared by the libFuzzer targets. Each target is one file that defines
// fuzz_one() over the input bytes and states its promises with FUZZ_CHECK;
// a broken promise aborts, so libFuzzer keeps the input as a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

void fuzz_one(std::string_view input);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_one(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

namespace fuzz {

// Standard error as the process started: run.sh passes -close_fd_mask=2,
// which silences the readers' own diagnostic lines, and a broken promise
// must still reach the log. Taken before libFuzzer's main runs.
inline const int report_fd = ::dup(STDERR_FILENO);

[[noreturn]] inline void fail(const char* what, const char* file, int line, std::string_view detail) {
  const int fd = report_fd >= 0 ? report_fd : STDERR_FILENO;
  ::dprintf(fd, "%s:%d: check failed: %s\n", file, line, what);
  if (!detail.empty()) ::dprintf(fd, "--- detail ---\n%.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A private settings folder for the whole run, so that readers which save
// (the login, saved sessions) never touch the user's files.
inline void use_private_settings_folder() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vm-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    ::setenv("VELMOR_CONFIG_DIR", tmpl.c_str(), 1);
    return tmpl;
  }();
  (void)dir;
}

// The input as a file in memory, for readers that take a path.
class MemFile {
 public:
  explicit MemFile(std::string_view bytes) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
  ~MemFile() { ::close(fd_); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace fuzz

#define FUZZ_CHECK(cond) \
  ((cond) ? void() : ::fuzz::fail(#cond, __FILE__, __LINE__, {}))
// The same, printing `detail` (for example the written text) on failure.
#define FUZZ_CHECK_SHOW(cond, detail) \
  ((cond) ? void() : ::fuzz::fail(#cond, __FILE__, __LINE__, (detail)))
