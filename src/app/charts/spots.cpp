/*
 * Turns spot keys into sorted lists and display names for the charts page. For an external
 * configuration, build_matrix_spot_labels keeps the keys of one family, cuts what follows the
 * prefix into parts, ranks the parts with position_order and names each spot through
 * format_matrix_spot_name. Matchups of the built-in chart are sorted as plain text instead, and
 * the page stores an index into that sorted list, so format_spot_name must be given the list in
 * the same order.
 */
#include "app/charts/spots.h"

#include <algorithm>

#include "app/charts/page_state.h"
#include "util/text.h"

namespace app::charts {

// LJ and MP1 share rank 2, so the text of the code decides between them when spots are sorted. An
// unknown code gets 99 and lands after the known positions.
uint8_t position_order(std::string_view code) {
  static constexpr std::pair<std::string_view, uint8_t> kOrder[] = {
      {"UTG", 0}, {"MP", 1}, {"LJ", 2}, {"MP1", 2}, {"MP2", 3}, {"MP3", 4},
      {"HJ", 5},  {"CO", 6}, {"BTN", 7}, {"SB", 8}, {"BB", 9},  {"STR", 10}};
  for (const auto& [c, o] : kOrder) {
    if (c == code) return o;
  }
  return 99;
}

std::vector<std::string> list_defense_matchups(const Asset& asset) {
  std::vector<std::string> out;
  out.reserve(asset.defense.size());
  for (const auto& kv : asset.defense) out.push_back(kv.first);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> list_defense_matchups() { return list_defense_matchups(builtin_chart_asset()); }

std::string format_spot_name(const ChartPageState& page, const std::vector<std::string>& matchups) {
  if (page.mode == 1) return page.matchup < matchups.size() ? matchups[page.matchup] : std::string();
  // A position past the end reads as the last entry, SB, whereas a matchup past its list gives an
  // empty name.
  return kRfiPositions[std::min<size_t>(page.position, kRfiPositions.size() - 1)];
}

std::vector<std::string> spot_key_parts(std::string_view rest) {
  std::vector<std::string> parts;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty() && cur != "vs") parts.push_back(cur);
    cur.clear();
  };
  for (char c : rest) {
    if (c == '-' || c == '+' || c == ':') {
      flush();
    } else {
      cur.push_back(c);
    }
  }
  // The last piece has no separator behind it, so it needs its own flush. "BB-vs-UTG" gives BB and
  // UTG.
  flush();
  return parts;
}

// A name needs both a known family and the right number of parts: "BB-vs-UTG" in vs_open becomes
// "BB 防 UTG 开池". Anything else shows the rest of the key unchanged.
std::string format_matrix_spot_name(std::string_view family, std::string_view rest) {
  const auto p = spot_key_parts(rest);
  if (family == "rfi" && p.size() == 1) return util::fill("{} 开池", p[0]);
  if (family == "vs_open" && p.size() == 2) return util::fill("{} 防 {} 开池", p[0], p[1]);
  if (family == "vs_3bet" && p.size() == 2) return util::fill("{} 被 {} 3bet", p[0], p[1]);
  if (family == "vs_4bet" && p.size() == 2) return util::fill("{}(3bet) 被 {} 4bet", p[0], p[1]);
  if (family == "open_call" && p.size() == 3) return util::fill("{}开+{}跟 · {} 行动", p[0], p[1], p[2]);
  if (family == "open_3bet" && p.size() == 3) return util::fill("{}开+{} 3bet · {} 行动", p[0], p[1], p[2]);
  return std::string(rest);
}

std::vector<SpotLabel> build_matrix_spot_labels(const MatrixConfig& config, std::string_view family) {
  // The colon is part of the prefix, so a family never picks up keys of another whose name merely
  // begins the same way.
  const std::string prefix = util::fill("{}:", family);
  struct Item {
    std::string key;
    std::vector<std::pair<uint8_t, std::string>> parts;
  };
  std::vector<Item> items;
  for (const auto& kv : config.spots) {
    if (kv.first.compare(0, prefix.size(), prefix) != 0) continue;
    Item it{kv.first, {}};
    for (std::string& part : spot_key_parts(std::string_view(kv.first).substr(prefix.size()))) {
      // The rank has to be taken before the move below, which gives up the part's text.
      const uint8_t order = position_order(part);
      it.parts.emplace_back(order, std::move(part));
    }
    items.push_back(std::move(it));
  }
  // Pairs compare by order then text; vectors lexicographically with the
  // shorter prefix first; equal parts fall back to the whole key.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // By seat, "BB-vs-UTG" (9, 0) comes before "BB-vs-CO" (9, 6), although plain text order would
    // put CO first.
    if (a.parts != b.parts) return a.parts < b.parts;
    return a.key < b.key;
  });
  std::vector<SpotLabel> out;
  out.reserve(items.size());
  for (const Item& it : items) {
    std::string rest = it.key.substr(prefix.size());
    std::string name = format_matrix_spot_name(family, rest);
    out.push_back({std::move(rest), std::move(name)});
  }
  return out;
}

std::string chart_calibre_label(uint32_t calibre, const std::optional<MatrixIndex>& index) {
  if (calibre == 0) return "教学口径 v1";
  // Calibre 0 has returned above, so the subtraction cannot wrap; calibre 1 reads configs[0].
  if (index && calibre - 1 < index->configs.size()) return index->configs[calibre - 1].label;
  return "—";
}

std::string calibre_entry_text(const MatrixIndexEntry& entry) {
  return entry.family == "S" ? "[带straddle] " + entry.label : entry.label;
}

std::string matchup_display(std::string_view key) {
  std::string out;
  size_t i = 0;
  while (i < key.size()) {
    // Near the end substr yields fewer than four characters, which simply fail to match and are
    // copied one by one.
    if (key.substr(i, 4) == "-vs-") {
      out += " vs ";
      i += 4;
    } else {
      out.push_back(key[i++]);
    }
  }
  return out;
}

}  // namespace app::charts
