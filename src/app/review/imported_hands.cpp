#include "app/review/imported_hands.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <system_error>
#include <thread>

#include "app/app_state.h"
#include "app/cards.h"
#include "app/review/saved_sessions.h"
#include "config/config.h"
#include "handhistory/parser.h"
#include "solve/range.h"
#include "util/file.h"
#include "util/log.h"
#include "util/text.h"

namespace app::review {

namespace fs = std::filesystem;

namespace {
// A failed import that read nothing: the text stays for another try.
constexpr std::string_view kImportFailedText = "导入未完成,请重试";

// Hands listed before an import that it removed to keep 50.
std::string removed_text(size_t removed) { return util::fill("移除了更早导入的 {} 手", removed); }
}  // namespace

std::optional<fs::path> hands_dir_for(const fs::path& config_file) {
  const fs::path parent = config_file.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent / "hands";
}

std::optional<fs::path> hands_dir() { return hands_dir_for(config::config_path()); }

handhistory::SavedHands save_imported_hands_into(const std::optional<fs::path>& dir,
                                                 const std::vector<ImportedHand>& hands,
                                                 const std::vector<std::optional<std::string>>& stored) {
  if (!dir) {
    handhistory::SavedHands none;
    none.written.assign(hands.size(), false);
    none.kept.assign(hands.size(), true);
    return none;
  }
  return handhistory::save_imported_hands_in(*dir, hands, stored);
}

handhistory::SavedHands save_imported_hands(const std::vector<ImportedHand>& hands) {
  return save_imported_hands_into(hands_dir(), hands);
}

namespace {

std::optional<ImportedHand> read_hand_file(const fs::path& p) {
  auto bytes = util::read_file(p);
  if (!bytes) return std::nullopt;
  return handhistory::parse_imported_hand_file(std::move(*bytes));
}

}  // namespace

std::vector<ImportedHand> load_imported_hands(const std::vector<fs::path>& paths) {
  std::vector<ImportedHand> out;
  for (const fs::path& p : paths)
    if (auto h = read_hand_file(p)) out.push_back(std::move(*h));
  return out;
}

std::optional<std::vector<std::pair<std::string, ImportedHand>>> read_hand_files(const std::optional<fs::path>& dir) {
  if (!dir) return std::nullopt;
  auto listing = open_listing(*dir);
  if (!listing) return std::nullopt;
  std::vector<fs::path> paths = list_hand_json_paths(*listing);
  std::sort(paths.begin(), paths.end());
  std::reverse(paths.begin(), paths.end());
  std::vector<std::pair<std::string, ImportedHand>> out;
  for (const fs::path& p : paths)
    if (auto h = read_hand_file(p)) out.emplace_back(p.filename().string(), std::move(*h));
  return out;
}

std::vector<ImportedHand> load_hands_folder(const std::optional<fs::path>& dir) {
  std::vector<ImportedHand> out;
  std::set<std::string> listed;
  auto files = read_hand_files(dir);
  if (!files) return out;
  for (auto& [name, hand] : *files)
    if (listed.insert(hand.hand_id).second) out.push_back(std::move(hand));
  return out;
}

void ensure_imported_hands_loaded(ImportedHandsState& st, const std::optional<fs::path>& dir) {
  if (st.loaded) return;
  // An import ended mid-way leaves temporary files and more than 50 hands;
  // no import runs yet (its button is on the loaded panel).
  if (dir && !st.importing) handhistory::tidy_hands_folder(*dir);
  st.hands = load_hands_folder(dir);
  st.loaded = true;
}

namespace {

// A hand read, with when it was played.
struct PastedHand {
  ImportedHand hand;
  std::optional<uint64_t> played_at;
};

// Each hand id once, its later record at its place; then oldest first: the
// hands whose header gives no time in text order, then the others by their
// time (hands of one time in text order).
std::vector<PastedHand> oldest_first(handhistory::ReadHistory read) {
  std::set<std::string> seen;
  std::vector<PastedHand> out;
  for (size_t i = read.hands.size(); i-- > 0;)
    if (seen.insert(read.hands[i].hand_id).second)
      out.push_back(PastedHand{std::move(read.hands[i]), i < read.played_at.size() ? read.played_at[i] : std::nullopt});
  std::reverse(out.begin(), out.end());
  std::stable_sort(out.begin(), out.end(), [](const PastedHand& a, const PastedHand& b) {
    return std::make_pair(a.played_at.has_value(), a.played_at.value_or(0)) <
           std::make_pair(b.played_at.has_value(), b.played_at.value_or(0));
  });
  return out;
}

}  // namespace

HandImportOutcome run_hand_import(const std::string& text, uint64_t now_unix, const std::optional<fs::path>& dir) {
  HandImportOutcome out;
  auto parsed = handhistory::parse_hand_history(text);
  if (auto* msg = std::get_if<std::string>(&parsed)) {
    out.message = std::move(*msg);
    return out;
  }
  auto& read = std::get<handhistory::ReadHistory>(parsed);
  out.unread = std::move(read.failed);
  std::vector<ImportedHand> hands;
  for (PastedHand& p : oldest_first(std::move(read))) hands.push_back(std::move(p.hand));

  // "Already stored": a file of the folder holds the id (its newest file,
  // the one listed). A folder that cannot be listed holds none, and what it
  // keeps stays unknown.
  auto files = read_hand_files(dir);
  std::map<std::string, std::string> id_of_file;
  std::map<std::string, std::string> file_of_id;
  if (files)
    for (auto& [name, hand] : *files) {
      file_of_id.emplace(hand.hand_id, name);
      id_of_file.emplace(name, std::move(hand.hand_id));
    }
  // The import's own hands stay ahead of every earlier import's files, and
  // a hand stored before stays in its file, under its name: a paste given
  // twice keeps the same hands, and one whose hands are all held changes no
  // file.
  if (dir) now_unix = handhistory::next_import_time(*dir, now_unix);
  std::vector<std::optional<std::string>> stored(hands.size());
  std::set<std::string> pasted_ids;
  for (size_t i = 0; i < hands.size(); ++i) {
    if (auto it = file_of_id.find(hands[i].hand_id); it != file_of_id.end()) stored[i] = it->second;
    hands[i].saved_at = now_unix;
    pasted_ids.insert(hands[i].hand_id);
  }
  out.pasted = hands.size();
  const handhistory::SavedHands saved = save_imported_hands_into(dir, hands, stored);
  if (files) {
    std::set<std::string> before;
    for (const auto& [name, id] : id_of_file) before.insert(id);
    for (const std::string& name : saved.deleted) id_of_file.erase(name);
    std::set<std::string> ids;
    for (const auto& [name, id] : id_of_file) ids.insert(id);
    for (size_t i = 0; i < hands.size(); ++i)
      if (saved.written[i]) ids.insert(hands[i].hand_id);
    // Listed before, not pasted now, and gone to keep 50.
    for (const std::string& id : before) out.removed += !ids.count(id) && !pasted_ids.count(id);
    out.stored_ids = std::move(ids);
  }
  for (size_t i = 0; i < hands.size(); ++i) {
    if (saved.written[i]) {
      ++out.kept;
      out.added.push_back(std::move(hands[i]));
    } else if (stored[i] && out.stored_ids && out.stored_ids->count(hands[i].hand_id)) {
      ++out.kept;
      ++out.already;
    } else if (saved.kept[i]) {
      ++out.kept;  // to be stored, but its file could not be written
      ++out.failed;
    }
  }
  return out;
}

std::vector<ImportToast> apply_hand_import(ImportedHandsState& st, HandImportOutcome outcome,
                                           const std::string& imported_text) {
  if (outcome.message) {
    st.import_message = std::move(*outcome.message);
    st.last_import.reset();
    return {};
  }
  // The selection follows the hand it points at.
  std::optional<std::string> selected_id;
  if (st.selected && *st.selected < st.hands.size()) selected_id = st.hands[*st.selected].hand_id;
  // A hand is listed while a file holds it, and once.
  std::set<std::string> added_ids;
  for (const ImportedHand& h : outcome.added) added_ids.insert(h.hand_id);
  std::erase_if(st.hands, [&](const ImportedHand& h) {
    return added_ids.count(h.hand_id) || (outcome.stored_ids && !outcome.stored_ids->count(h.hand_id));
  });
  for (ImportedHand& h : outcome.added) st.hands.insert(st.hands.begin(), std::move(h));
  st.selected.reset();
  if (selected_id) {
    for (size_t i = 0; i < st.hands.size(); ++i)
      if (st.hands[i].hand_id == *selected_id) {
        st.selected = i;
        break;
      }
  }
  st.river_equity.reset();
  st.import_message.reset();
  ImportReport report{added_ids.size(), outcome.already, outcome.unread.size(), outcome.pasted - outcome.kept,
                      outcome.removed, std::nullopt};
  if (!outcome.unread.empty()) report.first_unread = std::move(outcome.unread.front());
  st.last_import = std::move(report);
  if (outcome.failed == 0 && st.paste_text == imported_text) st.paste_text.clear();

  const size_t added = added_ids.size();
  std::vector<ImportToast> toasts;
  if (added > 0) toasts.push_back({util::fill("已导入 {} 手真实手牌 √(不计入段位)", added), toast_colour::kSuccess});
  if (outcome.pasted > outcome.kept || outcome.removed > 0) {
    std::string what;
    if (outcome.pasted > outcome.kept) what = util::fill("粘贴的 {} 手中保留了最近的 {} 手", outcome.pasted, outcome.kept);
    if (outcome.removed > 0) what += (what.empty() ? "" : ",") + removed_text(outcome.removed);
    toasts.push_back({util::fill("本地只保存最近 {} 手:{}", handhistory::kMaxHandFiles, what), toast_colour::kWarning});
  }
  if (outcome.failed > 0)
    toasts.push_back({util::fill("{} 手未能保存到本地,未加入列表", outcome.failed), toast_colour::kError});
  if (added == 0 && outcome.failed == 0 && outcome.kept > 0)
    toasts.push_back({"这些手牌已在列表中,未重复导入", toast_colour::kWarning});
  return toasts;
}

std::vector<ImportToast> import_pasted_hands(ImportedHandsState& st, uint64_t now_unix, const std::optional<fs::path>& dir) {
  const std::string text = st.paste_text;
  return apply_hand_import(st, run_hand_import(text, now_unix, dir), text);
}

namespace {

int g_failing_import_starts = 0;

// The thread's one outcome, whatever happens.
void run_import_thread(std::shared_ptr<const std::string> text, uint64_t now_unix, std::optional<fs::path> dir,
                       util::Sender<HandImportOutcome> tx) noexcept {
  pthread_setname_np(pthread_self(), "hand-import");
  try {
    tx.send(run_hand_import(*text, now_unix, dir));
  } catch (...) {
    try {
      HandImportOutcome failed;
      failed.message = std::string(kImportFailedText);
      tx.send(std::move(failed));
    } catch (...) {
    }
  }
}

}  // namespace

void fail_next_hand_import_starts(int n) { g_failing_import_starts = n; }

bool start_hand_import(ImportedHandsState& st, uint64_t now_unix, std::optional<fs::path> dir) {
  if (st.importing) return false;
  auto text = std::make_shared<const std::string>(st.paste_text);
  auto [tx, rx] = util::make_channel<HandImportOutcome>();
  // A thread that cannot start still reports, like a failed import.
  const util::Sender<HandImportOutcome> report = tx;
  try {
    if (g_failing_import_starts > 0) {
      --g_failing_import_starts;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    std::thread(run_import_thread, text, now_unix, std::move(dir), std::move(tx)).detach();
  } catch (const std::exception&) {
    HandImportOutcome failed;
    failed.message = std::string(kImportFailedText);
    report.send(std::move(failed));
  }
  st.importing = RunningImport{std::move(rx), std::move(text)};
  return true;
}

std::optional<std::vector<ImportToast>> take_hand_import(ImportedHandsState& st) {
  if (!st.importing) return std::nullopt;
  std::optional<HandImportOutcome> got = st.importing->rx.try_recv();
  if (!got) {
    if (!st.importing->rx.disconnected()) return std::nullopt;
    // Gone without a word: never left "importing" with no thread behind it.
    got = HandImportOutcome{};
    got->message = std::string(kImportFailedText);
  }
  const std::shared_ptr<const std::string> text = st.importing->text;
  st.importing.reset();
  return apply_hand_import(st, std::move(*got), *text);
}

void take_finished_hand_import(AppState& app) {
  auto toasts = take_hand_import(app.imported);
  if (!toasts) return;
  for (ImportToast& t : *toasts) push_toast(app, std::move(t.text), t.colour);
  if (app.imported.last_import) util::log_line("[import] " + import_report_text(*app.imported.last_import));
  app.ctx->request_repaint();
}

void take_test_paste(ImportedHandsState& st) {
  const char* path = std::getenv("VELMOR_TEST_PASTE_FILE");
  if (!path || !*path) return;
  // Read as text, as if pasted; capped like a paste that fits in memory.
  constexpr uintmax_t kMaxBytes = 64u << 20;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxBytes) return;
  if (auto bytes = util::read_file(path)) st.paste_text = std::move(*bytes);
}

std::string import_report_text(const ImportReport& r) {
  std::string t = util::fill("已导入 {} 手 · 已在列表中 {} 手 · 解析失败 {} 手", r.imported, r.already_listed, r.unread);
  if (r.not_kept > 0) t += util::fill(" · 未保留 {} 手", r.not_kept);
  if (r.removed > 0) t += " · " + removed_text(r.removed);
  if (r.not_kept > 0 || r.removed > 0) t += util::fill("(本地只保存最近 {} 手)", handhistory::kMaxHandFiles);
  if (r.first_unread) t += util::fill(";首个失败 #{}:{}", r.first_unread->hand_id, r.first_unread->message);
  return t;
}

Rgba import_report_colour(const ImportReport& r) {
  return r.unread > 0 || r.not_kept > 0 || r.removed > 0 ? palette::kAmber : palette::kMuted;
}

void click_imported_row(ImportedHandsState& st, size_t i) {
  if (st.selected == i)
    st.selected.reset();
  else
    st.selected = i;
  st.replay_street = 0;
}

namespace {

// A value that is a whole number of hundredths a double holds exactly, as that number.
std::optional<int64_t> whole_hundredths(double v) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  const double c = std::round(v * 100.0);
  if (!(std::abs(c) < kExact) || c / 100.0 != v) return std::nullopt;
  return static_cast<int64_t>(c);
}

}  // namespace

double imported_net_bb(const ImportedHand& h) {
  if (!(h.bb > 0)) return 0;
  // Results and blinds to the cent divide exactly, so a half tenth rounds
  // away from zero as written, not as a binary quotient lands beside it.
  const auto net = whole_hundredths(h.hero_net);
  const auto bb = whole_hundredths(h.bb);
  if (net && bb && *bb > 0) {
    const int64_t num = *net * 10;  // |net| < 2^53: no overflow
    int64_t tenths = num / *bb;
    const int64_t rest = num % *bb;
    if (2 * (rest < 0 ? -rest : rest) >= *bb) tenths += num < 0 ? -1 : 1;
    return static_cast<double>(tenths) / 10.0;
  }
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
  return util::fill("#{} · ${}/${} · {}人桌", h.hand_id, util::format_fixed(h.sb.value_or(h.bb * 0.5), 2),
                    util::format_fixed(h.bb, 2),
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
