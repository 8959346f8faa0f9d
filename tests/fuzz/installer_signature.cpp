// The installer signature reader over any file content. The seeds' test
// root is not trusted here, so no input may pass; the reader must refuse
// every one with one of its short reasons.
#include "fuzz.h"
#include "platform/installer.h"

void fuzz_one(std::string_view input) {
  const fuzz::MemFile file(input);
  const std::optional<std::string> refusal =
      platform::verify_installer_signature(file.path(), platform::SignaturePolicy{"Velmor Test Publisher", {}});
  FUZZ_CHECK(refusal.has_value() && !refusal->empty());
}
