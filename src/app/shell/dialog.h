#pragma once
// The one modal dialog that may be open.
#include <cstdint>

namespace app::shell {

enum class OpenDialog : uint8_t {
  ComplianceText = 0,
  EndPracticeConfirm = 1,
  BrowserLoginWait = 2,
  ManualLoginImport = 3,
  EditProfile = 4,
  ClearLocalData = 5,
};

}  // namespace app::shell
