/*
 * Decodes, checks and writes UTF-8, and builds the white-space and counting helpers on top.
 * decode_utf8 is the common step: it moves the caller's index by at least one byte, which is what
 * ends the loops built on it, and it leaves the strict checks to is_valid_utf8. The functions that
 * return string views point into the caller's text, which must outlive them.
 */
#include "util/unicode.h"

namespace util {

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    char32_t cp;
    // C0 and C1 could only start overlong two-byte forms, so they fall through to the refusal
    // along with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms: E0 80 80 has the right shape but yields 0, below the 0x800 that
    // three bytes are for.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += len;
  }
  return true;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Needs i < s.size(), since s[i] is read at once.
char32_t decode_utf8(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
  // Checks exactly the bytes of this one sequence. On failure it steps one byte, not len, so a
  // valid character right after a broken lead is still read.
  if (len == 0 || i + len > s.size() || !is_valid_utf8(s.substr(i, len))) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// Expects a code point up to 0x10FFFF and does not check it. U+4E2D takes the three-byte branch
// and becomes E4 B8 AD.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t c = decode_utf8(s, i);
    // A real U+FFFD in the input also comes here and is written back as the same three bytes.
    if (c == 0xFFFD) {
      append_utf8(out, c);
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

std::string_view trim_white_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    // Decodes on a copy of the index, so start stays before the first character that is not blank.
    size_t j = start;
    if (!is_unicode_white_space(decode_utf8(s, j))) break;
    start = j;
  }
  // From the back, so a long line costs its trailing blanks only. A lead byte
  // always starts a character when read forward (a sequence holds only
  // continuation bytes after its lead), so the blank found here is the one a
  // forward read would end on.
  size_t end = s.size();
  while (end > start) {
    size_t lead = end - 1;
    while (lead > start && end - lead < 4 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
    size_t next = lead;
    const char32_t c = decode_utf8(s.substr(0, end), next);
    // If the decoded character stops short of end, the last byte belongs to no valid sequence;
    // that counts as text and ends the trimming.
    if (next != end || !is_unicode_white_space(c)) break;
    end = lead;
  }
  return s.substr(start, end - start);
}

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  // npos means that no piece is open; otherwise this is where the current piece starts.
  size_t piece = std::string_view::npos;
  while (i < s.size()) {
    size_t at = i;
    char32_t c = decode_utf8(s, i);
    if (is_unicode_white_space(c)) {
      if (piece != std::string_view::npos) {
        out.push_back(s.substr(piece, at - piece));
        piece = std::string_view::npos;
      }
    } else if (piece == std::string_view::npos) {
      piece = at;
    }
  }
  if (piece != std::string_view::npos) out.push_back(s.substr(piece));
  return out;
}

bool is_blank(std::string_view s) { return trim_white_space(s).empty(); }

size_t utf8_length(std::string_view s) {
  size_t i = 0, n = 0;
  while (i < s.size()) {
    decode_utf8(s, i);
    ++n;
  }
  return n;
}

}  // namespace util
