#pragma once
// Blocking JSON requests on libcurl. Called on worker threads only; the main
// thread calls http_global_init once before the first worker starts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api/api_reply.h"
#include "util/json.h"

namespace api {

inline constexpr long kHttpTimeoutMs = 10000;           // whole exchange, name lookup to last byte
inline constexpr long kHttpMaxRedirects = 5;
inline constexpr size_t kMaxReplyBytes = 16u << 20;     // after decompression

// curl_global_init, once per process. Not thread-safe by design of libcurl:
// call it on the main thread before any worker exists (the starters do).
void http_global_init();

ApiResult http_get_json(const std::string& base, const std::string& path, const std::optional<std::string>& token);
// PUT when `method` is exactly "PUT", POST for any other text.
ApiResult http_send_json(const std::string& base, const std::string& path, std::string_view method,
                         const std::optional<std::string>& token, const util::Json& body);

struct TransportFailure {
  std::string description;
};
struct StatusFailure {
  long status = 0;
  std::optional<std::string> body;  // none when it could not be read
};
using HttpFailure = std::variant<TransportFailure, StatusFailure>;

// "网络错误:{}", "{code} (http {status})" or "http {status}".
std::string format_http_error(const HttpFailure& failure);

// Replaces control characters (C0, DEL, C1) and invalid UTF-8 so that a
// service text cannot forge or break a diagnostic line.
std::string sanitize_service_text(std::string_view text);

}  // namespace api
