#pragma once
// UTF-8 checks and Unicode White_Space handling (not isspace: U+00A0, U+3000 ... count too).
#include <string>
#include <string_view>
#include <vector>

namespace util {

bool is_valid_utf8(std::string_view s);
bool is_unicode_white_space(char32_t c);
// Decodes one code point at s[i]; advances i. Invalid bytes decode as U+FFFD, one byte each.
char32_t decode_utf8(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t c);
// The text with every byte that is not UTF-8 replaced by U+FFFD (as decode_utf8 reads it).
std::string to_valid_utf8(std::string_view s);
// Trims Unicode White_Space at both ends.
std::string_view trim_white_space(std::string_view s);
// Splits on runs of Unicode White_Space; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view s);
// True when s is empty or only Unicode White_Space.
bool is_blank(std::string_view s);
// Number of code points (invalid bytes count one each).
size_t utf8_length(std::string_view s);

}  // namespace util
