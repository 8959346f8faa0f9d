// Collects every character above ASCII that appears in the given source
// and data folders and writes them as glyph ranges, so the font atlas holds every
// character of the program's own texts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Decodes UTF-8 by hand: the lead byte gives the number of continuation bytes and the top bits of
// the code point, and each continuation byte adds six bits. For the bytes E6 BC 8F, cp goes 0x6,
// 0x1BC, 0x6F0F. ASCII bytes are skipped.
void scan(const std::string& s, std::set<uint32_t>& out) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    int extra = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      // A stray continuation byte or an invalid lead byte is passed over alone.
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size()) { ok = false; break; }
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      // A cut-off or broken sequence costs one byte only, so a character that starts right behind
      // the lead byte is still found.
      ++i;
      continue;
    }
    i += extra + 1;
    // The ranges are written as unsigned short, so nothing above 0xFFFF may enter. Surrogates and
    // overlong forms of ASCII (C0 80 gives 0) are dropped too.
    if (cp >= 0x80 && cp <= 0xFFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) out.insert(cp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.inc DIR...\n", argv[0]);
    return 2;
  }
  std::set<uint32_t> cps;
  for (int a = 2; a < argc; ++a) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(argv[a], ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const auto ext = it->path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".inc" && ext != ".json") continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      scan(text, cps);
    }
  }
  const std::string out_path = argv[1];
  const std::string tmp = out_path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 1;
  std::fprintf(f, "// Generated: ranges of the characters used by the program's own texts.\n");
  std::fprintf(f, "static const unsigned short kOwnGlyphRanges[] = {\n");
  auto it = cps.begin();
  while (it != cps.end()) {
    // The set is sorted, so neighbours join into one inclusive pair: 2191, 2192, 2195 become
    // 2191-2192 and 2195-2195.
    uint32_t lo = *it, hi = *it;
    ++it;
    while (it != cps.end() && *it == hi + 1) hi = *it++;
    std::fprintf(f, "  0x%04X, 0x%04X,\n", lo, hi);
  }
  // ImGui reads the pairs up to a zero; with no characters found the array holds just that zero.
  std::fprintf(f, "  0};\n");
  std::fclose(f);
  // Leave the file untouched when nothing changed, so dependants don't rebuild.
  std::ifstream old(out_path, std::ios::binary), neu(tmp, std::ios::binary);
  // A missing output file reads as empty text and so differs from the new one, which has at least
  // its header lines.
  std::string a((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  std::string b((std::istreambuf_iterator<char>(neu)), std::istreambuf_iterator<char>());
  if (a == b) {
    fs::remove(tmp);
  } else {
    fs::rename(tmp, out_path);
  }
  return 0;
}
