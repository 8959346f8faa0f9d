/*
 * Loads external chart configurations from a folder of JSON files and answers the shares of one
 * hand in a spot. The folder is found first, index.json lists the configurations, and an entry's
 * id names the file load_matrix_config reads. Both parsers run parse_with_records and then copy
 * the fields out, throwing Invalid on a mismatch; a failed parse comes back as none, with no
 * message. Each load searches for the folder again, so nothing is kept between calls.
 */
#include "app/charts/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "app/charts/strict_json.h"
#include "util/file.h"
#include "util/unicode.h"

namespace app::charts {

namespace fs = std::filesystem;

namespace {

using util::Json;

// Holds no text because the parsers catch it and return none.
struct Invalid {};

const Json& obj(const Json& v) {
  if (!v.is_object()) throw Invalid{};
  return v;
}

const Json& required(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) throw Invalid{};
  return *it;
}

const Json* optional_member(const Json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

std::string text(const Json& v) {
  if (!v.is_string()) throw Invalid{};
  return v.get<std::string>();
}

// Absent reads as empty, but a null or any other value that is not a string rejects the file. The
// nullable readers below accept null as absent too.
std::string optional_text(const Json& o, const char* key) {
  const Json* v = optional_member(o, key);
  return v ? text(*v) : std::string();
}

std::optional<double> nullable_number(const Json& o, const char* key) {
  const Json* v = optional_member(o, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) throw Invalid{};
  return v->get<double>();
}

std::optional<std::string> nullable_text(const Json& o, const char* key) {
  const Json* v = optional_member(o, key);
  if (!v || v->is_null()) return std::nullopt;
  return text(*v);
}

// Takes whole numbers held as signed or unsigned; a negative or fractional one rejects the file.
uint64_t unsigned_number(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  throw Invalid{};
}

// The error_code form reports failures without throwing, so a path that cannot be checked counts
// as missing.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !ec;
}

// Follows the Linux link to the running program; where it cannot be read, the folder search goes
// on without the candidates beside the program.
std::optional<fs::path> executable_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

std::optional<MatrixIndex> parse_matrix_index(std::string_view text_in) {
  StrictParse p = parse_with_records(text_in, {{}, {"configs", "[]"}});
  if (!p.ok()) return std::nullopt;
  try {
    const Json& root = obj(p.value);
    MatrixIndex idx;
    // An index without configs is valid and empty, but one malformed entry discards the whole
    // list.
    if (const Json* configs = optional_member(root, "configs")) {
      if (!configs->is_array()) throw Invalid{};
      for (const Json& e : *configs) {
        obj(e);
        MatrixIndexEntry entry;
        entry.id = text(required(e, "id"));
        entry.label = text(required(e, "label"));
        entry.family = optional_text(e, "family");
        if (const Json* s = optional_member(e, "spots")) entry.spots = unsigned_number(*s);
        idx.configs.push_back(std::move(entry));
      }
    }
    return idx;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<MatrixConfig> parse_matrix_config(std::string_view text_in) {
  StrictParse p = parse_with_records(text_in, {{}, {"meta"}, {"spots", "*"}});
  if (!p.ok()) return std::nullopt;
  try {
    const Json& root = obj(p.value);
    MatrixConfig cfg;
    if (const Json* meta = optional_member(root, "meta")) {
      obj(*meta);
      cfg.meta.label = optional_text(*meta, "label");
      cfg.meta.calibre = optional_text(*meta, "calibre");
      cfg.meta.size_note = optional_text(*meta, "size_note");
    }
    // spots and each spot's hands are required; meta and the other fields may be absent.
    for (const auto& [key, s] : obj(required(root, "spots")).items()) {
      obj(s);
      MatrixSpot spot;
      for (const auto& [hand, values] : obj(required(s, "hands")).items()) {
        HandValues hv;
        for (const auto& [name, v] : obj(values).items()) {
          if (!v.is_number()) throw Invalid{};
          hv[name] = v.get<float>();
        }
        spot.hands[hand] = std::move(hv);
      }
      spot.precision = optional_text(s, "precision");
      spot.open_pct = nullable_number(s, "open_pct");
      spot.continue_pct = nullable_number(s, "continue_pct");
      spot.note = nullable_text(s, "note");
      cfg.spots[key] = std::move(spot);
    }
    return cfg;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<fs::path> first_dir_with_chart_index(const std::vector<fs::path>& candidates) {
  // Order decides: the first folder that holds index.json wins, even if a later one does too.
  for (const fs::path& dir : candidates) {
    if (entry_exists(dir / "index.json")) return dir;
  }
  return std::nullopt;
}

std::optional<fs::path> find_chart_configs_dir() {
  // The environment variable comes ahead of the fixed places, but a folder without index.json is
  // passed over and the search goes on.
  if (const char* env = std::getenv("VELMOR_CHART_CONFIGS"); env && util::is_valid_utf8(env)) {
    const fs::path dir(env);
    if (entry_exists(dir / "index.json")) return dir;
  }
  std::vector<fs::path> candidates;
  if (auto e = executable_dir()) {
    candidates.push_back(*e / "data/chart-configs");
    candidates.push_back(*e / "../../../kelst/data/chart-configs");
    candidates.push_back(*e / "../../kelst/data/chart-configs");
  }
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ec) {
    candidates.push_back(cwd / "kelst/data/chart-configs");
    candidates.push_back(cwd / "../kelst/data/chart-configs");
  }
  return first_dir_with_chart_index(candidates);
}

std::optional<MatrixIndex> load_matrix_index() {
  const auto dir = find_chart_configs_dir();
  if (!dir) return std::nullopt;
  const auto bytes = util::read_file(*dir / "index.json");
  if (!bytes) return std::nullopt;
  return parse_matrix_index(*bytes);
}

// The id becomes a file name with .json added, so separators, colons and NUL are refused anywhere
// in it, while a dot inside a longer name passes.
bool is_safe_config_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (char c : id) {
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  }
  return true;
}

std::optional<MatrixConfig> load_matrix_config_from(const fs::path& dir, const MatrixIndexEntry& entry) {
  // The index is outside input: an id with a folder part would read a file
  // elsewhere.
  if (!is_safe_config_id(entry.id)) return std::nullopt;
  const auto bytes = util::read_file(dir / (entry.id + ".json"));
  if (!bytes) return std::nullopt;
  return parse_matrix_config(*bytes);
}

std::optional<MatrixConfig> load_matrix_config(const MatrixIndexEntry& entry) {
  const auto dir = find_chart_configs_dir();
  if (!dir) return std::nullopt;
  return load_matrix_config_from(*dir, entry);
}

HandShares hand_shares(const MatrixSpot& spot, std::string_view hand) {
  HandShares s;
  auto it = spot.hands.find(hand);
  // No entry and an entry without values both leave the hand out of range.
  if (it == spot.hands.end() || it->second.empty()) return s;
  const auto value = [&](std::string_view name) {
    auto v = it->second.find(name);
    return v == it->second.end() ? 0.0f : v->second;
  };
  s.in_range = value("in_range") > 0.5f;
  s.allin = value("allin");
  // All-in counts as part of raise: raise 0.5, allin 0.1 and call 0.3 give a raise of 0.6 and a
  // fold of about 0.1.
  s.raise = value("raise") + s.allin;
  s.call = value("call");
  s.fold = std::max(0.0f, 1.0f - s.raise - s.call);
  return s;
}

std::string precision_badge(std::string_view precision) {
  if (precision == "base") return "提取原值(面板校验≤1.3pp)";
  if (precision == "approx") return "提取近似";
  if (precision == "derived") return "GTO结构推导";
  if (precision == "transplanted") return "结构移植·置信低";
  if (precision == "derived_anchored") return "锚定教学口径";
  // Also the text for an empty precision, which is what a spot without the field carries.
  return "推导口径";
}

}  // namespace app::charts
