// Collects the seeds (and the dictionary) of one fuzz target:
//   fuzz_seeds OUT_DIR [--derive KIND] [--choices A,B,...|--api-ops] [--signed-images]
//              [--dict FILE] FILE...
// Whole files of the format (tests/fuzz/seeds/<name>) are seeds as they are.
// A C++ source of the tests gives each of its string literals (adjacent
// literals joined, escapes decoded, raw strings as written).
// --derive makes files of another format from the whole files given:
//   hands           each hand a hand-history text holds, alone, and its
//                   opening alone (the lines before the hole cards and the
//                   hero's cards): small inputs, quick to run and to vary
//                   (the whole text stays a seed too);
//   imported-hands  each hand a hand-history text holds, as its hand file;
//   saved-sessions  each recording of service frames played into a match
//                   (replay.h), as the saved-session file of that match;
//   records         each recording also as one record per frame, the frames
//                   written across lines (the recording stays a seed too).
// --choices (or --api-ops: the names of the REST operations) leads every seed
// with a choice byte, for targets that read their first byte as one: a file
// whose name starts with a choice's name and "." or "-" gets that choice's
// byte, any other seed is written once per choice.
// --signed-images adds the signed and unsigned images of the installer
// signature tests. --dict writes a libFuzzer dictionary: JSON's own words and
// every key and short string value (a name or kind) of the JSON seeds.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/api_op.h"
#include "game/saved_session.h"
#include "handhistory/imported_hand.h"
#include "handhistory/parser.h"
#include "replay.h"
#include "support/signed_pe.h"
#include "util/json.h"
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

namespace {

std::vector<std::string> split_commas(std::string_view list) {
  std::vector<std::string> out;
  for (size_t from = 0; from <= list.size();) {
    const size_t comma = std::min(list.find(',', from), list.size());
    if (comma > from) out.emplace_back(list.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

// The choice a file's name gives, if any.
std::optional<size_t> choice_of(const fs::path& file, const std::vector<std::string>& choices) {
  const std::string name = file.filename().string();
  for (size_t c = 0; c < choices.size(); ++c) {
    const std::string& ch = choices[c];
    if (name.size() > ch.size() && name.compare(0, ch.size(), ch) == 0 && (name[ch.size()] == '.' || name[ch.size()] == '-'))
      return c;
  }
  return std::nullopt;
}

std::vector<std::string> single_hands(const std::string& history) {
  std::vector<std::string> hands;
  std::vector<std::string> openings;
  bool opening = false;
  for (size_t from = 0; from < history.size();) {
    const size_t next = std::min(history.find('\n', from), history.size() - 1) + 1;
    const std::string_view line = std::string_view(history).substr(from, next - from);
    from = next;
    if (handhistory::is_hand_header(line)) {
      hands.emplace_back();
      openings.emplace_back();
      opening = true;
    }
    if (hands.empty()) continue;
    const std::string_view words = util::trim_white_space(line);
    if (words.starts_with("*** HOLE CARDS ***")) opening = false;
    hands.back() += line;
    if (opening || words.starts_with("Dealt to ")) openings.back() += line;
  }
  hands.insert(hands.end(), openings.begin(), openings.end());
  return hands;
}

std::vector<std::string> imported_hand_files(const std::string& history) {
  std::vector<std::string> out;
  auto parsed = handhistory::parse_hand_history(history);
  if (auto* read = std::get_if<handhistory::ReadHistory>(&parsed)) {
    for (handhistory::ImportedHand& hand : read->hands) {
      hand.saved_at = 1700000000;
      out.push_back(handhistory::imported_hand_json(hand));
    }
  }
  return out;
}

// One record per frame, each frame written with line breaks.
std::string as_records(const std::string& recording) {
  const fuzz::Recording rec = fuzz::split_recording(recording);
  std::string out;
  if (rec.drill_street) out += std::string(1, fuzz::kRecordSeparator) + "drill " + *rec.drill_street;
  for (std::string_view frame : rec.frames) {
    if (frame.empty()) continue;
    const util::JsonParsed parsed = util::parse_json(frame);
    out += fuzz::kRecordSeparator;
    out += parsed.ok() ? parsed.value.dump(2) : std::string(frame);
  }
  return out;
}

// Keys and short string values of a JSON value, as dictionary words.
void collect_words(const util::Json& v, std::set<std::string>& words) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      words.insert(util::Json(it.key()).dump());
      collect_words(it.value(), words);
    }
  } else if (v.is_array()) {
    for (const util::Json& e : v) collect_words(e, words);
  } else if (v.is_string()) {
    // Names and kinds rather than texts: short, without spaces.
    const std::string& text = v.get_ref<const std::string&>();
    if (text.size() <= 16 && text.find(' ') == std::string::npos) words.insert(v.dump());
  }
}

void collect_seed_words(std::string_view seed, std::set<std::string>& words) {
  if (const util::JsonParsed whole = util::parse_json(seed); whole.ok()) {
    collect_words(whole.value, words);
    return;
  }
  for (std::string_view frame : fuzz::split_recording(seed).frames)
    if (const util::JsonParsed one = util::parse_json(frame); one.ok()) collect_words(one.value, words);
}

void write_dict(const fs::path& file, const std::vector<std::string>& seeds) {
  std::set<std::string> words = {"{",     "}",    "[",      "]",      ":",          ",",          "\"",
                                 "true",  "false", "null",  "-0",     "0.5",        "1e308",      "18446744073709551616",
                                 "\\u0000", "\\\"", "\\\\", "\\ud83c\\udccf", "\\u2028"};
  for (const std::string& s : seeds) collect_seed_words(s, words);
  std::ofstream out(file, std::ios::binary);
  for (const std::string& w : words) {
    out << '"';
    for (unsigned char c : w) {
      if (c == '"' || c == '\\') {
        out << '\\' << c;
      } else if (c < 0x20 || c >= 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out << hex;
      } else {
        out << c;
      }
    }
    out << "\"\n";
  }
}

[[noreturn]] void usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s OUT_DIR [--derive hands|imported-hands|saved-sessions|records] [--choices A,B,...|--api-ops]\n"
               "       [--signed-images] [--dict FILE] FILE...\n",
               self);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage(argv[0]);
  const fs::path out = argv[1];
  fs::create_directories(out);
  std::string derive;
  std::vector<std::string> choices;
  std::optional<fs::path> dict;
  // Each seed with the choice its file names (none: every choice).
  std::vector<std::pair<std::string, std::optional<size_t>>> seeds;
  std::vector<fs::path> files;
  bool signed_images = false;
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--derive" && a + 1 < argc) {
      derive = argv[++a];
      if (derive != "hands" && derive != "imported-hands" && derive != "saved-sessions" && derive != "records")
        usage(argv[0]);
    } else if (arg == "--choices" && a + 1 < argc) {
      choices = split_commas(argv[++a]);
    } else if (arg == "--api-ops") {
      for (int op = 0; op < api::kApiOpCount; ++op) choices.emplace_back(api::api_op_name(static_cast<api::ApiOp>(op)));
    } else if (arg == "--dict" && a + 1 < argc) {
      dict = argv[++a];
    } else if (arg == "--signed-images") {
      signed_images = true;
    } else if (arg.starts_with("--")) {
      usage(argv[0]);
    } else {
      files.emplace_back(arg);
    }
  }

  if (signed_images) {
    const fs::path work = out / "signing";
    fs::create_directories(work);
    if (signed_pe::on_path("openssl") && signed_pe::on_path("osslsigncode") &&
        !signed_pe::make_signed_images(work, "Velmor Test Publisher", work / "log")) {
      std::fprintf(stderr, "signing the seed images failed, see %s\n", (work / "log").c_str());
    }
    for (const auto& entry : fs::directory_iterator(work))
      if (entry.path().extension() == ".exe") seeds.emplace_back(read_all(entry.path()), std::nullopt);
    fs::remove_all(work);
  }
  if (derive == "saved-sessions") {
    // Replaying a match saves it into the settings folder: a private one.
    const fs::path settings = out / "settings";
    fs::create_directories(settings);
    ::setenv("VELMOR_CONFIG_DIR", settings.c_str(), 1);
  }
  for (const fs::path& file : files) {
    const std::string text = read_all(file);
    if (file.extension() == ".cpp" || file.extension() == ".h") {
      for (std::string& lit : LiteralReader(text).all())
        if (lit.size() >= 2) seeds.emplace_back(std::move(lit), std::nullopt);
      continue;
    }
    const std::optional<size_t> choice = choice_of(file, choices);
    if (derive == "imported-hands") {
      for (std::string& hand : imported_hand_files(text)) seeds.emplace_back(std::move(hand), choice);
    } else if (derive == "saved-sessions") {
      seeds.emplace_back(game::write_saved_session(fuzz::replay_recording(fuzz::split_recording(text))), choice);
    } else {
      if (derive == "records") seeds.emplace_back(as_records(text), choice);
      if (derive == "hands")
        for (std::string& hand : single_hands(text)) seeds.emplace_back(std::move(hand), choice);
      seeds.emplace_back(text, choice);
    }
  }
  if (derive == "saved-sessions") fs::remove_all(out / "settings");

  std::vector<std::string> plain;
  for (const auto& [bytes, choice] : seeds) {
    plain.push_back(bytes);
    if (choices.empty()) {
      write_seed(out, bytes);
    } else if (choice) {
      write_seed(out, std::string(1, static_cast<char>(*choice)) + bytes);
    } else {
      for (size_t c = 0; c < choices.size(); ++c) write_seed(out, std::string(1, static_cast<char>(c)) + bytes);
    }
  }
  if (dict) write_dict(*dict, plain);
  return 0;
}
