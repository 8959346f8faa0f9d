/*
 * Filters a nickname one decoded character at a time: what the box can hold is re-encoded in
 * order, the rest is dropped and sets the flag.
 */
#include "app/shell/nickname_box.h"

#include "util/unicode.h"

namespace app::shell {

bool nickname_box_refuses(char32_t c) { return c == U'\uFFFD' || (c >= 0xD800 && c <= 0xDFFF) || c > 0xFFFF; }

NicknameBoxText fit_nickname_box(std::string_view text) {
  NicknameBoxText out;
  out.text.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = util::decode_utf8(text, i);
    if (nickname_box_refuses(c)) {
      out.refused = true;
    } else {
      util::append_utf8(out.text, c);
    }
  }
  return out;
}

}  // namespace app::shell
