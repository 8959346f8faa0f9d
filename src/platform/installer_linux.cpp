#include "platform/installer.h"

// Placeholder until the signature reader lands: nothing is trusted.
namespace platform {

std::optional<std::string> verify_installer_signature(const std::filesystem::path&, const SignaturePolicy&) {
  return std::string("无法校验安装包签名");
}

std::optional<std::filesystem::path> local_app_data_dir() { return std::nullopt; }

bool launch_detached(const std::filesystem::path&, const std::vector<std::string>&, unsigned) { return false; }

}  // namespace platform
