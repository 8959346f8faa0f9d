#pragma once
// Players, service tokens, browser-login hand-backs and the hosted
// authentication stand-in (refresh and access tokens).
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "rng.h"
#include "stats.h"

namespace standin {

struct User {
  std::string user_id;
  std::string kind;  // "guest" or "supabase"
  std::optional<std::string> nickname;
  std::optional<std::string> level;
  bool banned = false;
  Stats stats;
};

// A login of the hosted authentication service.
struct AuthSession {
  std::string user_id;
  std::string access_token;
  std::string refresh_token;
};

class Accounts {
 public:
  explicit Accounts(uint64_t seed) : rng_(seed) {}

  User& create_user(const std::string& kind);
  // A new service token for the user.
  std::string issue_token(const std::string& user_id);
  User* user_for_token(const std::string& token);
  User* user(const std::string& user_id);
  // Forgets one token, or every token; the next request with it gets 401.
  bool expire_token(const std::string& token);
  void expire_all_tokens();

  // Hosted authentication: a new login for a new user (kind "supabase").
  AuthSession create_auth_session();
  // Refresh-token grant: the refresh token is used up and replaced.
  std::optional<AuthSession> refresh(const std::string& refresh_token);
  // The user behind a valid access token.
  std::optional<std::string> user_for_access_token(const std::string& access_token);
  void expire_auth_tokens();

  // Browser-login hand-back.
  void complete_login(const std::string& nonce, std::string blob);
  // "pending", or "ok" with the blob once (the hand-back is delivered once).
  std::optional<std::string> take_login(const std::string& nonce);
  // Storage-map blob of a login (the web application's stored keys).
  std::string guest_blob(const User& u, const std::string& token);
  std::string supabase_blob(const User& u, const std::string& token, const AuthSession& a);

  const std::map<std::string, User>& users() const { return users_; }
  std::map<std::string, User>& users() { return users_; }

 private:
  Rng rng_;
  std::map<std::string, User> users_;
  std::map<std::string, std::string> tokens_;         // service token -> user id
  std::map<std::string, std::string> refresh_;        // refresh token -> user id
  std::map<std::string, std::string> access_;         // access token -> user id
  std::map<std::string, std::string> logins_;         // nonce -> blob waiting
};

}  // namespace standin
