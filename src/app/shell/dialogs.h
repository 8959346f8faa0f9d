#pragma once
// What the dialogs' buttons do, and the openers the pages call. The views in
// ui/dialogs draw the dialogs and call these.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/clock.h"

namespace app {
struct AppState;
}

namespace app::shell {

// Profile editor.
inline constexpr size_t kNicknameMaxChars = 24;
// White space (as Unicode defines it) trimmed at both ends, then the first 24
// characters; none when nothing is left.
std::optional<std::string> cut_nickname(std::string_view text);
// "编辑资料" on the account page: empty input, then the dialog.
void open_profile_editor(AppState& app);
// Fills the editing state from the settings when it is empty or unset.
void prefill_profile_editor(AppState& app);
// "取消": the nickname text is emptied; the level choice stays.
void cancel_profile_editor(AppState& app);
// "保存": settings first, then the profile update when a login is stored.
void save_profile_editor(AppState& app);

// Manual import of login data.
void open_manual_import(AppState& app);
// "导入": a login read from the text replaces the stored one; else a red toast
// and the dialog stays. The pasted text is never logged.
void import_manual_login(AppState& app);

// Browser sign-in wait.
// Whole seconds since the sign-in started; none while none is pending.
std::optional<uint64_t> login_wait_seconds(const AppState& app);
// The wait spinner's arc start in radians, [0, 2π): 6 radians a second of
// the time the program has run (the state's monotonic clock).
float spinner_angle(Duration running);
// "重新打开浏览器": the same address and nonce again; the wait goes on.
void reopen_browser_login(AppState& app);
// "取消": the poll stops and the dialog closes.
void cancel_browser_login(AppState& app);

// "结束并看小结".
void confirm_end_practice(AppState& app);

// "清除并生效": default settings but the consent and the service chosen
// (`server`, `custom_http`), the held profile and per-user replies dropped
// and the old login's requests let go (`leave_login`), settings saved, a
// guest login on that service, a green toast.
void clear_local_data(AppState& app);

void close_dialog(AppState& app);

}  // namespace app::shell
