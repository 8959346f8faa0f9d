#pragma once
// Deployment settings of the REST client that come from the build: the hosted
// authentication service (token renewal) and the default download host. Tests
// point them at the local stand-in through the overrides below; the shipped
// program never changes them.
#include <optional>
#include <string>

namespace api {

struct HostedAuth {
  std::string url;  // project address, no trailing slash; empty when not configured
  std::string key;  // publishable key sent in the "apikey" header
};

HostedAuth hosted_auth();

// "https://{host}/downloads/velmor-desktop.exe"; empty when no host is configured.
std::string default_download_url();

namespace testing {
// Replaces the build's values for this process; nullopt restores them.
void override_hosted_auth(std::optional<HostedAuth> auth);
void override_download_host(std::optional<std::string> host);
}  // namespace testing

}  // namespace api
