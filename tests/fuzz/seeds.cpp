// Collects the seeds of one fuzz target from the tests' own fixtures:
//   fuzz_seeds OUT_DIR [--op-prefixes N] [--signed-images] FILE...
// A C++ source gives each of its string literals (adjacent literals joined,
// escapes decoded, raw strings as written); any other file is one seed as it
// is. --op-prefixes writes every seed N times, led by each byte 0..N-1 (the
// target reads its first byte as a choice). --signed-images adds the signed
// and unsigned images of the installer signature tests.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/signed_pe.h"
#include "util/unicode.h"

namespace fs = std::filesystem;

namespace {

class LiteralReader {
 public:
  explicit LiteralReader(std::string text) : t_(std::move(text)) {}

  std::vector<std::string> all() {
    std::vector<std::string> out;
    bool line_start = true;
    while (i_ < t_.size()) {
      const char c = t_[i_];
      if (c == '\n') {
        line_start = true;
        ++i_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (line_start && c == '#') {
        skip_directive();
      } else if (skip_comment()) {
      } else if (auto lit = literal()) {
        std::string joined = *lit;
        for (;;) {
          skip_space_and_comments();
          auto next = literal();
          if (!next) break;
          joined += *next;
        }
        out.push_back(std::move(joined));
        line_start = false;
      } else if (c == '\'') {
        skip_char_literal();
        line_start = false;
      } else if (is_word(c)) {
        // A number with digit separators (1'000) or a word: never a literal start.
        while (i_ < t_.size() && (is_word(t_[i_]) || (t_[i_] == '\'' && i_ + 1 < t_.size() && is_word(t_[i_ + 1]) &&
                                                      std::isdigit(static_cast<unsigned char>(t_[i_ - 1])))))
          ++i_;
        line_start = false;
      } else {
        ++i_;
        line_start = false;
      }
    }
    return out;
  }

 private:
  static bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  bool at(std::string_view s) const { return t_.compare(i_, s.size(), s) == 0; }

  void skip_directive() {
    while (i_ < t_.size() && t_[i_] != '\n') i_ += (t_[i_] == '\\' && i_ + 1 < t_.size()) ? 2 : 1;
  }
  bool skip_comment() {
    if (at("//")) {
      while (i_ < t_.size() && t_[i_] != '\n') ++i_;
      return true;
    }
    if (at("/*")) {
      const size_t end = t_.find("*/", i_ + 2);
      i_ = end == std::string::npos ? t_.size() : end + 2;
      return true;
    }
    return false;
  }
  void skip_space_and_comments() {
    for (;;) {
      while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
      if (!skip_comment()) return;
    }
  }
  void skip_char_literal() {
    for (++i_; i_ < t_.size() && t_[i_] != '\'' && t_[i_] != '\n'; ++i_)
      if (t_[i_] == '\\') ++i_;
    ++i_;
  }

  // A string literal with its prefix at the cursor, consumed; none otherwise.
  std::optional<std::string> literal() {
    size_t j = i_;
    for (const char* prefix : {"u8", "u", "U", "L"}) {
      if (t_.compare(j, std::strlen(prefix), prefix) == 0 && j + std::strlen(prefix) < t_.size() &&
          (t_[j + std::strlen(prefix)] == '"' || t_[j + std::strlen(prefix)] == 'R')) {
        j += std::strlen(prefix);
        break;
      }
    }
    const bool raw = j < t_.size() && t_[j] == 'R';
    if (raw) ++j;
    if (j >= t_.size() || t_[j] != '"') return std::nullopt;
    if (i_ > 0 && is_word(t_[i_ - 1])) return std::nullopt;  // the tail of a word, not a prefix
    i_ = j + 1;
    std::string out = raw ? raw_body() : escaped_body();
    while (i_ < t_.size() && is_word(t_[i_])) ++i_;  // a literal suffix: "..."s, "..."sv
    return out;
  }

  std::string raw_body() {
    const size_t open = t_.find('(', i_);
    if (open == std::string::npos) {
      i_ = t_.size();
      return {};
    }
    const std::string close = ")" + t_.substr(i_, open - i_) + "\"";
    const size_t end = t_.find(close, open + 1);
    const size_t stop = end == std::string::npos ? t_.size() : end;
    std::string out = t_.substr(open + 1, stop - open - 1);
    i_ = end == std::string::npos ? t_.size() : end + close.size();
    return out;
  }

  std::string escaped_body() {
    std::string out;
    while (i_ < t_.size() && t_[i_] != '"' && t_[i_] != '\n') {
      if (t_[i_] != '\\' || i_ + 1 >= t_.size()) {
        out += t_[i_++];
        continue;
      }
      const char e = t_[i_ + 1];
      i_ += 2;
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'x': out += static_cast<char>(digits(16, 2)); break;
        case 'u': util::append_utf8(out, digits(16, 4)); break;
        case 'U': util::append_utf8(out, digits(16, 8)); break;
        default:
          if (e >= '0' && e <= '7') {
            --i_;
            out += static_cast<char>(digits(8, 3));
          } else {
            out += e;  // \\ \" \' \?
          }
      }
    }
    ++i_;  // the closing quote
    return out;
  }

  std::uint32_t digits(int base, int most) {
    std::uint32_t v = 0;
    for (int n = 0; n < most && i_ < t_.size(); ++n, ++i_) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t_[i_])));
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
      if (d >= base) break;
      v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    return v;
  }

  std::string t_;
  size_t i_ = 0;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files named by a hash of their content, so a seed found twice is kept once.
void write_seed(const fs::path& dir, const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [--op-prefixes N] [--signed-images] FILE...\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  unsigned prefixes = 0;
  std::vector<std::string> seeds;
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--op-prefixes" && a + 1 < argc) {
      prefixes = static_cast<unsigned>(std::stoul(argv[++a]));
    } else if (arg == "--signed-images") {
      const fs::path work = out / "signing";
      fs::create_directories(work);
      if (signed_pe::on_path("openssl") && signed_pe::on_path("osslsigncode") &&
          !signed_pe::make_signed_images(work, "Velmor Test Publisher", work / "log")) {
        std::fprintf(stderr, "signing the seed images failed, see %s\n", (work / "log").c_str());
      }
      for (const auto& entry : fs::directory_iterator(work))
        if (entry.path().extension() == ".exe") seeds.push_back(read_all(entry.path()));
      fs::remove_all(work);
    } else {
      const fs::path file = arg;
      const std::string text = read_all(file);
      if (file.extension() == ".cpp" || file.extension() == ".h") {
        for (std::string& lit : LiteralReader(text).all())
          if (lit.size() >= 2) seeds.push_back(std::move(lit));
      } else {
        seeds.push_back(text);
      }
    }
  }
  for (const std::string& s : seeds) {
    if (prefixes == 0) {
      write_seed(out, s);
    } else {
      for (unsigned p = 0; p < prefixes; ++p) write_seed(out, std::string(1, static_cast<char>(p)) + s);
    }
  }
  return 0;
}
