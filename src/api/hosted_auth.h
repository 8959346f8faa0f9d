#pragma once
// The one request the client makes of the hosted authentication service: the
// refresh-token grant. Worker threads only.
#include <string>

#include "api/api_reply.h"
#include "api/deployment.h"

namespace api {

inline constexpr const char* kRefreshGrantPath = "/auth/v1/token?grant_type=refresh_token";

// POST {auth.url}/auth/v1/token?grant_type=refresh_token with the "apikey"
// header and {"refresh_token": ...}. Same limits and error texts as the
// service's own requests; "网络错误:…" when no address is configured.
ApiResult post_refresh_grant(const HostedAuth& auth, const std::string& refresh_token);

}  // namespace api
