/*
 * Backs the account page: derives its login kind, shortened id and version texts, and applies its
 * toast and server choices to AppState.
 */
#include "app/shell/account.h"

#include "app/app_state.h"
#include "app/shell/api_triggers.h"
#include "app/shell/version.h"
#include "config/config.h"
#include "platform/platform.h"
#include "util/text.h"

namespace app::shell {

bool login_is_google(const config::Config& cfg) { return cfg.token && cfg.token->kind == "supabase"; }

std::string shorten_user_id(std::string_view id) {
  if (id.size() <= kShownIdBytes) return std::string(id);
  // id[cut] is the first byte dropped, and it exists because the id is longer than the limit. With
  // 17 ASCII bytes before a three-byte character, byte 18 is a continuation byte, so the cut moves
  // back to 17.
  size_t cut = kShownIdBytes;
  // Back off continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(id[cut]) & 0xC0) == 0x80) --cut;
  return std::string(id.substr(0, cut)) + "…";
}

void set_feedback_toasts(AppState& app, bool on) {
  app.config.feedback_toasts = on;
  save_settings(app);
}

void choose_server(AppState& app, std::string_view server) {
  if (app.config.server == server) return;
  switch_server(app, std::string(server));
}

std::string about_version_line() {
  return util::fill("澜石德扑AI · {} 原生桌面版 v{}", platform::system_name(), own_version());
}

}  // namespace app::shell
