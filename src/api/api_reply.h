#pragma once
// What a REST worker sends back to the main thread.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "api/api_op.h"
#include "util/channel.h"
#include "util/json.h"

namespace api {

struct ApiError {
  std::string text;
};

// The parsed reply body (any JSON shape) or the error text.
using ApiResult = std::variant<util::Json, ApiError>;

inline bool is_ok(const ApiResult& r) { return std::holds_alternative<util::Json>(r); }
inline const util::Json* result_json(const ApiResult& r) { return std::get_if<util::Json>(&r); }
inline const std::string* result_error(const ApiResult& r) {
  auto* e = std::get_if<ApiError>(&r);
  return e ? &e->text : nullptr;
}

struct ApiReply {
  ApiOp op = ApiOp::Guest;
  ApiResult result;
  // The login count the request was sent under, handed back as given, so a
  // reply meant for a player since replaced can be told apart.
  uint64_t login_generation = 0;
  // For a login request (guest login, renewal, browser-login poll): the
  // stamp the caller gave it, handed back as given, so a reply whose request
  // a later login has overtaken can be told apart.
  uint64_t login_stamp = 0;

  bool ok() const { return is_ok(result); }
  const util::Json* json() const { return result_json(result); }
  const std::string* error() const { return result_error(result); }
};

using ReplySender = util::Sender<ApiReply>;
using ReplyReceiver = util::Receiver<ApiReply>;

// What an authenticated request needs; each worker owns its own copies.
struct ApiCredentials {
  std::string base_url;
  std::string token;
  uint64_t login_generation = 0;  // see ApiReply
};

}  // namespace api
