#pragma once
// What the profile editor's nickname box can hold. The GUI toolkit keeps
// 16-bit characters: it hands a character above U+FFFF (an emoji such as
// U+1F600, a rare CJK ideograph) to the box as U+FFFD, so the box refuses
// those and keeps the rest as typed, and the editor says so under the box.
#include <string>
#include <string_view>

namespace app::shell {

inline constexpr const char* kNicknameRefusedText = "表情符号等字符无法输入昵称,已略去;其余文字保持原样";

// A character arriving at the box that stands for one it cannot hold: the
// replacement character, a surrogate half, or anything above U+FFFF.
bool nickname_box_refuses(char32_t c);

struct NicknameBoxText {
  std::string text;      // the characters the box can hold, in order
  bool refused = false;  // some character was left out
};
// A nickname as the box can hold it (invalid bytes count as refused characters).
NicknameBoxText fit_nickname_box(std::string_view text);

}  // namespace app::shell
