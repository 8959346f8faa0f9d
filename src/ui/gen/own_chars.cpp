// Collects the characters of the text literals of the given source and data
// folders (C++ files and JSON data compiled in) and writes them as a sorted
// array in a C++ include file, so that the first font atlas holds every
// character of the program's own texts:
//
//   vm_own_chars OUT.inc DIR...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "util/literal_chars.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.inc DIR...\n", argv[0]);
    return 2;
  }
  std::set<char32_t> chars;
  for (int a = 2; a < argc; ++a) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(argv[a], ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string ext = it->path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".json") continue;
      util::add_literal_chars(read_all(it->path()), chars);
    }
    if (ec) {
      std::fprintf(stderr, "%s: %s\n", argv[a], ec.message().c_str());
      return 1;
    }
  }
  std::string text = "// Generated: the characters of the program's own text literals, in increasing order.\n";
  text += "inline constexpr char32_t kOwnChars[] = {\n";
  int n = 0;
  for (char32_t c : chars) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X,", static_cast<unsigned>(c));
    text += (n % 12 == 0 ? "    " : " ") + std::string(buf);
    if (++n % 12 == 0) text += "\n";
  }
  text += "\n};\n";
  // The file stays untouched when nothing changed, so nothing is compiled again.
  const fs::path out = argv[1];
  if (read_all(out) == text) return 0;
  const fs::path tmp = out.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f << text;
    if (!f) return 1;
  }
  std::error_code ec;
  fs::rename(tmp, out, ec);
  return ec ? 1 : 0;
}
