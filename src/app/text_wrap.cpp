/*
 * Splits a text into lines that fit a width, as far as its break points permit. Each paragraph
 * between line breaks is handled alone: one pass collects the byte offsets where a break is
 * allowed, then a greedy loop takes the furthest one that fits for each line. The lines are views
 * into the caller's text, which must outlive them.
 */
#include "app/text_wrap.h"

#include "util/unicode.h"

namespace app {

namespace {

// Takes in kana, CJK punctuation and full-width forms besides the ideographs. Hangul syllables lie
// outside, so Korean text breaks at spaces.
bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x3000 && c <= 0x303F);
}

// Characters that must not begin a line.
bool no_break_before(char32_t c) {
  switch (c) {
    case U',': case U'.': case U';': case U':': case U'!': case U'?': case U')': case U']': case U'}':
    case U'%': case U'、': case U'。': case U'，': case U'；': case U'：': case U'！': case U'？':
    case U'）': case U'】': case U'》': case U'」': case U'』': case U'…': case U'·':
      return true;
    default:
      return false;
  }
}

struct Piece {
  size_t begin, end;  // byte offsets
  char32_t first, last;
};

}  // namespace

std::vector<std::string_view> wrap_lines(std::string_view text, float width, const TextMeasure& measure) {
  std::vector<std::string_view> out;
  size_t para_start = 0;
  while (true) {
    const size_t nl = text.find('\n', para_start);
    const std::string_view para =
        text.substr(para_start, nl == std::string_view::npos ? std::string_view::npos : nl - para_start);

    // Break opportunities: before a character when the break is allowed there.
    std::vector<size_t> breaks;  // byte offsets in `para`
    {
      size_t i = 0;
      char32_t prev = 0;
      while (i < para.size()) {
        const size_t at = i;
        const char32_t c = util::decode_utf8(para, i);
        // "ab cd" gives offset 3, the "c" after the space. "你好。" gives only 3, since "。" may not
        // begin a line.
        if (at > 0 && !no_break_before(c) && (prev == U' ' || is_cjk(c) || is_cjk(prev))) breaks.push_back(at);
        prev = c;
      }
    }

    size_t line_start = 0;
    while (line_start < para.size()) {
      if (measure(para.substr(line_start)) <= width) {
        out.push_back(para.substr(line_start));
        break;
      }
      // The furthest break that still fits; else the first one (an overlong word).
      size_t chosen = std::string_view::npos;
      // Trailing spaces are left out of the measure because they vanish at the break. Stopping at
      // the first candidate that is too wide assumes that a longer piece is never narrower.
      for (size_t b : breaks) {
        if (b <= line_start) continue;
        std::string_view candidate = para.substr(line_start, b - line_start);
        while (!candidate.empty() && candidate.back() == ' ') candidate.remove_suffix(1);
        if (measure(candidate) <= width) {
          chosen = b;
        } else {
          // Taking a break that does not fit lets the line overflow but keeps the loop moving
          // forward.
          if (chosen == std::string_view::npos) chosen = b;
          break;
        }
      }
      // No break is left in the rest, so it goes out whole, however wide.
      if (chosen == std::string_view::npos) {
        out.push_back(para.substr(line_start));
        break;
      }
      std::string_view line = para.substr(line_start, chosen - line_start);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      out.push_back(line);
      line_start = chosen;
      while (line_start < para.size() && para[line_start] == ' ') ++line_start;
    }
    // An empty paragraph still makes a line: "a\n\nb" gives three, and an empty text gives one.
    if (para.empty()) out.push_back(para);
    if (nl == std::string_view::npos) break;
    para_start = nl + 1;
  }
  return out;
}

}  // namespace app
