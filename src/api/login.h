#pragma once
// Logging in and keeping the login alive: the browser (desktop) login with its
// one-time nonce, reading handed-back or pasted login data, renewal of a
// hosted-authentication login through its refresh token, the account profile
// and the name shown to the player.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/api_reply.h"
#include "api/deployment.h"
#include "config/config.h"
#include "util/json.h"

namespace api {

// The signed-in player's profile from "/api/v1/me".
struct MeProfile {
  std::string user_id;
  std::optional<std::string> nickname;
  std::optional<std::string> level;
  bool operator==(const MeProfile&) const = default;
};

// Never fails: whatever is missing stays empty or not given.
MeProfile parse_me_reply(const util::Json& body);

// 32 lower-case hex digits from 16 bytes of the system's cryptographic
// source; nothing when that source fails (a guessable nonce could claim the login).
std::optional<std::string> generate_login_nonce();

// Storage map ({"keys": {...}}) or flat form ({"token": ...}); nothing when
// the text is not login data.
std::optional<config::TokenSave> parse_login_data(std::string_view text);
// The "refresh_token" of the "kelst-supabase-session" entry of a storage map's keys.
std::optional<std::string> extract_refresh_token(const util::Json& keys);
// kind exactly "supabase" and a refresh token given (an empty one counts).
bool can_reissue_token(const config::TokenSave& token);

// What the hosted authentication service's refresh-grant reply gives: the
// refresh token to keep (its "refresh_token" when a non-empty text, else the
// spent one) and its "access_token" when a text.
struct RefreshGrant {
  std::string keep;
  std::optional<std::string> access_token;
  bool operator==(const RefreshGrant&) const = default;
};
RefreshGrant read_refresh_grant(const util::Json& reply, const std::string& spent_refresh_token);

// Starts the Reissue worker: refresh grant at the hosted authentication
// service, then the exchange at "/api/v1/auth/supabase" on `base`. The reply
// hands `login_stamp` back.
bool request_reissue(ReplySender tx, std::string base, std::string refresh_token, uint64_t login_stamp = 0);
// The worker's job. On success the exchange's reply object with "supa_refresh"
// set to the refresh token to keep.
ApiResult run_token_reissue(const HostedAuth& auth, const std::string& base, const std::string& refresh_token);

// Refresh tokens are single use: when the grant succeeded but the exchange
// failed, the new refresh token is kept here (keyed by the spent one) for the
// dispatcher to store beside the error. Returns it once.
std::optional<std::string> take_refresh_successor(const std::string& spent_refresh_token);

// The nickname setting, else from the held profile: its nickname, else
// "玩家_" and the id's last 4 bytes (cut at a character boundary), else "玩家".
std::string resolve_display_name(const std::optional<std::string>& nickname_setting, const MeProfile* me);

namespace testing {
// Replaces the system's random source for the nonce; an empty function restores it.
void set_nonce_random_source(std::function<bool(std::span<std::uint8_t>)> source);
}  // namespace testing

}  // namespace api
