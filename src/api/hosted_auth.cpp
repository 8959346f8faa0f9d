#include "api/hosted_auth.h"

#include <curl/curl.h>

#include <memory>

#include "api/http_client.h"
#include "build_settings.h"
#include "util/text.h"

namespace api {

namespace {

struct Sink {
  std::string body;
  bool too_big = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (n > kMaxReplyBytes - sink->body.size()) {
    sink->too_big = true;
    return 0;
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

bool header_safe(std::string_view v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

ApiResult net_error(std::string description) {
  return ApiError{format_http_error(TransportFailure{std::move(description)})};
}

// The reader's message may quote body bytes (the reply carries tokens): cut them.
std::string parse_description(const util::JsonError& e) {
  std::string msg = e.message;
  auto p = msg.find("; last read:");
  if (p != std::string::npos) msg.erase(p);
  if (e.line > 0) msg += util::fill(" (line {}, column {})", e.line, e.column);
  return msg;
}

}  // namespace

ApiResult post_refresh_grant(const HostedAuth& auth, const std::string& refresh_token) {
  if (auth.url.empty()) return net_error("hosted authentication service not configured");
  if (!header_safe(auth.key)) return net_error("hosted authentication key holds control characters");
  std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  if (!h) return net_error("could not create an HTTP client");
  CURL* c = h.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& line : {"apikey: " + auth.key, std::string("Content-Type: application/json")}) {
    curl_slist* l = curl_slist_append(headers.get(), line.c_str());
    if (!l) return net_error("out of memory");
    (void)headers.release();
    headers.reset(l);
  }
  const std::string url = auth.url + kRefreshGrantPath;
  util::Json body_json = util::Json::object();
  body_json["refresh_token"] = refresh_token;
  const std::string body = body_json.dump(-1, ' ', false, util::Json::error_handler_t::replace);
  Sink sink;

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, kHttpTimeoutMs);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kHttpMaxRedirects);
  curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velmor-desktop/" VELMOR_VERSION);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    if (sink.too_big) return net_error(util::fill("reply body larger than {} bytes", kMaxReplyBytes));
    const bool body_unreadable = rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_BAD_CONTENT_ENCODING;
    const bool final_status = status >= 400 || (status >= 100 && status < 300);
    if (body_unreadable && final_status) {
      if (status >= 400) return ApiError{format_http_error(StatusFailure{status, std::nullopt})};
      return ApiError{util::fill("解析失败:{}", curl_easy_strerror(rc))};
    }
    return net_error(curl_easy_strerror(rc));
  }
  if (status >= 400) return ApiError{format_http_error(StatusFailure{status, std::move(sink.body)})};
  util::JsonParsed parsed = util::parse_json(sink.body);
  if (!parsed.ok()) return ApiError{util::fill("解析失败:{}", parse_description(*parsed.error))};
  return std::move(parsed.value);
}

}  // namespace api
