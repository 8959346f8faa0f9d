#pragma once
// The characters of the text literals in C++ source: string and character
// literals (with any prefix, raw ones too) with their escapes read, comments
// and digit separators skipped. JSON text reads the same way (its strings
// are such literals). The build collects the program's own characters with
// it, so that the first font atlas holds them.
#include <set>
#include <string_view>

namespace util {

// Adds every code point of 0x80 and above in the literals of `source` to
// `out`; bytes that are not UTF-8 count as U+FFFD, as they are drawn.
void add_literal_chars(std::string_view source, std::set<char32_t>& out);

}  // namespace util
