/*
 * Runs blocking HTTP requests through libcurl, in two forms. The JSON calls all end in perform,
 * which collects the whole reply in memory up to a limit and returns parsed JSON or an error text.
 * http_stream_get instead hands the head and then fixed-size chunks to callbacks, and reports how
 * the transfer ended. Each call creates its own curl handle and sink, so calls share no transfer
 * state. Both forms take their redirect and TLS rules from set_common_options, and the JSON errors
 * get their wording from format_http_error.
 */
#include "api/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "build_settings.h"
#include "util/text.h"
#include "util/unicode.h"

namespace api {

namespace {

std::once_flag g_init_once;

struct Sink {
  std::string body;
  bool too_big = false;
};

// The body never grows past kMaxReplyBytes, so the subtraction cannot wrap, whereas adding n to
// the size first could. libcurl passes on unpacked data, so the limit counts the bytes after gzip.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (n > kMaxReplyBytes - sink->body.size()) {
    sink->too_big = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// nlohmann's parse messages end in "; last read: '...'" quoting body bytes,
// which may hold a secret of a half-sent login reply: keep them out of lines.
std::string parse_description(const util::JsonError& e) {
  std::string msg = e.message;
  auto p = msg.find("; last read:");
  if (p != std::string::npos) msg.erase(p);
  if (e.line > 0) msg += util::fill(" (line {}, column {})", e.line, e.column);
  return msg;
}

ApiResult net_error(std::string description) {
  return ApiError{format_http_error(TransportFailure{std::move(description)})};
}

enum class Method { Get, Post, Put };

// What every request shares: protocols, redirects, TLS checks, user agent.
void set_common_options(CURL* c, const std::string& url) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for time-outs, which does not work in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Limits redirects as well, so a reply cannot lead the client to another scheme such as file.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kHttpMaxRedirects);
  // Custom headers (Authorization) are never resent to another host or port.
  curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to match the host name, in addition to the chain check above.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velmor-desktop/" VELMOR_VERSION);
}

// Checks the header texts, builds the request, runs it and sorts the outcome: transport failure,
// status from 400 up, unreadable JSON or a parsed value. No exit needs cleanup code, because the
// handle and header list are owned by smart pointers.
ApiResult perform(const std::string& base, const std::string& path, Method method,
                  const std::optional<std::string>& token, const std::string* body, const HeaderList* extra) {
  // A line break inside the token would end the header early and begin another, so such a token is
  // refused before anything is sent.
  if (token && !header_value_safe(*token)) return net_error("stored login token holds control characters");
  if (extra) {
    for (const auto& [name, value] : *extra)
      if (!header_value_safe(name) || !header_value_safe(value))
        return net_error(util::fill("header {} holds control characters", sanitize_service_text(name)));
  }
  std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  if (!h) return net_error("could not create an HTTP client");
  CURL* c = h.get();
  const std::string url = base + path;
  Sink sink;
  // libcurl keeps only the pointer to this list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add_header = [&headers](const std::string& line) {
    curl_slist* l = curl_slist_append(headers.get(), line.c_str());
    // Appending to a non-empty list returns the same head. Without the release, reset would free
    // the list it had just been given. On failure the old list is untouched and still owned.
    if (l) {
      (void)headers.release();
      headers.reset(l);
    }
    return l != nullptr;
  };
  if (token && !add_header("Authorization: Bearer " + *token)) return net_error("out of memory");
  if (extra) {
    for (const auto& [name, value] : *extra)
      if (!add_header(name + ": " + value)) return net_error("out of memory");
  }
  if (body && !add_header("Content-Type: application/json")) return net_error("out of memory");

  set_common_options(c, url);
  // Covers the whole request from connecting to the last byte, unlike the limits of the streamed
  // download.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, kHttpTimeoutMs);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  switch (method) {
    case Method::Get:
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Put:
      // A PUT is sent as a POST with only the method word replaced, hence the fallthrough.
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
      [[fallthrough]];
    case Method::Post:
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // libcurl does not copy this buffer, so the caller's text must outlive the transfer. The
      // explicit size below keeps libcurl from measuring it as a C string.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body ? body->data() : "");
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
      break;
  }

  const CURLcode rc = curl_easy_perform(c);
  // Stays 0 when no response arrived at all.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  if (rc != CURLE_OK) {
    // Comes first because the abort in on_body shows up only as a general write error.
    if (sink.too_big) return net_error(util::fill("reply body larger than {} bytes", kMaxReplyBytes));
    // The final status arrived but its body broke off or could not be unpacked.
    const bool body_unreadable = rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_BAD_CONTENT_ENCODING;
    // Leaves out 3xx, which belongs to a redirect and not to the final answer. A body breaking off
    // after 503 gives "http 503", after 200 a parse error, and after 302 a network error.
    const bool final_status = status >= 400 || (status >= 100 && status < 300);
    if (body_unreadable && final_status) {
      if (status >= 400) return ApiError{format_http_error(StatusFailure{status, std::nullopt})};
      return ApiError{util::fill("解析失败:{}", curl_easy_strerror(rc))};
    }
    return net_error(curl_easy_strerror(rc));
  }
  // The body goes along because it may hold an error code for the message.
  if (status >= 400) return ApiError{format_http_error(StatusFailure{status, std::move(sink.body)})};

  util::JsonParsed parsed = util::parse_json(sink.body);
  if (!parsed.ok()) return ApiError{util::fill("解析失败:{}", parse_description(*parsed.error))};
  return std::move(parsed.value);
}

}  // namespace

// Global setup belongs before the first request on any thread; repeated or simultaneous calls run
// it once.
void http_global_init() {
  std::call_once(g_init_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ApiResult http_get_json(const std::string& base, const std::string& path, const std::optional<std::string>& token) {
  return perform(base, path, Method::Get, token, nullptr, nullptr);
}

ApiResult http_send_json(const std::string& base, const std::string& path, std::string_view method,
                         const std::optional<std::string>& token, const util::Json& body) {
  return http_send_json(base, path, method, token, body, HeaderList{});
}

ApiResult http_send_json(const std::string& base, const std::string& path, std::string_view method,
                         const std::optional<std::string>& token, const util::Json& body,
                         const HeaderList& extra_headers) {
  // Invalid UTF-8 in a string is replaced; the default handler would throw. The text stays alive
  // until perform returns, as the request points into it.
  const std::string text = body.dump(-1, ' ', false, util::Json::error_handler_t::replace);
  // Any method other than "PUT" is sent as a POST.
  return perform(base, path, method == "PUT" ? Method::Put : Method::Post, token, &text, &extra_headers);
}

// Tabs are refused too, while bytes from 0x80 up pass. The unsigned type matters: as signed chars
// those bytes would be negative and fail the first test.
bool header_value_safe(std::string_view v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// ---------------------------------------------------------------- streamed download

namespace {

// State shared by the header and body callbacks of one download. buf gathers bytes until a chunk
// is full, and stopped records that a callback ended the transfer.
struct StreamSink {
  CURL* curl = nullptr;
  const StreamCallbacks* callbacks = nullptr;
  StreamHead head;             // of the response being received
  bool headers_done = false;   // its blank line arrived
  bool head_sent = false;
  bool stopped = false;
  std::string buf;
};

std::string_view trim_ascii(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\r' || v.front() == '\n'))
    v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
    v.remove_suffix(1);
  return v;
}

// Compares without regard to ASCII case; the second argument must already be lower case.
bool name_is(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Every response of a redirect chain passes here; each status line starts afresh.
size_t on_stream_header(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<StreamSink*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // Otherwise the type or length of a redirect could remain in the head of the final response.
    s->head = StreamHead{};
    s->headers_done = false;
    return n;
  }
  line = trim_ascii(line);
  if (line.empty()) {
    s->headers_done = true;
    return n;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string_view name = line.substr(0, colon);
  const std::string value(trim_ascii(line.substr(colon + 1)));
  if (name_is(name, "content-type")) s->head.content_type = value;
  else if (name_is(name, "content-length")) s->head.content_length = value;
  // Any count other than n would make libcurl abort, so headers of no interest return n as well.
  return n;
}

// An exception must not pass through libcurl's C code, so it is caught here and counts as a
// request to stop.
bool call_guarded(StreamSink& s, const std::function<bool()>& f) {
  bool go = false;
  try {
    go = f();
  } catch (...) {
    go = false;
  }
  if (!go) s.stopped = true;
  return go;
}

bool send_head(StreamSink& s) {
  // Set before the callback runs, so the head is not offered a second time even if the callback
  // refuses or throws.
  s.head_sent = true;
  long status = 0;
  curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &status);
  s.head.status = status;
  return call_guarded(s, [&] { return !s.callbacks->on_head || s.callbacks->on_head(s.head); });
}

bool flush_chunk(StreamSink& s) {
  const bool go = call_guarded(s, [&] { return !s.callbacks->on_chunk || s.callbacks->on_chunk(s.buf); });
  s.buf.clear();
  return go;
}

// Regroups what libcurl delivers into chunks of exactly kStreamChunkBytes. With an empty buffer,
// one and a half chunks of data cause one flush and leave half a chunk waiting.
size_t on_stream_body(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<StreamSink*>(user);
  const size_t n = size * count;
  if (s->stopped) return 0;
  if (!s->head_sent && !send_head(*s)) return 0;
  size_t at = 0;
  while (at < n) {
    // Never 0 here: a full buffer is flushed at once, so there is room on each pass and the loop
    // advances.
    const size_t take = std::min(n - at, kStreamChunkBytes - s->buf.size());
    s->buf.append(data + at, take);
    at += take;
    if (s->buf.size() == kStreamChunkBytes && !flush_chunk(*s)) return 0;
  }
  return n;
}

}  // namespace

StreamOutcome http_stream_get(const std::string& url, const StreamCallbacks& callbacks) {
  std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  if (!h) return StreamOutcome::NoResponse;
  CURL* c = h.get();
  StreamSink sink;
  sink.curl = c;
  sink.callbacks = &callbacks;
  sink.buf.reserve(kStreamChunkBytes);

  set_common_options(c, url);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Limits only the connection phase. There is no limit on the total time, so a slow but steady
  // download may finish.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kStreamConnectTimeoutMs);
  // A read time-out: less than one byte per second over the whole window ends it.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStreamStallSeconds);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kStreamChunkBytes));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_stream_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_stream_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    // An empty body never reached the write callback.
    if (!sink.head_sent && !send_head(sink)) return StreamOutcome::Stopped;
    // The last piece is usually shorter than a chunk and is still in the buffer.
    if (!sink.buf.empty() && !flush_chunk(sink)) return StreamOutcome::Stopped;
    return StreamOutcome::Completed;
  }
  // Checked before the other failures, since a refusal by a callback also reaches this point as a
  // curl error.
  if (sink.stopped) return StreamOutcome::Stopped;
  // Bytes still in the buffer are dropped; the callback has received whole chunks only.
  if (sink.head_sent) return StreamOutcome::ReadFailed;
  // The final head arrived whole but its body broke off before the first byte.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  const bool body_broke = rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_OPERATION_TIMEDOUT;
  const bool followed = status >= 300 && status < 400;
  // A 200 whose body stalls before its first byte still delivers its head and counts as
  // ReadFailed; the same break after a 302 gives NoResponse.
  if (sink.headers_done && body_broke && status >= 100 && !followed) {
    if (!send_head(sink)) return StreamOutcome::Stopped;
    return StreamOutcome::ReadFailed;
  }
  return StreamOutcome::NoResponse;
}

namespace {
// Both written and tested below, so one constant keeps is_transport_error in step with the
// messages.
constexpr std::string_view kTransportErrorPrefix = "网络错误:";
}  // namespace

bool is_transport_error(std::string_view error) { return error.starts_with(kTransportErrorPrefix); }

// Status 403 with the body {"code":"x"} gives "x (http 403)"; without a body, a JSON object or a
// text code it gives "http 403".
std::string format_http_error(const HttpFailure& failure) {
  if (auto* t = std::get_if<TransportFailure>(&failure)) return std::string(kTransportErrorPrefix) + t->description;
  const auto& s = std::get<StatusFailure>(failure);
  if (s.body) {
    util::JsonParsed parsed = util::parse_json(*s.body);
    if (parsed.ok() && parsed.value.is_object()) {
      auto it = parsed.value.find("code");
      if (it != parsed.value.end() && it->is_string())
        return util::fill("{} (http {})", sanitize_service_text(it->get_ref<const std::string&>()), s.status);
    }
  }
  return util::fill("http {}", s.status);
}

// Replaces control characters, line breaks and tabs included, and the Unicode line and paragraph
// separators with U+FFFD, so the text stays on one line. The result can be longer than the input,
// as the replacement takes three bytes.
std::string sanitize_service_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = util::decode_utf8(text, i);
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0) || cp == 0x2028 || cp == 0x2029) cp = 0xFFFD;
    util::append_utf8(out, cp);
  }
  return out;
}

}  // namespace api
