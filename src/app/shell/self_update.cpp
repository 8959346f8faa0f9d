/*
 * Downloads the installer, checks it and carries out clicks on the update banner. A detached
 * thread streams the body into a ".part" file, checks its size, leading bytes and signature, and
 * only then renames it to its ".exe" name. The thread and the interface meet in the shared update
 * state: the thread stores progress and a final state there, and the click handling reads it to
 * choose what a click does. A failed step becomes a state with banner text, not an exception for
 * the caller.
 */
#include "app/shell/self_update.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "api/http_client.h"
#include "app/app_state.h"
#include "build_settings.h"
#include "platform/installer.h"
#include "platform/platform.h"
#include "util/file.h"
#include "util/text.h"
#include "util/unicode.h"

namespace fs = std::filesystem;

namespace app::shell {

namespace {

// Guards g_verifier, which the download thread reads while another thread may be replacing it.
std::mutex g_verifier_mu;
InstallerVerifier g_verifier;

std::optional<std::string> verify_installer(const fs::path& file) {
  InstallerVerifier hook;
  {
    std::lock_guard lk(g_verifier_mu);
    // Copied under the lock and called after it is released, so a slow check does not block
    // set_installer_verifier_hook, and a hook may call that function without deadlock.
    hook = g_verifier;
  }
  if (hook) return hook(file);
  platform::SignaturePolicy policy;
  policy.expected_publisher = VELMOR_INSTALLER_PUBLISHER;
  policy.ca_file = fs::path(VELMOR_INSTALLER_CA_FILE);
  return platform::verify_installer_signature(file, policy);
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr const char* kSizeRefusedText = "安装包体积异常,已中止";

// One download from the request to the verified installer; the final state.
UpdateState download_installer(const api::ClientVersionInfo& info, SharedUpdateState& shared, uint64_t max_bytes) {
  // 1-2. folder and names
  const auto folder = update_folder();
  if (!folder || !util::ensure_dir(*folder, 0700)) return UpdateFailed{"无法创建更新缓存目录"};
  const std::string name = installer_file_name(info.latest);
  const fs::path target = *folder / name;
  const fs::path partial = *folder / (name + ".part");

  // 3. stale downloads of earlier runs
  clean_update_folder(*folder, name);

  // 4-8. the request, streamed into the partial file
  std::optional<std::string> failure;
  // Stays null until on_head accepts the response, so a refused response creates no partial file.
  std::unique_ptr<std::FILE, FileCloser> out;
  std::optional<uint64_t> total;
  uint64_t received = 0;
  bool too_long = false;
  api::StreamCallbacks cb;
  // Runs before any of the body is written. Returning false stops the transfer, and `failure` then
  // holds the text for the Stopped outcome below.
  cb.on_head = [&](const api::StreamHead& head) {
    if (head.status != 200) {
      failure = util::fill("服务器返回 {}", head.status);
      return false;
    }
    if (is_page_content_type(head.content_type.value_or(""))) {
      failure = "链接返回的是网页而非安装包";
      return false;
    }
    // A length that does not parse leaves `total` empty: the download goes on with an unknown
    // size, bounded by the check in on_chunk.
    if (head.content_length) total = parse_declared_size(*head.content_length);
    if (total && !declared_size_acceptable(*total, max_bytes)) {
      failure = kSizeRefusedText;
      return false;
    }
    // Cleared first, so that a failed open that sets no errno does not report an older error.
    errno = 0;
    out.reset(std::fopen(partial.c_str(), "wb"));
    if (!out) {
      failure = util::fill("写盘失败:{}", std::error_code(errno, std::generic_category()).message());
      return false;
    }
    return true;
  };
  // Keeps `received` at or below `max_bytes`, so the subtraction cannot wrap. With a limit of 10
  // and 8 received, a chunk of 3 exceeds the 2 left and is refused before any of it is written.
  cb.on_chunk = [&](std::string_view chunk) {
    // Whatever the declared size said: the file never grows past the limit.
    if (chunk.size() > max_bytes - received) {
      too_long = true;
      failure = kSizeRefusedText;
      return false;
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size()) {
      failure = disk_write_failed_text();
      return false;
    }
    received += chunk.size();
    shared.set(UpdateDownloading{total, received});
    return true;
  };
  const api::StreamOutcome outcome = api::http_stream_get(info.url, cb);
  // The partial file is closed on failure too; what it holds stays for the
  // next download to delete, except a body past the maximum, which goes now.
  const bool closed_ok = !out || std::fclose(out.release()) == 0;
  if (too_long) {
    remove_quietly(partial);
    return UpdateFailed{kSizeRefusedText};
  }
  // Every outcome but Completed ends here, before the file on disk is looked at.
  switch (outcome) {
    case api::StreamOutcome::Completed:
      break;
    case api::StreamOutcome::NoResponse:
      return UpdateFailed{"网络错误,请检查连接"};
    case api::StreamOutcome::Stopped:
      return UpdateFailed{failure.value_or(download_interrupted_text())};
    case api::StreamOutcome::ReadFailed:
      return UpdateFailed{download_interrupted_text()};
  }
  // Buffered bytes that never reached the disk would pass for a whole file.
  if (!closed_ok) return UpdateFailed{disk_write_failed_text()};

  // 9. size on disk
  std::error_code ec;
  // Measured again on disk because the declared length may have been absent; the minimum then
  // applies to what was really written.
  const uintmax_t size = fs::file_size(partial, ec);
  if (ec) return UpdateFailed{download_unreadable_text()};
  if (size < kMinInstallerBytes) {
    remove_quietly(partial);
    return UpdateFailed{"安装包不完整,已中止"};
  }

  // 10. a Windows executable starts with "MZ"
  {
    std::ifstream in(partial, std::ios::binary);
    char magic[2] = {0, 0};
    if (!in || !in.read(magic, 2)) return UpdateFailed{download_unreadable_text()};
    if (magic[0] != 'M' || magic[1] != 'Z') {
      // Closed before the removal, because Windows does not delete a file that this stream still
      // holds open.
      in.close();
      remove_quietly(partial);
      return UpdateFailed{"内容不是 Windows 安装包"};
    }
  }

  // 11. signature
  if (auto refused = verify_installer(partial)) {
    remove_quietly(partial);
    return UpdateFailed{*refused};
  }

  // 12. executable by its owner only, then under its final name
  fs::permissions(partial, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    remove_quietly(partial);
    return UpdateFailed{installer_save_failed_text()};
  }
  // The rename replaces an installer of the same version kept from an earlier run, so until this
  // step that older file remains whole.
  fs::rename(partial, target, ec);
  if (ec) return UpdateFailed{installer_save_failed_text()};
  return UpdateReady{target};
}

}  // namespace

// Dropping every other character also removes path separators, so the result stays a plain file
// name inside the update folder. "1.4.0-rc/2" gives "velmor-desktop-setup-1.4.0rc2.exe".
std::string installer_file_name(std::string_view latest) {
  std::string kept;
  for (char c : latest) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
    if (keep) kept.push_back(c);
  }
  return util::fill("velmor-desktop-setup-{}.exe", kept);
}

bool declared_size_acceptable(uint64_t size, uint64_t max_bytes) {
  return size >= kMinInstallerBytes && size <= max_bytes;
}

bool is_page_content_type(std::string_view content_type) {
  // Without a ";", find gives npos and the whole value is kept. " Text/HTML; charset=utf-8"
  // becomes "text/html" after the trim and the lowering below.
  std::string_view v = content_type.substr(0, content_type.find(';'));
  std::string t(util::trim_white_space(v));
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t.rfind("text/", 0) == 0 || t.find("html") != std::string::npos || t.find("json") != std::string::npos;
}

std::optional<uint64_t> parse_declared_size(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying whether v * 10 + d still fits. With v = 1844674407370955161, a
    // final 5 is accepted as exactly UINT64_MAX, and a final 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

void clean_update_folder(const fs::path& dir, std::string_view keep_name) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  // The error-code form of increment is used because the range-for form would throw on a directory
  // error; here an error just ends the cleaning.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // Byte comparison: the suffixes and the kept name are ASCII, so replacing
    // invalid bytes first would not change any outcome.
    const std::string name = it->path().filename().string();
    if (ends_with(name, ".part") || (ends_with(name, ".exe") && name != keep_name)) remove_quietly(it->path());
  }
}

std::optional<fs::path> update_folder() {
  auto base = platform::local_app_data_dir();
  if (!base) return std::nullopt;
  return *base / "velmor-desktop" / "update";
}

std::string download_interrupted_text() { return "下载中断"; }
std::string disk_write_failed_text() { return "写盘失败"; }
std::string download_unreadable_text() { return "下载结果不可读"; }
std::string installer_save_failed_text() { return "安装包落盘失败"; }

void set_installer_verifier_hook(InstallerVerifier hook) {
  std::lock_guard lk(g_verifier_mu);
  g_verifier = std::move(hook);
}

void start_update_download(const WindowRef& ctx, api::ClientVersionInfo info, const SharedUpdate& update) {
  // Set before the thread starts, so a click on the next frame already finds Downloading and does
  // not start a second download.
  update->set(UpdateDownloading{});
  api::http_global_init();
  try {
    // The thread is detached and may outlive this call, so the lambda owns its `info` and its
    // copies of the two handles.
    std::thread([info = std::move(info), update, ctx]() noexcept { run_update_download(info, update, ctx); }).detach();
  } catch (const std::exception&) {
    // Without this the state would stay Downloading, and banner clicks would do nothing from then
    // on.
    update->set(UpdateFailed{"无法启动下载线程"});
    if (ctx) ctx->request_repaint();
  }
}

void run_update_download(const api::ClientVersionInfo& info, const SharedUpdate& update, const WindowRef& ctx,
                         uint64_t max_bytes) noexcept {
  // The fallback for an exception that gives no text, or whose text cannot be built.
  UpdateState final_state = UpdateFailed{"内部错误"};
  try {
    final_state = download_installer(info, *update, max_bytes);
  } catch (const std::exception& e) {
    // Building the message allocates and may throw again; an exception leaving this noexcept
    // function would end the program.
    try {
      final_state = UpdateFailed{util::fill("内部错误:{}", api::sanitize_service_text(e.what()))};
    } catch (...) {
      // The plain "内部错误" stays.
    }
  } catch (...) {
  }
  try {
    update->set(std::move(final_state));
    if (ctx) ctx->request_repaint();
  } catch (...) {
  }
}

void launch_installer(const fs::path& path) {
  const std::vector<std::string> args(std::begin(kInstallerSwitches), std::end(kInstallerSwitches));
  (void)platform::launch_detached(path, args, kInstallerStartDelaySeconds);
}

BannerClick banner_click_action(const AppState& app, const UpdateState& state, bool clickable, bool banner_clicked,
                                bool link_clicked) {
  const bool failed = std::holds_alternative<UpdateFailed>(state);
  // Tested first because the link lies on the banner: its click also counts as a banner click,
  // which would otherwise start a new download. It works during a match too, since it does not
  // close the program.
  if (link_clicked && failed) return BannerClick::OpenBrowser;
  if (!clickable || !banner_clicked) return BannerClick::None;
  // Comes before the state checks, so a ready installer cannot close the window in the middle of a
  // match or drill.
  if (app.session || app.page.is(PageKind::Table) || app.drill) return BannerClick::Refuse;
  if (std::holds_alternative<UpdateReady>(state)) return BannerClick::Launch;
  if (std::holds_alternative<UpdateDownloading>(state)) return BannerClick::None;
  // Reached when no download is running or ready, so a click after a failure tries again.
  return BannerClick::Download;
}

void handle_banner_click(AppState& app, BannerClick click) {
  switch (click) {
    case BannerClick::None:
      return;
    case BannerClick::Refuse:
      push_toast(app, "先结束当前对局/练习,再一键更新", toast_colour::kWarning);
      return;
    case BannerClick::OpenBrowser:
      if (app.client_versions) (void)platform::open_url(app.client_versions->url);
      return;
    case BannerClick::Launch: {
      // Reads the state afresh, since the click was decided on an earlier reading; the window
      // closes only if an installer is there to start.
      const UpdateState state = app.update->get();
      if (const auto* ready = std::get_if<UpdateReady>(&state)) {
        launch_installer(ready->path);
        app.ctx->request_close();
      }
      return;
    }
    case BannerClick::Download:
      if (app.client_versions) start_update_download(app.ctx, *app.client_versions, app.update);
      return;
  }
}

}  // namespace app::shell
