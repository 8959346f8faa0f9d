// Platform services on Linux.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/linux_detail.h"
#include "platform/platform.h"
#include "util/unicode.h"

#ifdef VELMOR_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace platform {

namespace {

// An environment variable that is set, not empty and an absolute path.
std::optional<fs::path> env_abs_path(const char* name) {
  const char* v = std::getenv(name);
  // A relative value would change its meaning with the working directory, so it counts as unset
  // and the caller's fallback applies.
  if (!v || !*v || v[0] != '/') return std::nullopt;
  return fs::path(v);
}

// HOME comes first; the password database entry of the effective user serves a process started
// without a usable HOME.
std::optional<fs::path> home_dir() {
  if (auto h = env_abs_path("HOME")) return h;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // A user without an entry gives return value 0 and a null `found`, so both are tested. pw_dir
  // points into `buf`, so the path is copied out before returning.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

// The variable's value is taken whole; `home_sub` is joined only to the home folder. With
// XDG_CACHE_HOME unset and HOME=/home/u, ".cache" gives /home/u/.cache.
std::optional<fs::path> xdg_dir(const char* var, const char* home_sub) {
  if (auto p = env_abs_path(var)) return p;
  if (auto h = home_dir()) return *h / home_sub;
  return std::nullopt;
}

}  // namespace detail

using detail::xdg_dir;

fs::path settings_dir() {
  const char* v = std::getenv("VELMOR_CONFIG_DIR");
  // Unlike the XDG variables, this override may be relative, and no folder name is appended to it.
  if (v && util::is_valid_utf8(v) && !util::is_blank(v)) return fs::path(v);
  if (auto base = xdg_dir("XDG_CONFIG_HOME", ".config")) return *base / "velmor-desktop";
  return fs::path(".") / "velmor-desktop";
}

std::optional<fs::path> cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

// ---------------------------------------------------------------- single instance

namespace {

constexpr std::string_view kRaiseRequest = "raise\n";
constexpr std::string_view kRaiseAnswer = "ok\n";
// Bounds the descriptors that unfinished connections can hold; poll_raise_request closes further
// ones as soon as it accepts them.
constexpr size_t kMaxPending = 8;
// A peer that connects and stays silent loses its slot after this time, so it cannot keep others
// out for good.
constexpr auto kPendingLimit = std::chrono::seconds(2);

// $XDG_RUNTIME_DIR, else a folder of our own under /tmp that only this user
// can enter (created 0700; an existing one must be ours, not a link, and
// closed to others).
std::optional<fs::path> runtime_dir() {
  if (auto p = env_abs_path("XDG_RUNTIME_DIR")) return p;
  fs::path dir = fs::path("/tmp") / ("velmor-desktop-" + std::to_string(::geteuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // lstat does not follow a link, so a link planted under this name fails the directory test
  // below.
  if (::lstat(dir.c_str(), &st) != 0) return std::nullopt;
  // The mask covers all group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return std::nullopt;
  return dir;
}

bool fill_sockaddr(const fs::path& p, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& s = p.native();
  // sun_path holds 108 bytes on Linux, so 107 is the longest path that fits with its closing zero.
  // A longer one is refused, since a cut path would name another socket.
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// The kernel supplies these credentials, not the peer. Both ends use the test: the first instance
// on accepted connections, the second before it sends its request.
bool peer_is_same_user(int fd) {
  struct ucred cr {};
  socklen_t len = sizeof cr;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &len) == 0 && len == sizeof cr && cr.uid == ::geteuid();
}

// Resets the caller's variable to -1, so a repeated call does nothing and cannot close a
// descriptor number that has since been reused.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct SingleInstance::Impl {
  struct Pending {
    int fd;
    std::string received;
    std::chrono::steady_clock::time_point since;
  };

  InstanceRole role = InstanceRole::Unprotected;
  // Set together with the role First. Closing it gives up the lock.
  int lock_fd = -1;
  int listen_fd = -1;
  // Stays empty when no folder was found; request_raise then returns false at once.
  fs::path socket_path;
  // Accepted connections whose request is not complete yet, kept from one poll to the next.
  std::vector<Pending> pending;

  // A failure here leaves listen_fd at -1 and the role at First: the instance stays protected and
  // merely cannot be asked to raise its window.
  void listen_for_raise() {
    sockaddr_un addr;
    if (!fill_sockaddr(socket_path, addr)) return;
    // We hold the lock, so a socket file left here belongs to a dead instance.
    ::unlink(socket_path.c_str());
    listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd < 0) return;
    // The mode is tightened before listen, because until then every connect is refused and nobody
    // can slip in under the wider mode.
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listen_fd, 4) != 0) {
      close_fd(listen_fd);
      ::unlink(socket_path.c_str());
    }
  }
};

SingleInstance::SingleInstance(std::string_view name, const fs::path& dir_override) : impl_(std::make_unique<Impl>()) {
  std::optional<fs::path> dir = dir_override.empty() ? runtime_dir() : std::optional<fs::path>(dir_override);
  if (!dir) return;  // unprotected
  const std::string base(name);
  impl_->socket_path = *dir / (base + ".sock");
  fs::path lock_path = *dir / (base + ".lock");
  // The flock is the lock, not the file's existence, so a file left by a crashed process blocks
  // nobody and is never deleted. O_CLOEXEC keeps the lock from passing to programs we exec.
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    // Only EWOULDBLOCK proves another holder; any other error, such as a file system without
    // locks, must not be taken for a running instance.
    impl_->role = err == EWOULDBLOCK ? InstanceRole::AlreadyRunning : InstanceRole::Unprotected;
    return;
  }
  impl_->lock_fd = fd;
  impl_->role = InstanceRole::First;
  impl_->listen_for_raise();
}

// The socket file goes while the lock is still held. Released earlier, the lock could go to a new
// instance whose fresh socket file we would then delete.
SingleInstance::~SingleInstance() {
  for (auto& p : impl_->pending) close_fd(p.fd);
  if (impl_->listen_fd >= 0) {
    close_fd(impl_->listen_fd);
    ::unlink(impl_->socket_path.c_str());
  }
  close_fd(impl_->lock_fd);
}

InstanceRole SingleInstance::role() const { return impl_->role; }

bool SingleInstance::poll_raise_request() {
  Impl& m = *impl_;
  if (m.listen_fd < 0) return false;
  const auto now = std::chrono::steady_clock::now();
  // Takes every waiting connection; the listening socket is non-blocking, so an empty queue ends
  // the loop with an error instead of stalling the frame.
  for (;;) {
    int c = ::accept4(m.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    if (!peer_is_same_user(c) || m.pending.size() >= kMaxPending) {
      ::close(c);
      continue;
    }
    m.pending.push_back({c, {}, now});
  }
  bool raise = false;
  for (size_t k = 0; k < m.pending.size();) {
    auto& p = m.pending[k];
    bool done = false;
    char buf[32];
    // One read per connection and call. A request split into "rai" and "se\n" is gathered in
    // `received` over two calls.
    ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      p.received.append(buf, static_cast<size_t>(n));
      if (p.received == kRaiseRequest) {
        ::send(p.fd, kRaiseAnswer.data(), kRaiseAnswer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        raise = true;
        done = true;
      } else if (p.received.size() >= kRaiseRequest.size() || p.received.find('\n') != std::string::npos) {
        // The request is 6 bytes long, so "raise!" fails on its length and "no\n" on its early
        // newline.
        done = true;  // anything else is refused
      }
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      // The peer closed the connection or the socket failed; a mere lack of data keeps the entry
      // for the next call.
      done = true;
    }
    if (!done && now - p.since > kPendingLimit) done = true;
    if (done) {
      close_fd(p.fd);
      // Erasing moves the next entry into slot k, so k stays put, and `p` must not be used after
      // this.
      m.pending.erase(m.pending.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
  return raise;
}

bool SingleInstance::request_raise(int timeout_ms) const {
  sockaddr_un addr;
  if (impl_->socket_path.empty() || !fill_sockaddr(impl_->socket_path, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval tv{};
  // The default of 1500 ms becomes 1 s and 500000 us. On Linux the send timeout also bounds a
  // connect that waits on a full backlog.
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Fixed once, so interrupted waits and partial answers use up the same allowance instead of
  // restarting it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && peer_is_same_user(fd) &&
            ::send(fd, kRaiseRequest.data(), kRaiseRequest.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(kRaiseRequest.size());
  std::string answer;
  // Stops at a newline or after the 3 bytes of "ok\n", whichever comes first; the exact comparison
  // at the end decides.
  while (ok && answer.find('\n') == std::string::npos && answer.size() < kRaiseAnswer.size()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ok = false;
      break;
    }
    pollfd pfd{fd, POLLIN, 0};
    int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = false;
      break;
    }
    char buf[16];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      answer.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      ok = false;
    }
  }
  ::close(fd);
  return ok && answer == kRaiseAnswer;
}

// ---------------------------------------------------------------- fonts

std::optional<FontFile> find_font_family(std::string_view family) {
  if (!FcInit()) return std::nullopt;
#ifdef VELMOR_SANITIZE
  // Fontconfig keeps its configuration until FcFini: freed at exit, before
  // the leak check, only the patterns of ours left undestroyed remain (one
  // still holding fontconfig's cache stops FcFini's own check instead).
  static const bool fini_at_exit = std::atexit(FcFini) == 0;
  (void)fini_at_exit;
#endif
  // The view need not end in a zero byte, which fontconfig's C strings require.
  const std::string fam(family);
  FcPattern* pat = FcPatternCreate();
  if (!pat) return std::nullopt;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects both substitutions to have been applied to the pattern; without them the
  // match can be wrong.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!match) return std::nullopt;

  std::optional<FontFile> out;
  // fontconfig always answers with something; only the asked family counts.
  bool same_family = false;
  FcChar8* got = nullptr;
  // A font can carry several family names, for instance one per language, so each is compared,
  // ignoring case.
  for (int k = 0; FcPatternGetString(match, FC_FAMILY, k, &got) == FcResultMatch; ++k) {
    if (FcStrCmpIgnoreCase(got, reinterpret_cast<const FcChar8*>(fam.c_str())) == 0) {
      same_family = true;
      break;
    }
  }
  FcChar8* file = nullptr;
  if (same_family && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
      ::access(reinterpret_cast<const char*>(file), R_OK) == 0) {
    int index = 0;
    // A pattern without an index means the first face of the file.
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    // The upper 16 bits name an instance of a variable font; the face is below.
    out = FontFile{fs::path(reinterpret_cast<const char*>(file)), index & 0xFFFF};
  }
  // `got` and `file` point into `match`, so it is destroyed only after the path has been copied
  // into `out`.
  FcPatternDestroy(match);
  return out;
}

std::optional<FontFile> find_sans_font() { return find_font_family("DejaVu Sans"); }
std::optional<FontFile> find_mono_font() { return find_font_family("DejaVu Sans Mono"); }
std::optional<FontFile> find_cjk_font() { return find_font_family("Noto Sans CJK SC"); }

// ---------------------------------------------------------------- memory

void release_free_memory() {
#ifdef __GLIBC__
  // The argument is the spare room to keep at the top of the heap: none.
  malloc_trim(0);
#endif
}

// ---------------------------------------------------------------- sanitizer build

void check_leaks_before_exit() {
#ifdef VELMOR_SANITIZE
  FcFini();
  __lsan_do_leak_check();
#endif
}

// ---------------------------------------------------------------- browser

namespace {

// Guards g_hook, which may be replaced while another thread opens an address.
std::mutex g_hook_mu;
OpenUrlHook g_hook;

std::optional<std::string> find_in_path(const char* prog) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    // Cuts off one entry per round: "/a:/b" gives "/a" and leaves "/b"; without a colon the whole
    // rest is the last entry.
    size_t colon = dirs.find(':');
    std::string_view d = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    if (d.empty() || d[0] != '/') continue;  // a relative PATH entry is never searched
    std::string full = std::string(d) + "/" + prog;
    if (::access(full.c_str(), X_OK) == 0) return full;
  }
  return std::nullopt;
}

// Only `s` is lowered, so `prefix` must be given in lower case. ASCII letters alone are folded,
// whatever the locale.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    char c = s[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[k]) return false;
  }
  return true;
}

}  // namespace

namespace detail {

// A middle child forks the real one and exits at once, so the real child is
// adopted by init and there is nothing left for us to reap but the middle one.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args, unsigned delay_seconds) {
  // Built before the fork, because another thread may hold the heap's lock at that moment and an
  // allocation in the child could then hang. The pointers refer to `program` and `args`, which the
  // child has in its own copy of memory.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t mid = ::fork();
  if (mid < 0) return false;
  if (mid == 0) {
    // Only async-signal-safe calls from here on.
    pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      // A blocked-signal mask survives both fork and exec, so the new program would otherwise
      // start with ours.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      int devnull = ::open("/dev/null", O_RDONLY);
      if (devnull >= 0) {
        ::dup2(devnull, STDIN_FILENO);
        // If descriptor 0 was closed, open may have returned 0 itself, and closing it would undo
        // the redirection.
        if (devnull != STDIN_FILENO) ::close(devnull);
      }
      // Our descriptors (the single-instance lock among them) must not stay
      // held by a child that waits; exec would close only the CLOEXEC ones.
      ::close_range(STDERR_FILENO + 1, ~0U, 0);
      // The delay runs in the child, so the caller may exit meanwhile.
      struct timespec left {static_cast<time_t>(delay_seconds), 0};
      // nanosleep writes the unslept time back into `left`, so a signal does not shorten the
      // delay.
      while ((left.tv_sec > 0 || left.tv_nsec > 0) && ::nanosleep(&left, &left) != 0) {
        if (errno != EINTR) break;
      }
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::_exit(child < 0 ? 1 : 0);
  }
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(mid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // The middle child's status tells only whether the second fork worked. A failed execv ends the
  // real child with 127, which nobody here sees.
  return r == mid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace detail

using detail::spawn_detached;

std::string_view system_name() { return "Linux"; }

bool is_openable_url(std::string_view url) {
  if (!starts_with_nocase(url, "http://") && !starts_with_nocase(url, "https://")) return false;
  for (char c : url) {
    // As a signed char, UTF-8 bytes from 0x80 up would be negative and be refused as control
    // characters.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

void set_open_url_hook(OpenUrlHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  g_hook = std::move(hook);
}

bool open_url(std::string_view url) {
  if (!is_openable_url(url)) return false;
  // Copied under the lock but called outside it, so a hook may itself call set_open_url_hook
  // without a deadlock.
  OpenUrlHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mu);
    hook = g_hook;
  }
  if (hook) {
    try {
      return hook(std::string(url));
    } catch (...) {
      return false;
    }
  }
  auto opener = find_in_path("xdg-open");
  if (!opener) return false;
  return spawn_detached(*opener, {std::string(url)}, 0);
}

// ---------------------------------------------------------------- random

bool random_bytes(std::span<std::uint8_t> out) {
  // getrandom may deliver fewer bytes than asked or be interrupted, so the loop continues from
  // `done`. An empty span succeeds without a call.
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------- signals

namespace {

// Atomic because the signal handler reads it, on whatever thread the signal lands; -1 means there
// is no pipe yet.
std::atomic<int> g_term_write{-1};
int g_term_read = -1;
bool g_term_seen = false;

extern "C" void on_termination_signal(int) {
  // The handler can interrupt code between a failed call and its look at errno, so write must
  // leave no trace there.
  int saved = errno;
  int fd = g_term_write.load(std::memory_order_relaxed);
  if (fd >= 0) {
    char c = 1;
    // The result may be ignored: when the non-blocking pipe is full, it already holds bytes that
    // report the signal.
    [[maybe_unused]] ssize_t n = ::write(fd, &c, 1);
  }
  errno = saved;
}

}  // namespace

bool install_termination_handler() {
  static std::once_flag once;
  static bool ok = false;
  // Runs once; later calls return the first outcome, and a failure is not retried.
  std::call_once(once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_term_read = fds[0];
    // Both pipe ends are stored before the handler is installed, so the first signal already finds
    // somewhere to write.
    g_term_write.store(fds[1]);
    struct sigaction sa {};
    sa.sa_handler = on_termination_signal;
    sigemptyset(&sa.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ok = ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
  });
  return ok;
}

bool termination_requested() {
  // Once seen, the answer is latched and the pipe is no longer read; without a pipe it stays
  // false.
  if (g_term_seen || g_term_read < 0) return g_term_seen;
  char buf[64];
  // Empties the pipe, so several signals count as one request; the non-blocking read ends the loop
  // when nothing is left.
  for (;;) {
    ssize_t n = ::read(g_term_read, buf, sizeof buf);
    if (n > 0) {
      g_term_seen = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return g_term_seen;
}

}  // namespace platform
