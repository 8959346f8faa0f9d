/*
 * Reads the teaching chart from JSON text into an Asset and answers what a cell shows for a hand.
 * The text passes through parse_with_records and then read_asset, whose helpers throw Invalid at
 * the first mismatch; parse_chart_asset turns that into an empty result and a message. Lookups go
 * from spot to table to hand and read 0 when a step is absent, and the tier rules turn those
 * frequencies into an action and a bar. The overloads without an asset parse the built-in text on
 * first use.
 */
#include "app/charts/chart_data.h"

#include <cstdlib>
#include <mutex>

#include "app/charts/builtin_chart_text.h"
#include "app/charts/strict_json.h"
#include "util/log.h"

namespace app::charts {

namespace {

using util::Json;

// Carries the error text from the readers below up to parse_chart_asset, which catches it, so
// callers outside do not see it.
struct Invalid {
  std::string what;
};

const Json& member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) throw Invalid{std::string("missing field `") + key + "`"};
  return *it;
}

const Json& object(const Json& v, const char* what) {
  if (!v.is_object()) throw Invalid{std::string("`") + what + "` is not an object"};
  return v;
}

std::string text(const Json& v, const char* what) {
  if (!v.is_string()) throw Invalid{std::string("`") + what + "` is not a string"};
  return v.get<std::string>();
}

FreqTable freq_table(const Json& v, const char* what) {
  FreqTable out;
  for (const auto& [hand, f] : object(v, what).items()) {
    if (!f.is_number()) throw Invalid{"frequency of `" + hand + "` is not a number"};
    out[hand] = f.get<float>();
  }
  return out;
}

TextMap<std::string> text_table(const Json& v, const char* what) {
  TextMap<std::string> out;
  for (const auto& [k, s] : object(v, what).items()) out[k] = text(s, what);
  return out;
}

// Every field is required except defense_notes, which stays an empty table when absent. One bad
// entry rejects the whole data set, as the throw leaves no partly filled asset behind.
Asset read_asset(const Json& root) {
  object(root, "root");
  Asset a;
  for (const auto& [pos, chart] : object(member(root, "rfi"), "rfi").items()) a.rfi[pos] = freq_table(chart, "rfi");
  for (const auto& [key, d] : object(member(root, "defense"), "defense").items()) {
    object(d, "defense");
    a.defense[key] = DefenseChart{freq_table(member(d, "threebet"), "threebet"), freq_table(member(d, "call"), "call")};
  }
  const Json& r = object(member(root, "rationales"), "rationales");
  for (const auto& [id, info] : object(member(r, "classes"), "classes").items()) {
    object(info, "classes");
    a.rationales.classes[id] = ClassInfo{text(member(info, "label"), "label"), text(member(info, "why"), "why")};
  }
  a.rationales.hand_class = text_table(member(r, "hand_class"), "hand_class");
  a.rationales.spot_notes = text_table(member(r, "spot_notes"), "spot_notes");
  if (auto it = r.find("defense_notes"); it != r.end()) a.rationales.defense_notes = text_table(*it, "defense_notes");
  const Json& t = object(member(r, "takeaway"), "takeaway");
  a.rationales.takeaway = Takeaway{text(member(t, "rfi"), "rfi"), text(member(t, "defense"), "defense")};
  return a;
}

// Paths of the objects that read_asset reads by fixed field names, the empty path being the root.
// Tables keyed by hand or position are not listed. Keep it in step with read_asset.
const std::vector<KeyPath>& asset_records() {
  static const std::vector<KeyPath> kRecords = {
      {}, {"defense", "*"}, {"rationales"}, {"rationales", "classes", "*"}, {"rationales", "takeaway"}};
  return kRecords;
}

// 0.5 is a fold cell in Simple, which wants 0.6 for a full bar, and an open bar of 0.5 in the
// other tiers.
CellAction rfi_rule(float f, ChartTier tier) {
  if (tier == ChartTier::Simple) return f >= 0.6f ? CellAction{ChartAction::Open, 1.0f} : CellAction{};
  return f > 0.0f ? CellAction{ChartAction::Open, f} : CellAction{};
}

// Simple tests the 3bet first, at 0.8, then the call at 0.7, and shows a full bar. The other tiers
// show the larger share, a tie going to the 3bet: 0.5 and 0.5 gives a 3bet bar of 0.5, while
// Simple folds it.
CellAction defense_rule(float m, float t, ChartTier tier) {
  if (tier == ChartTier::Simple) {
    if (m >= 0.8f) return {ChartAction::ThreeBet, 1.0f};
    if (t >= 0.7f) return {ChartAction::Call, 1.0f};
    return {};
  }
  if (m > 0.0f && t <= m) return {ChartAction::ThreeBet, m};
  if (t > 0.0f) return {ChartAction::Call, t};
  return {};
}

std::pair<float, float> defense_freqs(const Asset& asset, std::string_view matchup, std::string_view hand) {
  auto it = asset.defense.find(matchup);
  if (it == asset.defense.end()) return {0.0f, 0.0f};
  return {freq_of(it->second.threebet, hand), freq_of(it->second.call, hand)};
}

float rfi_freq(const Asset& asset, std::string_view position, std::string_view hand) {
  auto it = asset.rfi.find(position);
  return it == asset.rfi.end() ? 0.0f : freq_of(it->second, hand);
}

}  // namespace

std::optional<Asset> parse_chart_asset(std::string_view text, std::string* error) {
  StrictParse p = parse_with_records(text, asset_records());
  if (!p.ok()) {
    if (error) *error = p.error;
    return std::nullopt;
  }
  try {
    return read_asset(p.value);
  } catch (const Invalid& e) {
    if (error) *error = e.what;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return std::nullopt;
}

const Asset& builtin_chart_asset() {
  static std::once_flag once;
  static std::optional<Asset> asset;
  // call_once lets threads ask at the same time while one parses. A failed parse aborts inside, so
  // the dereference at the end always finds a value.
  std::call_once(once, [] {
    std::string err;
    asset = parse_chart_asset(kBuiltinChartText, &err);
    if (!asset) {
      // The text ships with the program: failing here means it and the
      // record definitions disagree.
      util::log_line("内嵌范围表资产解析失败(资产生成器与结构体需同步): " + err);
      std::abort();
    }
  });
  return *asset;
}

float freq_of(const FreqTable& table, std::string_view hand) {
  auto it = table.find(hand);
  return it == table.end() ? 0.0f : it->second;
}

CellAction rfi_cell_action(const Asset& asset, std::string_view position, std::string_view hand, ChartTier tier) {
  return rfi_rule(rfi_freq(asset, position, hand), tier);
}

CellAction defense_cell_action(const Asset& asset, std::string_view matchup, std::string_view hand, ChartTier tier) {
  auto [m, t] = defense_freqs(asset, matchup, hand);
  return defense_rule(m, t, tier);
}

std::pair<float, float> rfi_cell_bars(const Asset& asset, std::string_view position, std::string_view hand) {
  return {rfi_freq(asset, position, hand), 0.0f};
}

std::pair<float, float> defense_cell_bars(const Asset& asset, std::string_view matchup, std::string_view hand) {
  return defense_freqs(asset, matchup, hand);
}

CellAction rfi_cell_action(std::string_view position, std::string_view hand, ChartTier tier) {
  return rfi_cell_action(builtin_chart_asset(), position, hand, tier);
}
CellAction defense_cell_action(std::string_view matchup, std::string_view hand, ChartTier tier) {
  return defense_cell_action(builtin_chart_asset(), matchup, hand, tier);
}
std::pair<float, float> rfi_cell_bars(std::string_view position, std::string_view hand) {
  return rfi_cell_bars(builtin_chart_asset(), position, hand);
}
std::pair<float, float> defense_cell_bars(std::string_view matchup, std::string_view hand) {
  return defense_cell_bars(builtin_chart_asset(), matchup, hand);
}

// Goes by the form of the text alone: two characters are a pair, a final s is suited, and the
// rest, the empty text included, counts as offsuit.
int class_combos(std::string_view hand) {
  if (hand.size() == 2) return 6;
  return !hand.empty() && hand.back() == 's' ? 4 : 12;
}

double open_rate_percent(const FreqTable& chart) {
  double sum = 0.0;
  // Weights each hand by its combinations: AA at 1 and AKs at 0.5 give 6 + 2 = 8, and 8 of 1,326
  // is about 0.6 percent.
  for (const auto& [hand, f] : chart) sum += class_combos(hand) * static_cast<double>(f);
  return 100.0 * sum / 1326.0;
}

}  // namespace app::charts
