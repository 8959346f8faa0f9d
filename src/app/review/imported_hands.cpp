#include "app/review/imported_hands.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/cards.h"
#include "app/review/saved_sessions.h"
#include "config/config.h"
#include "handhistory/parser.h"
#include "solve/range.h"
#include "util/file.h"
#include "util/text.h"

namespace app::review {

namespace fs = std::filesystem;

std::optional<fs::path> hands_dir_for(const fs::path& config_file) {
  const fs::path parent = config_file.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent / "hands";
}

std::optional<fs::path> hands_dir() { return hands_dir_for(config::config_path()); }

std::vector<bool> save_imported_hands_into(const std::optional<fs::path>& dir, const std::vector<ImportedHand>& hands) {
  if (!dir) return std::vector<bool>(hands.size(), false);
  return handhistory::save_imported_hands_in(*dir, hands);
}

std::vector<bool> save_imported_hands(const std::vector<ImportedHand>& hands) {
  return save_imported_hands_into(hands_dir(), hands);
}

std::vector<ImportedHand> load_imported_hands(const std::vector<fs::path>& paths) {
  std::vector<ImportedHand> out;
  for (const fs::path& p : paths) {
    auto bytes = util::read_file(p);
    if (!bytes) continue;
    if (auto h = handhistory::parse_imported_hand_file(std::move(*bytes))) out.push_back(std::move(*h));
  }
  return out;
}

std::vector<ImportedHand> load_hands_folder(const std::optional<fs::path>& dir) {
  if (!dir) return {};
  auto listing = open_listing(*dir);
  if (!listing) return {};
  std::vector<fs::path> paths = list_hand_json_paths(*listing);
  std::sort(paths.begin(), paths.end());
  std::reverse(paths.begin(), paths.end());
  return load_imported_hands(paths);
}

void ensure_imported_hands_loaded(ImportedHandsState& st, const std::optional<fs::path>& dir) {
  if (st.loaded) return;
  st.hands = load_hands_folder(dir);
  st.loaded = true;
}

std::vector<ImportToast> import_pasted_hands(ImportedHandsState& st, uint64_t now_unix,
                                             const std::optional<fs::path>& dir) {
  auto parsed = handhistory::parse_hand_history(st.paste_text);
  if (auto* msg = std::get_if<std::string>(&parsed)) {
    st.import_message = std::move(*msg);
    return {};
  }
  auto hands = std::get<std::vector<ImportedHand>>(std::move(parsed));
  for (ImportedHand& h : hands) h.saved_at = now_unix;
  const std::vector<bool> stored = save_imported_hands_into(dir, hands);
  const size_t stored_count = static_cast<size_t>(std::count(stored.begin(), stored.end(), true));
  std::vector<ImportToast> toasts;
  if (stored_count < hands.size())
    toasts.push_back({util::fill("{} 手未能保存到本地,未加入列表", hands.size() - stored_count), toast_colour::kError});
  // A hand without its file would be gone at the next start: list only stored ones.
  if (stored_count == 0) return toasts;
  // The selection follows the hand it points at.
  std::optional<std::string> selected_id;
  if (st.selected && *st.selected < st.hands.size()) selected_id = st.hands[*st.selected].hand_id;
  for (size_t i = 0; i < hands.size(); ++i) {
    const ImportedHand& h = hands[i];
    if (!stored[i]) continue;
    const bool known = std::any_of(st.hands.begin(), st.hands.end(),
                                   [&](const ImportedHand& o) { return o.hand_id == h.hand_id; });
    if (!known) st.hands.insert(st.hands.begin(), h);
  }
  if (selected_id) {
    for (size_t i = 0; i < st.hands.size(); ++i)
      if (st.hands[i].hand_id == *selected_id) {
        st.selected = i;
        break;
      }
  }
  st.river_equity.reset();
  if (stored_count == hands.size()) st.paste_text.clear();
  st.import_message.reset();
  toasts.insert(toasts.begin(), {util::fill("已导入 {} 手真实手牌 √(不计入段位)", stored_count), toast_colour::kSuccess});
  return toasts;
}

void click_imported_row(ImportedHandsState& st, size_t i) {
  if (st.selected == i)
    st.selected.reset();
  else
    st.selected = i;
  st.replay_street = 0;
}

double imported_net_bb(const ImportedHand& h) {
  if (!(h.bb > 0)) return 0;
  return std::round(h.hero_net / h.bb * 10.0) / 10.0;
}

size_t imported_table_size(const ImportedHand& h) {
  std::vector<uint32_t> numbers;
  numbers.reserve(h.seats.size());
  for (const handhistory::ImportSeat& s : h.seats) numbers.push_back(s.no);
  std::sort(numbers.begin(), numbers.end());
  return static_cast<size_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
}

std::string imported_row_title(const ImportedHand& h) {
  return util::fill("#{} · ${}/${} · {}人桌", h.hand_id, util::format_fixed(h.bb * 0.5, 2), util::format_fixed(h.bb, 2),
                    imported_table_size(h));
}

std::string imported_row_subtitle(const ImportedHand& h) {
  return util::fill("{} {}{} · {}", h.hero, card_label(h.hole[0]), card_label(h.hole[1]),
                    h.showdown.empty() ? "未摊牌" : "已摊牌");
}

std::string imported_net_text(double net_bb) {
  std::string t = util::format_fixed(net_bb, 1);
  if (t.starts_with("-")) {
    // "-0.0" reads as no loss.
    if (t == "-0.0") t = "0.0";
    else return t + "bb";
  }
  return "+" + t + "bb";
}

size_t imported_shown_street(const ImportedHand& h, size_t replay_street) {
  if (h.streets.empty()) return 0;
  return std::min(replay_street, h.streets.size() - 1);
}

std::optional<double> river_equity_for(ImportedHandsState& st, const ImportedHand& h) {
  if (h.board.size() != 5) return std::nullopt;  // more than five suppresses the line too
  if (st.river_equity && st.river_equity->first == h) return st.river_equity->second;
  std::vector<proto::CardCode> all(h.board.begin(), h.board.end());
  all.push_back(h.hole[0]);
  all.push_back(h.hole[1]);
  if (std::any_of(all.begin(), all.end(), [](proto::CardCode c) { return c >= 52; })) return std::nullopt;
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (all.size() != 7) return std::nullopt;
  auto range = solve::lookup_preset_range("premium");
  if (!range) return std::nullopt;
  const double e = solve::compute_equity_vs_range(h.hole, h.board, *range);
  st.river_equity = std::make_pair(h, e);
  return e;
}

std::string river_equity_text(double e) {
  return util::fill("river 决策点:你的 equity vs premium 范围 = {}%", util::format_fixed(e * 100.0, 1));
}

Rgba river_equity_colour(double e) {
  if (e >= 0.55) return palette::kGreen;
  if (e >= 0.45) return palette::kAmber;
  return palette::kRed;
}

}  // namespace app::review
