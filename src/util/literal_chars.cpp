/*
 * Scans source text once from left to right, moving a single index past comments, literals and
 * everything else. Literal bodies become raw bytes first, through read_quoted or, for raw strings,
 * straight from the text, and add_decoded then turns the bytes into code points. Decoding comes
 * last because one character may be spelled as several byte escapes. Skipping a literal as a whole
 * also keeps a // inside a string from being taken for a comment.
 */
#include "util/literal_chars.h"

#include <string>

#include "util/unicode.h"

namespace util {

namespace {

// Bytes from 0x80 up count as identifier bytes, so word_before does not cut a name in the middle
// of a UTF-8 character.
bool is_ident(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The identifier that ends right before `at` (a literal's prefix, or the
// number a digit separator sits in).
std::string_view word_before(std::string_view s, size_t at) {
  size_t b = at;
  while (b > 0 && is_ident(s[b - 1])) --b;
  return s.substr(b, at - b);
}

// U+FFFD, which decode_utf8 gives for an invalid byte, passes the 0x80 test and so lands in the
// set too.
void add_decoded(std::string_view bytes, std::set<char32_t>& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    const char32_t c = decode_utf8(bytes, i);
    if (c >= 0x80) out.insert(c);
  }
}

// Reads the literal body from s[i] up to the closing `quote`, escapes
// decoded; leaves i after the quote (or at the end of a line left open).
std::string read_quoted(std::string_view s, size_t& i, char quote) {
  std::string bytes;
  while (i < s.size() && s[i] != quote && s[i] != '\n') {
    // A backslash that is the last byte of the text has no partner to read, so it is kept as a
    // plain byte.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      bytes += s[i++];
      continue;
    }
    const char e = s[i + 1];
    i += 2;
    if (e == 'x') {
      unsigned v = 0;
      while (i < s.size() && hex_value(s[i]) >= 0) v = v * 16 + static_cast<unsigned>(hex_value(s[i++]));
      // A \x escape takes as many hex digits as follow and keeps the low byte: \xE4\xB8\xAD gives
      // three bytes that later decode as U+4E2D.
      bytes += static_cast<char>(v & 0xFF);
    } else if (e >= '0' && e <= '7') {
      unsigned v = static_cast<unsigned>(e - '0');
      // At most two more octal digits after the first, so \101 gives 65 and a fourth digit is
      // ordinary text.
      for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k) v = v * 8 + static_cast<unsigned>(s[i++] - '0');
      bytes += static_cast<char>(v & 0xFF);
    } else if (e == 'u' || e == 'U') {
      const int digits = e == 'u' ? 4 : 8;
      char32_t v = 0;
      int k = 0;
      for (; k < digits && i < s.size() && hex_value(s[i]) >= 0; ++k) v = v * 16 + static_cast<char32_t>(hex_value(s[i++]));
      // A short escape, a surrogate or a value above 0x10FFFF adds nothing, though its digits are
      // consumed.
      if (k == digits && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) append_utf8(bytes, v);
    } else if (e == '\n') {
      // A line continued.
    } else {
      bytes += e;  // \n, \t, \" and the like: ASCII either way
    }
  }
  if (i < s.size() && s[i] == quote) ++i;
  return bytes;
}

}  // namespace

void add_literal_chars(std::string_view s, std::set<char32_t>& out) {
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      const size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '"') {
      const std::string_view prefix = word_before(s, i);
      if (!prefix.empty() && prefix.back() == 'R' &&
          (prefix == "R" || prefix == "u8R" || prefix == "uR" || prefix == "UR" || prefix == "LR")) {
        // R"delim( ... )delim"
        const size_t open = s.find('(', i + 1);
        if (open == std::string_view::npos) return;
        // The closing mark repeats the delimiter: R"x(a)x" ends at )x", so a plain )" inside the
        // body does not end it.
        const std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
        const size_t end = s.find(close, open + 1);
        const size_t stop = end == std::string_view::npos ? s.size() : end;
        add_decoded(s.substr(open + 1, stop - open - 1), out);
        i = end == std::string_view::npos ? s.size() : end + close.size();
      } else {
        ++i;
        add_decoded(read_quoted(s, i, '"'), out);
      }
    } else if (c == '\'') {
      const std::string_view before = word_before(s, i);
      const bool prefixed = before == "u8" || before == "u" || before == "U" || before == "L";
      // The quote in 1'000 follows the word "1", which is no literal prefix, so just the quote is
      // skipped.
      if (!before.empty() && !prefixed) {
        ++i;  // a digit separator, as in 1'000
      } else {
        ++i;
        add_decoded(read_quoted(s, i, '\''), out);
      }
    } else {
      ++i;
    }
  }
}

}  // namespace util
