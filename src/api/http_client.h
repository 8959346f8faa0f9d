#pragma once
// Blocking JSON requests on libcurl. Called on worker threads only; the main
// thread calls http_global_init once before the first worker starts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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
// The same with further header lines ("name: value" each); a value holding
// control characters fails the request before it is sent.
using HeaderList = std::vector<std::pair<std::string, std::string>>;
ApiResult http_send_json(const std::string& base, const std::string& path, std::string_view method,
                         const std::optional<std::string>& token, const util::Json& body,
                         const HeaderList& extra_headers);

// True when a header value cannot add header lines of its own.
bool header_value_safe(std::string_view value);

// ---------------------------------------------------------------- streamed download

inline constexpr long kStreamConnectTimeoutMs = 10000;
inline constexpr long kStreamStallSeconds = 30;          // no byte for this long ends the read
inline constexpr size_t kStreamChunkBytes = 64u << 10;   // largest piece handed to on_chunk

// The final response's status line and the headers a download looks at.
struct StreamHead {
  long status = 0;
  std::optional<std::string> content_type;
  std::optional<std::string> content_length;  // as sent, unparsed
};

struct StreamCallbacks {
  // Called once, before any body byte is handed on. False ends the transfer.
  std::function<bool(const StreamHead&)> on_head;
  // Body pieces of at most kStreamChunkBytes, in order. False ends the transfer.
  std::function<bool(std::string_view)> on_chunk;
};

enum class StreamOutcome : uint8_t {
  Completed,    // the whole body was handed on
  NoResponse,   // no final response: connection, name, TLS, time-out, too many redirects
  Stopped,      // a callback returned false
  ReadFailed,   // the body broke off after the head was handed on
};

// GET `url` without a token and without compression, following up to
// kHttpMaxRedirects redirects; the body is streamed through one buffer.
// Worker threads only.
StreamOutcome http_stream_get(const std::string& url, const StreamCallbacks& callbacks);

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
// An error text of a transport failure ("网络错误:…": refused, timed out,
// cut off before an answer): the service was not reached.
bool is_transport_error(std::string_view error);

// Replaces control characters (C0, DEL, C1) and invalid UTF-8 so that a
// service text cannot forge or break a diagnostic line.
std::string sanitize_service_text(std::string_view text);

}  // namespace api
