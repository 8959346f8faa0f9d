/*
 * Turns the solver page's settings and range into scenario JSON and back, and works out the names
 * and folder of the files that hold it. On the way out, range_to_pct makes whole percentages and
 * serialise_scenario builds the text; on the way in, parse_scenario runs read_spec and
 * read_nodelock over the parsed JSON. These readers throw ReadError, which parse_scenario turns
 * into error text. Writer and readers share no table of keys, so a key renamed on one side must be
 * renamed on the other. Callers deal with the contents of files; the code here only lists the
 * folder.
 */
#include "app/solver/scenario_files.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "config/config.h"
#include "util/json.h"
#include "util/text.h"
#include "util/unicode.h"

namespace app::solver {

namespace fs = std::filesystem;

// These spellings go into saved files, so a changed one makes files already written fail in
// read_spec as an unknown street.
std::string_view street_scope_key(StreetScope s) {
  switch (s) {
    case StreetScope::River: return "river";
    case StreetScope::TurnRiver: return "turn_river";
    case StreetScope::FlopTurnRiver: return "flop_turn_river";
  }
  // Reached only by a value outside the three cases. With no default label, a compiler can warn
  // when a new enumerator lacks its key.
  return "river";
}

// The match is exact and case-sensitive: "River" gives none.
std::optional<StreetScope> street_scope_from_key(std::string_view key) {
  if (key == "river") return StreetScope::River;
  if (key == "turn_river") return StreetScope::TurnRiver;
  if (key == "flop_turn_river") return StreetScope::FlopTurnRiver;
  return std::nullopt;
}

// The limit counts code points, not bytes, so no character is cut in half; 24 common Chinese
// characters make 72 bytes. Different names can share a stem: "a b" and "a/b" both become "ab".
std::string scenario_file_stem(std::string_view name) {
  constexpr std::u32string_view kDropped = U"\\/:*?<>|\"";
  std::string out;
  size_t kept = 0;
  size_t i = 0;
  while (i < name.size() && kept < 24) {
    const size_t start = i;
    const char32_t c = util::decode_utf8(name, i);
    if (i == start) ++i;  // never stall on a broken byte
    // A dropped character leaves `kept` alone, so it does not use up one of the 24 places.
    if (util::is_unicode_white_space(c) || kDropped.find(c) != std::u32string_view::npos) continue;
    util::append_utf8(out, c);
    ++kept;
  }
  // "." and ".." would name the folder itself or its parent once joined.
  if (std::all_of(out.begin(), out.end(), [](char ch) { return ch == '.'; })) return {};
  return out;
}

// A bare file name has no parent path and gives none, rather than a folder relative to the working
// directory.
std::optional<fs::path> solver_scenario_dir(const fs::path& config_file) {
  if (!config_file.has_parent_path()) return std::nullopt;
  return config_file.parent_path() / "solver";
}

std::optional<fs::path> solver_scenario_dir() { return solver_scenario_dir(config::config_path()); }

// The error_code overload makes a missing or unreadable folder an empty list instead of an
// exception.
std::vector<SavedScenarioEntry> list_saved_scenarios(const std::optional<fs::path>& dir) {
  std::vector<SavedScenarioEntry> out;
  if (!dir) return out;
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) return out;
  // A failing increment ends the walk; the entries found until then are still sorted and returned.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    // The comparison is case-sensitive, so "a.JSON" is left out. A file named just ".json" is too,
    // because the standard library counts that as a stem without extension.
    if (p.extension() != ".json") continue;
    const std::string stem = p.stem().string();
    if (stem.empty() || !util::is_valid_utf8(stem)) continue;
    out.push_back({stem, p});
  }
  // Directory iteration has no specified order. Stems compare byte by byte, so "Z" comes before
  // "a"; the path settles ties.
  std::sort(out.begin(), out.end(), [](const SavedScenarioEntry& a, const SavedScenarioEntry& b) {
    if (a.stem != b.stem) return a.stem < b.stem;
    return a.path.native() < b.path.native();
  });
  return out;
}

std::vector<std::uint8_t> range_to_pct(const RangeWeights& range) {
  std::vector<std::uint8_t> out;
  out.reserve(range.size());
  for (double w : range) {
    const double pct = std::round(w * 100.0);
    // A weight of 0.125 gives 12.5 and is stored as 13; 3.0 gives 300 and is stored as 255. NaN is
    // replaced by 0 before the cast. The rounding cannot be undone: 0.333 comes back from a file
    // as 33.
    out.push_back(util::saturate_cast<std::uint8_t>(std::isnan(pct) ? 0.0 : pct));
  }
  return out;
}

// Writes each key the readers below demand, plus the two they treat as optional. An exception
// while building or dumping comes back in `error`, with an empty text.
ScenarioText serialise_scenario(const SavedScenario& scenario) {
  const WorkbenchUiSpec& s = scenario.spec;
  try {
    util::OrderedJson spec = util::OrderedJson::object();
    spec["street"] = std::string(street_scope_key(s.street));
    spec["bet1"] = s.bet1;
    spec["bet2"] = s.bet2;
    spec["max_raises"] = s.max_raises;
    spec["buckets"] = s.buckets;
    spec["deals"] = s.deals;
    spec["iters"] = s.iters;
    spec["seed"] = s.seed;
    spec["algo_es"] = s.algo_es;
    if (s.nodelock) {
      util::OrderedJson lock = util::OrderedJson::object();
      lock["player"] = s.nodelock->player;
      util::OrderedJson rows = util::OrderedJson::array();
      // Rows keep the order of LockRow, which read_nodelock relies on when it fills the three
      // places by index.
      for (const LockRow& r : s.nodelock->rows) rows.push_back(util::OrderedJson::array({r[0], r[1], r[2]}));
      lock["rows"] = std::move(rows);
      spec["nodelock"] = std::move(lock);
    } else {
      // read_spec takes null and a missing key alike as "no lock".
      spec["nodelock"] = nullptr;
    }
    spec["stack"] = s.stack;
    util::OrderedJson root = util::OrderedJson::object();
    root["spec"] = std::move(spec);
    util::OrderedJson pct = util::OrderedJson::array();
    // Stored as unsigned numbers, the only kind parse_scenario accepts in this list.
    for (std::uint8_t v : scenario.range_pct) pct.push_back(static_cast<unsigned>(v));
    root["range_pct"] = std::move(pct);
    return {root.dump(2), std::nullopt};
  } catch (const std::exception& e) {
    return {{}, std::string(e.what())};
  }
}

namespace {

// Carries the finished message. It does not derive from std::exception, so parse_scenario needs a
// catch of its own for it.
struct ReadError {
  std::string text;
};

// `obj` must already be known to be an object. The reference returned points into it and lasts no
// longer than the parsed document.
const util::Json& need(const util::Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) throw ReadError{util::fill("missing field `{}`", key)};
  return *it;
}

// Integers pass as well, so a bet written as 1 reads as 1.0.
double read_number(const util::Json& v, const char* key) {
  if (!v.is_number()) throw ReadError{util::fill("invalid type for `{}`: expected a number", key)};
  return v.get<double>();
}

// A number of the wrong sort, such as -1 or 2.0, is called an invalid value; anything that is not
// a number is called an invalid type.
std::uint64_t read_count(const util::Json& v, const char* key) {
  if (!v.is_number_unsigned()) {
    if (v.is_number_integer() || v.is_number_float())
      throw ReadError{util::fill("invalid value for `{}`: expected a non-negative integer", key)};
    throw ReadError{util::fill("invalid type for `{}`: expected a non-negative integer", key)};
  }
  return v.get<std::uint64_t>();
}

void need_object(const util::Json& v, const char* what) {
  if (!v.is_object()) throw ReadError{util::fill("invalid type for `{}`: expected an object", what)};
}

// Checks types and shape only: any number of rows passes, even none, and it is not compared with
// the bucket count.
UiNodelock read_nodelock(const util::Json& v) {
  need_object(v, "nodelock");
  UiNodelock lock;
  lock.player = read_count(need(v, "player"), "player");
  const util::Json& rows = need(v, "rows");
  if (!rows.is_array()) throw ReadError{"invalid type for `rows`: expected an array"};
  for (const util::Json& row : rows) {
    if (!row.is_array() || row.size() != 3) throw ReadError{"invalid value in `rows`: expected three numbers"};
    lock.rows.push_back({read_number(row[0], "rows"), read_number(row[1], "rows"), read_number(row[2], "rows")});
  }
  return lock;
}

// Reading stops at the first problem, so the order of these lines decides which one the user is
// told about.
WorkbenchUiSpec read_spec(const util::Json& v) {
  need_object(v, "spec");
  WorkbenchUiSpec s;
  const util::Json& street = need(v, "street");
  if (!street.is_string()) throw ReadError{"invalid type for `street`: expected a string"};
  auto scope = street_scope_from_key(street.get<std::string>());
  if (!scope) throw ReadError{util::fill("unknown street `{}`", street.get<std::string>())};
  s.street = *scope;
  s.bet1 = read_number(need(v, "bet1"), "bet1");
  s.bet2 = read_number(need(v, "bet2"), "bet2");
  s.max_raises = read_count(need(v, "max_raises"), "max_raises");
  s.buckets = read_count(need(v, "buckets"), "buckets");
  s.deals = read_count(need(v, "deals"), "deals");
  s.iters = read_count(need(v, "iters"), "iters");
  s.seed = read_count(need(v, "seed"), "seed");
  const util::Json& algo = need(v, "algo_es");
  if (!algo.is_boolean()) throw ReadError{"invalid type for `algo_es`: expected a boolean"};
  s.algo_es = algo.get<bool>();
  if (auto it = v.find("nodelock"); it != v.end() && !it->is_null()) s.nodelock = read_nodelock(*it);
  // A missing `stack` keeps the value a new WorkbenchUiSpec starts with. Unlike `nodelock`, a null
  // here is an error.
  if (auto it = v.find("stack"); it != v.end()) s.stack = read_number(*it, "stack");
  return s;
}

}  // namespace

// The length of range_pct is not checked, so a caller must not count on 169 entries.
ScenarioParse parse_scenario(std::string_view text) {
  util::JsonParsed parsed = util::parse_json(text, util::DupKeys::Error);
  if (!parsed.ok()) {
    const util::JsonError& e = *parsed.error;
    if (e.line == 0) return {std::nullopt, e.message};
    return {std::nullopt, util::fill("{} at line {} column {}", e.message, e.line, e.column)};
  }
  try {
    const util::Json& root = parsed.value;
    need_object(root, "scenario");
    SavedScenario out;
    out.spec = read_spec(need(root, "spec"));
    const util::Json& pct = need(root, "range_pct");
    if (!pct.is_array()) throw ReadError{"invalid type for `range_pct`: expected an array"};
    for (const util::Json& v : pct) {
      // The type is tested before the value is fetched, and the limit before the narrowing cast,
      // which would turn 256 into 0. The limit is 255, not 100, to match what range_to_pct can
      // produce.
      if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255)
        throw ReadError{"invalid value in `range_pct`: expected an integer from 0 to 255"};
      out.range_pct.push_back(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
    }
    return {std::move(out), {}};
  } catch (const ReadError& e) {
    return {std::nullopt, e.text};
  } catch (const std::exception& e) {
    // What the JSON library itself throws also ends as error text rather than reaching the caller.
    return {std::nullopt, e.what()};
  }
}

}  // namespace app::solver
