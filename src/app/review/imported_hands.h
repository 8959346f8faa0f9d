#pragma once
// The imported real hands: the page state, the hands folder, loading, the
// import of pasted text and the texts of the list and the replay.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/colour.h"
#include "handhistory/imported_hand.h"
#include "handhistory/parser.h"
#include "util/channel.h"

namespace app {
struct AppState;
}

namespace app::review {

using handhistory::ImportedHand;

// What one import did: parsed, compared with the folder, stored, pruned.
struct HandImportOutcome {
  std::optional<std::string> message;  // the parser's, when no hand could be read
  size_t pasted = 0;                   // distinct hand ids read
  size_t kept = 0;                     // of those, the ones among the 50 the folder keeps
  std::vector<ImportedHand> added;     // kept and stored now, oldest first
  size_t already = 0;                  // kept, and a file held the id already
  size_t failed = 0;                   // kept and new, but the file could not be written
  size_t removed = 0;                  // hands listed before, not pasted, whose files went to keep 50
  std::vector<handhistory::FailedHand> unread;  // hands the parser could not read, in text order
  // The hand ids the folder's files hold after the import; none when unknown.
  std::optional<std::set<std::string>> stored_ids;
};

// An import on its own thread; the text it reads, to empty the box only if it
// still holds that text.
struct RunningImport {
  util::Receiver<HandImportOutcome> rx;
  std::shared_ptr<const std::string> text;
};

// What the last import that read hands did; the page shows it until the next import.
struct ImportReport {
  size_t imported = 0;
  size_t already_listed = 0;
  size_t unread = 0;
  size_t not_kept = 0;  // read, but not among the 50 the folder keeps
  size_t removed = 0;   // listed before the import, removed to keep 50
  std::optional<handhistory::FailedHand> first_unread;
  bool operator==(const ImportReport&) const = default;
};

struct ImportedHandsState {
  bool loaded = false;
  std::vector<ImportedHand> hands;  // newest first, one per hand id, each with its file
  std::optional<size_t> selected;
  size_t replay_street = 0;
  // The equity last computed for the replay's river line, with its hand.
  std::optional<std::pair<ImportedHand, double>> river_equity;
  std::string paste_text;
  std::optional<std::string> import_message;
  std::optional<ImportReport> last_import;
  std::optional<RunningImport> importing;
};

// "hands" beside the settings file; none when that path has no parent folder.
std::optional<std::filesystem::path> hands_dir_for(const std::filesystem::path& config_file);
std::optional<std::filesystem::path> hands_dir();
// Per hand, what became of it (nothing is written without a folder; `stored`
// as for handhistory::save_imported_hands_in).
handhistory::SavedHands save_imported_hands_into(const std::optional<std::filesystem::path>& dir,
                                                 const std::vector<ImportedHand>& hands,
                                                 const std::vector<std::optional<std::string>>& stored = {});
handhistory::SavedHands save_imported_hands(const std::vector<ImportedHand>& hands);

// In path order; files that cannot be read or parsed are left out.
std::vector<ImportedHand> load_imported_hands(const std::vector<std::filesystem::path>& paths);
// The folder's "json" files that hold a hand, newest name first, with their
// names; none when the folder cannot be listed.
std::optional<std::vector<std::pair<std::string, ImportedHand>>> read_hand_files(
    const std::optional<std::filesystem::path>& dir);
// The folder's hands, newest name first; a hand id is listed from its newest file only.
std::vector<ImportedHand> load_hands_folder(const std::optional<std::filesystem::path>& dir);
// Reads the folder once per run, after tidying it (temporary files of an
// interrupted import removed, the hand files pruned to the newest 50).
void ensure_imported_hands_loaded(ImportedHandsState& st, const std::optional<std::filesystem::path>& dir);

struct ImportToast {
  std::string text;
  Rgba colour;
  bool operator==(const ImportToast&) const = default;
};

// The whole import of a pasted text, touching nothing but the folder: parse,
// keep the later record of an id, and of the hands the folder's 50 keep store
// those whose id no file of the folder holds yet (`now_unix` stamps them).
// The hands kept are the newest: an import's hands are newer than every
// earlier import's, and among themselves ordered by the time their header
// gives (hands without one first, in text order; then by time, a tie in text
// order).
HandImportOutcome run_hand_import(const std::string& text, uint64_t now_unix,
                                  const std::optional<std::filesystem::path>& dir);
// Applies an outcome to the list: hands whose files the prune removed leave
// it, the added ones go in front (the newest first), and the
// report replaces the last one. A parser failure sets the message, clears
// the report and keeps the text. Toasts: green for the hands
// added, amber when only some of the pasted hands were kept or every kept one
// was stored already, red for hands whose file could not be written (the text
// then stays for another try). `imported_text` is what was imported: the box empties only if it still
// holds it.
std::vector<ImportToast> apply_hand_import(ImportedHandsState& st, HandImportOutcome outcome,
                                           const std::string& imported_text);
// Both, at once, with the paste text.
std::vector<ImportToast> import_pasted_hands(ImportedHandsState& st, uint64_t now_unix,
                                             const std::optional<std::filesystem::path>& dir);

// The import on a thread of its own ("hand-import"), so that writing files
// never stalls the window. Refused (false) while one runs.
bool start_hand_import(ImportedHandsState& st, uint64_t now_unix, std::optional<std::filesystem::path> dir);
// Its outcome applied once it has come; nothing while it runs.
std::optional<std::vector<ImportToast>> take_hand_import(ImportedHandsState& st);
// The frame step: the finished import's toasts.
void take_finished_hand_import(AppState& app);
// For tests: the next `n` starts fail as if no thread could be made.
void fail_next_hand_import_starts(int n);

// A paste for the GUI measurements: the file named by VELMOR_TEST_PASTE_FILE,
// read (never run) into the paste box when the panel first loads.
void take_test_paste(ImportedHandsState& st);

// The report's line: "已导入 50 手 · 已在列表中 0 手 · 解析失败 1 手 · 未保留 40 手(本地只保存最近 50 手);首个失败 #2002:…",
// without the part on hands not kept when all were, and without the part
// after ";" when every hand read. Amber when a hand failed or was not kept,
// else grey.
std::string import_report_text(const ImportReport& r);
Rgba import_report_colour(const ImportReport& r);

// A click on row i: the selected row closes, another opens on its first street.
void click_imported_row(ImportedHandsState& st, size_t i);

// The list row's texts.
double imported_net_bb(const ImportedHand& h);
// Players at the table: distinct seat numbers (the summary names seats again).
size_t imported_table_size(const ImportedHand& h);
std::string imported_row_title(const ImportedHand& h);
std::string imported_row_subtitle(const ImportedHand& h);
std::string imported_net_text(double net_bb);
// The street shown: the chosen one held within the hand's streets (0 when none).
size_t imported_shown_street(const ImportedHand& h, size_t replay_street);

// The river line's equity for a hand whose last street is shown: the stored
// one when it belongs to this hand, else computed against the "premium"
// preset and stored. None when the board is not full or the cards are not
// seven distinct real cards.
std::optional<double> river_equity_for(ImportedHandsState& st, const ImportedHand& h);
std::string river_equity_text(double e);
Rgba river_equity_colour(double e);

}  // namespace app::review
