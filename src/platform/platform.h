#pragma once
// Operating-system services behind small functions: known folders, single
// instance with a raise request, fonts, free memory handed back, opening a
// URL, random bytes and termination signals. The implementation for this
// system is linux.cpp.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// ---------------------------------------------------------------- folders

// Folder of the settings file: "VELMOR_CONFIG_DIR" exactly as set (when it is
// valid UTF-8 and not blank), else $XDG_CONFIG_HOME or ~/.config joined with
// "velmor-desktop", else "./velmor-desktop". Never fails.
std::filesystem::path settings_dir();
// Per-user cache folder: $XDG_CACHE_HOME or ~/.cache; nullopt when neither
// can be had.
std::optional<std::filesystem::path> cache_dir();

// ---------------------------------------------------------------- single instance

inline constexpr std::string_view kInstanceName = "velmor-desktop-single-instance-v1";

enum class InstanceRole {
  First,           // we hold the lock and listen for raise requests
  Unprotected,     // the lock could not be had for another reason: run without it
  AlreadyRunning,  // another process holds the lock
};

// Holds the instance lock (and the raise socket) for as long as it lives. The
// process keeps it until it ends.
class SingleInstance {
 public:
  // `runtime_dir` overrides the folder of the lock and the socket (tests);
  // empty means $XDG_RUNTIME_DIR, else a per-user folder under /tmp.
  explicit SingleInstance(std::string_view name = kInstanceName, const std::filesystem::path& runtime_dir = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  InstanceRole role() const;

  // First instance only, called from the frame loop on the main thread: never
  // blocks; true when a raise request from the same user arrived since the
  // last call (the request is answered before returning).
  bool poll_raise_request();

  // Second instance: asks the running one to raise its window. True when it
  // answered within `timeout_ms`.
  bool request_raise(int timeout_ms = 1500) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- window shell

// The operating system's name as the about text shows it ("Linux").
std::string_view system_name();

// Per-monitor DPI and title-bar colours need nothing on this system.
inline void make_dpi_aware() {}
inline void apply_title_bar_colors() {}

// ---------------------------------------------------------------- fonts

struct FontFile {
  std::filesystem::path path;
  int index = 0;  // face inside a collection (.ttc)
};

// Looks a family up through fontconfig. Empty when the family is not
// installed (a substitute family does not count).
std::optional<FontFile> find_font_family(std::string_view family);
std::optional<FontFile> find_sans_font();  // DejaVu Sans
std::optional<FontFile> find_mono_font();  // DejaVu Sans Mono
std::optional<FontFile> find_cjk_font();   // Noto Sans CJK SC, with its face index

// ---------------------------------------------------------------- memory

// Hands the heap's free pages back to the system, in every thread's arena:
// the C library keeps what ended threads freed (an atlas rebuild's tens of
// MB) otherwise. Holds the heap's locks for tens of milliseconds under load:
// for a worker thread after such a job.
void release_free_memory();

// ---------------------------------------------------------------- sanitizer build

// For a process that ends without unwinding (std::_Exit): in the sanitizer
// build, frees what fontconfig keeps for the process and runs the leak check
// now, which ends the process with the sanitizer's status on a leak. Nothing
// in other builds.
void check_leaks_before_exit();

// ---------------------------------------------------------------- browser

// Opens an http or https address in the default browser (xdg-open, no shell).
// Returns false when the address is refused or the opener could not be
// started; callers ignore failures.
bool open_url(std::string_view url);
// True for addresses open_url accepts: "http://" or "https://" (any letter
// case), no control characters.
bool is_openable_url(std::string_view url);
// Replaces the opener (tests never start a browser). An empty hook restores
// xdg-open. The hook receives only accepted addresses.
using OpenUrlHook = std::function<bool(const std::string& url)>;
void set_open_url_hook(OpenUrlHook hook);

// ---------------------------------------------------------------- random

// Fills `out` from the system's cryptographic source. False when it failed.
bool random_bytes(std::span<std::uint8_t> out);

// ---------------------------------------------------------------- signals

// SIGTERM and SIGINT count as a window close: the handler only writes to a
// self-pipe. Safe to call more than once.
bool install_termination_handler();
// Main thread, once a frame: true once a termination signal has arrived
// (stays true afterwards).
bool termination_requested();

}  // namespace platform
