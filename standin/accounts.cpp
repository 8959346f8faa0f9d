/*
 * Keeps users and their tokens in ordered maps in memory, with ids and tokens drawn from the
 * seeded generator. Service tokens live apart from the access and refresh tokens, so expiring one
 * group leaves the other working. Tokens map to user ids rather than to users, and a lookup goes
 * through the id. Login blobs wait under their nonce until they are taken.
 */
#include "accounts.h"

#include <nlohmann/json.hpp>

namespace standin {

// Draws again until the id is unused. The returned reference stays good while other users are
// added, as std::map does not move its elements.
User& Accounts::create_user(const std::string& kind) {
  std::string id;
  do {
    id = (kind == "guest" ? "pseudo-" : "sb-") + rng_.hex(4);
  } while (users_.count(id));
  User& u = users_[id];
  u.user_id = id;
  u.kind = kind;
  return u;
}

std::string Accounts::issue_token(const std::string& user_id) {
  // An unknown user still gets a stored token, with the "g_" prefix, but user_for_token then
  // returns null for it.
  const User* u = user(user_id);
  const std::string prefix = (u && u->kind == "supabase") ? "s_" : "g_";
  std::string t;
  do t = prefix + rng_.hex(16);
  while (tokens_.count(t));
  tokens_[t] = user_id;
  return t;
}

User* Accounts::user_for_token(const std::string& token) {
  auto it = tokens_.find(token);
  return it == tokens_.end() ? nullptr : user(it->second);
}

User* Accounts::user(const std::string& user_id) {
  auto it = users_.find(user_id);
  return it == users_.end() ? nullptr : &it->second;
}

bool Accounts::expire_token(const std::string& token) { return tokens_.erase(token) > 0; }

void Accounts::expire_all_tokens() { tokens_.clear(); }

AuthSession Accounts::create_auth_session() {
  User& u = create_user("supabase");
  AuthSession a;
  a.user_id = u.user_id;
  a.access_token = "at_" + rng_.hex(16);
  a.refresh_token = "rt_" + rng_.hex(12);
  access_[a.access_token] = a.user_id;
  refresh_[a.refresh_token] = a.user_id;
  return a;
}

std::optional<AuthSession> Accounts::refresh(const std::string& refresh_token) {
  auto it = refresh_.find(refresh_token);
  if (it == refresh_.end()) return std::nullopt;
  AuthSession a;
  a.user_id = it->second;
  // The user id is copied out before this erase destroys it. Access tokens issued earlier stay
  // valid until expire_auth_tokens.
  refresh_.erase(it);
  a.access_token = "at_" + rng_.hex(16);
  a.refresh_token = "rt_" + rng_.hex(12);
  access_[a.access_token] = a.user_id;
  refresh_[a.refresh_token] = a.user_id;
  return a;
}

std::optional<std::string> Accounts::user_for_access_token(const std::string& access_token) {
  auto it = access_.find(access_token);
  if (it == access_.end()) return std::nullopt;
  return it->second;
}

void Accounts::expire_auth_tokens() {
  access_.clear();
  refresh_.clear();
}

// A second login under the same nonce replaces the blob still waiting.
void Accounts::complete_login(const std::string& nonce, std::string blob) { logins_[nonce] = std::move(blob); }

std::optional<std::string> Accounts::take_login(const std::string& nonce) {
  auto it = logins_.find(nonce);
  if (it == logins_.end()) return std::nullopt;
  // The blob is moved out before the erase, so a second call with this nonce finds nothing.
  std::string blob = std::move(it->second);
  logins_.erase(it);
  return blob;
}

std::string Accounts::guest_blob(const User& u, const std::string& token) {
  const nlohmann::json entry = {{"token", token}, {"kind", u.kind}, {"user_id", u.user_id}};
  // The entry goes in as dumped text, not as a nested object, so a reader has to parse twice:
  // first the map, then the value.
  return nlohmann::json{{"keys", {{"kelst-guest-token", entry.dump()}}}}.dump();
}

std::string Accounts::supabase_blob(const User& u, const std::string& token, const AuthSession& a) {
  const nlohmann::json entry = {{"token", token}, {"kind", "supabase"}, {"user_id", u.user_id}};
  const nlohmann::json session = {{"access_token", a.access_token},
                                  {"refresh_token", a.refresh_token},
                                  {"token_type", "bearer"},
                                  {"user", {{"id", u.user_id}}}};
  return nlohmann::json{{"keys", {{"kelst-guest-token", entry.dump()}, {"kelst-supabase-session", session.dump()}}}}
      .dump();
}

}  // namespace standin
