/*
 * Answers with the build's settings unless an override is set; one mutex guards both overrides,
 * and callers receive copies.
 */
#include "api/deployment.h"

#include <mutex>

#include "build_settings.h"

namespace api {

namespace {
std::mutex g_mu;
// Empty means that the build's value applies.
std::optional<HostedAuth> g_auth;
std::optional<std::string> g_download_host;

std::string strip_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

HostedAuth hosted_auth() {
  std::lock_guard lk(g_mu);
  HostedAuth a = g_auth ? *g_auth : HostedAuth{VELMOR_AUTH_URL, VELMOR_AUTH_KEY};
  // Overrides are stripped too, so a path starting with "/" can be appended directly.
  a.url = strip_trailing_slashes(std::move(a.url));
  return a;
}

std::string default_download_url() {
  std::string host;
  {
    // The lock covers only the copy; the text work follows outside it.
    std::lock_guard lk(g_mu);
    host = g_download_host ? *g_download_host : std::string(VELMOR_DOWNLOAD_HOST);
  }
  host = strip_trailing_slashes(std::move(host));
  // A host made up only of slashes also counts as none.
  if (host.empty()) return {};
  return "https://" + host + "/downloads/velmor-desktop.exe";
}

namespace testing {
void override_hosted_auth(std::optional<HostedAuth> auth) {
  std::lock_guard lk(g_mu);
  g_auth = std::move(auth);
}
void override_download_host(std::optional<std::string> host) {
  std::lock_guard lk(g_mu);
  g_download_host = std::move(host);
}
}  // namespace testing

}  // namespace api
