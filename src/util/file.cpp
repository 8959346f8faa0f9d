/*
 * Wraps POSIX file calls so that a failed system call comes back as a return value. Reads copy the
 * whole content into a string or map it into memory, while writes fill a temporary sibling that
 * takes over the target's name as the last step. A mapping has one owner at a time: a move empties
 * its source, and the destructor unmaps what is left.
 */
#include "util/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace util {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  // Plain read(2), so that a read error (a folder in place of the file, an I/O
  // error) fails instead of looking like an empty file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

bool ensure_dir(const std::filesystem::path& dir, mode_t mode) {
  if (dir.empty()) return true;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  // Missing parents are made first, with 0755 whatever mode is. The root is its own parent, so the
  // comparison with dir ends the recursion there.
  if (dir.has_parent_path() && dir.parent_path() != dir && !ensure_dir(dir.parent_path(), 0755)) return false;
  if (::mkdir(dir.c_str(), mode) == 0) return true;
  // Another process may create the folder after the check above; EEXIST then counts as success,
  // unless the name belongs to something other than a folder.
  return errno == EEXIST && std::filesystem::is_directory(dir, ec);
}

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  std::string tmpl = path.string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  // mkstemp creates the file as 0600; fchmod sets the exact mode, unaffected by the umask.
  bool ok = ::fchmod(fd, mode) == 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Flushed before the rename, so that the target's name does not reach data still waiting to be
  // written.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

MappedFile::MappedFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // The mapping stays valid after the descriptor is closed. A length of zero would make mmap
    // fail, hence the size test above.
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<unsigned char*>(p);
      size_ = static_cast<size_t>(st.st_size);
    }
  }
  ::close(fd);
}

MappedFile::~MappedFile() { reset(); }

MappedFile::MappedFile(MappedFile&& o) noexcept : data_(o.data_), size_(o.size_) {
  o.data_ = nullptr;
  o.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
  if (this != &o) {
    reset();
    data_ = o.data_;
    size_ = o.size_;
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

void MappedFile::reset() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace util
