#pragma once
// Self-update: the download of the installer the service names, its checks,
// the start of the installer, and what a click on the update banner does.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/reply_records.h"
#include "app/shell/update_state.h"
#include "app/window_handle.h"

namespace app {
struct AppState;
}

namespace app::shell {

inline constexpr uint64_t kMinInstallerBytes = 3'145'728;  // 3 MiB: anything smaller is no installer
// 512 MiB: far above any installer, low enough that a wrong or hostile address
// cannot fill the disk.
inline constexpr uint64_t kMaxInstallerBytes = uint64_t{512} << 20;
inline constexpr const char* kInstallerSwitches[] = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"};
inline constexpr unsigned kInstallerStartDelaySeconds = 3;  // lets the program close first

// "velmor-desktop-setup-{}.exe" with the version reduced to ASCII letters,
// digits and ".".
std::string installer_file_name(std::string_view latest);
// True when the Content-Type value names a web page or JSON rather than a
// file: "text/…", or containing "html" or "json" (parameters ignored, ASCII
// case ignored, white space trimmed).
bool is_page_content_type(std::string_view content_type);
// An unsigned decimal number (optional leading "+") within 64 bits; none
// when the text is anything else.
std::optional<uint64_t> parse_declared_size(std::string_view content_length);
// Whether a declared size fits an installer: from the 3 MiB minimum up to
// `max_bytes`, both included.
bool declared_size_acceptable(uint64_t size, uint64_t max_bytes = kMaxInstallerBytes);
// Deletes every "*.part" and every "*.exe" but `keep_name`; other files stay.
// Failures are ignored.
void clean_update_folder(const std::filesystem::path& dir, std::string_view keep_name);
// <local application data>/velmor-desktop/update; none when unknown.
std::optional<std::filesystem::path> update_folder();

// Step failures, each turned into its banner text.
std::string download_interrupted_text();
std::string disk_write_failed_text();
std::string download_unreadable_text();
std::string installer_save_failed_text();

// Checks the downloaded file's signature; none when it is trusted, else the
// reason. Tests replace it; an empty hook restores the real check.
using InstallerVerifier = std::function<std::optional<std::string>(const std::filesystem::path&)>;
void set_installer_verifier_hook(InstallerVerifier hook);

// Sets Downloading and starts the download thread (not joined).
void start_update_download(const WindowRef& ctx, api::ClientVersionInfo info, const SharedUpdate& update);
// The download thread's body: ends with Ready or Failed stored and one
// repaint asked for. Never throws. A body longer than `max_bytes` is stopped
// and its partial file deleted (tests lower the limit).
void run_update_download(const api::ClientVersionInfo& info, const SharedUpdate& update, const WindowRef& ctx,
                         uint64_t max_bytes = kMaxInstallerBytes) noexcept;
// Starts the installer silently after a short delay, without waiting.
// Failures are ignored.
void launch_installer(const std::filesystem::path& path);

// What one frame's banner input asks for.
enum class BannerClick : uint8_t { None, Refuse, OpenBrowser, Launch, Download };

// `banner_clicked` is a click anywhere on the banner, `link_clicked` one on
// its "浏览器下载" link (shown only while Failed).
BannerClick banner_click_action(const AppState& app, const UpdateState& state, bool clickable, bool banner_clicked,
                                bool link_clicked);
// Carries the click out: toast, browser, installer start and window close,
// or a new download.
void handle_banner_click(AppState& app, BannerClick click);

}  // namespace app::shell
