#pragma once
// Settings for a program that practises against the stand-in as a new guest:
// the custom server at the stand-in's address, the consent given.
#include <optional>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "e2e/standin_process.h"

namespace e2e {

// None when the stand-in gave no guest login.
inline std::optional<config::Config> guest_settings(const StandinProcess& standin) {
  const nlohmann::json guest =
      nlohmann::json::parse(standin.request("POST", "/api/v1/auth/guest", "{}").body, nullptr, false);
  if (!guest.is_object() || !guest.contains("token") || !guest["token"].is_string()) return std::nullopt;
  config::Config cfg = config::default_config();
  cfg.law_confirmed = true;
  cfg.server = "custom";
  cfg.custom_http = standin.base_url();
  cfg.token = config::TokenSave{guest["token"], "guest", guest.value("user_id", ""), std::nullopt};
  return cfg;
}

}  // namespace e2e
