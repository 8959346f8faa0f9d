/*
 * Checks the configured address and key, then posts the refresh token as JSON through the shared
 * HTTP client, without a bearer token.
 */
#include "api/hosted_auth.h"

#include "api/http_client.h"

namespace api {

namespace {

ApiResult net_error(std::string description) {
  return ApiError{format_http_error(TransportFailure{std::move(description)})};
}

}  // namespace

ApiResult post_refresh_grant(const HostedAuth& auth, const std::string& refresh_token) {
  if (auth.url.empty()) return net_error("hosted authentication service not configured");
  // Tested here so that the message names the key and not a header.
  if (!header_value_safe(auth.key)) return net_error("hosted authentication key holds control characters");
  util::Json body = util::Json::object();
  body["refresh_token"] = refresh_token;
  return http_send_json(auth.url, kRefreshGrantPath, "POST", std::nullopt, body, {{"apikey", auth.key}});
}

}  // namespace api
