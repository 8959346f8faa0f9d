#pragma once
// A downloaded installer: its code signature and its start. The service
// offers a signed Windows installer; the signature is checked here with our
// own reader of the file's embedded signature, so nothing downloaded runs
// before its signer is known.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SignaturePolicy {
  // The signer certificate's subject common name must equal this exactly.
  std::string expected_publisher;
  // Extra trusted roots (PEM). Empty: the system's certificate store only.
  std::filesystem::path ca_file;
};

// nullopt when the file carries a valid signature over its whole content by
// `expected_publisher`, chained to a trusted root; else the reason, a short
// text for the banner.
std::optional<std::string> verify_installer_signature(const std::filesystem::path& file, const SignaturePolicy& policy);

// Per-user local application-data folder: $XDG_DATA_HOME or ~/.local/share;
// nullopt when neither can be had.
std::optional<std::filesystem::path> local_app_data_dir();

// Starts `program` with `args` in a detached child after `delay_seconds`,
// without waiting and without a shell. False when the child could not be
// made; callers ignore failures.
bool launch_detached(const std::filesystem::path& program, const std::vector<std::string>& args, unsigned delay_seconds);

}  // namespace platform
