#pragma once
// The imported real hands: the page state, the hands folder, loading, the
// import of pasted text and the texts of the list and the replay.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/colour.h"
#include "handhistory/imported_hand.h"

namespace app::review {

using handhistory::ImportedHand;

struct ImportedHandsState {
  bool loaded = false;
  std::vector<ImportedHand> hands;  // newest first
  std::optional<size_t> selected;
  size_t replay_street = 0;
  // The equity last computed for the replay's river line, with its hand.
  std::optional<std::pair<ImportedHand, double>> river_equity;
  std::string paste_text;
  std::optional<std::string> import_message;
};

// "hands" beside the settings file; none when that path has no parent folder.
std::optional<std::filesystem::path> hands_dir_for(const std::filesystem::path& config_file);
std::optional<std::filesystem::path> hands_dir();
// Per hand, whether its file was written (none is without a folder).
std::vector<bool> save_imported_hands_into(const std::optional<std::filesystem::path>& dir,
                                           const std::vector<ImportedHand>& hands);
std::vector<bool> save_imported_hands(const std::vector<ImportedHand>& hands);

// In path order; files that cannot be read or parsed are left out.
std::vector<ImportedHand> load_imported_hands(const std::vector<std::filesystem::path>& paths);
// The folder's "json" files, newest name first.
std::vector<ImportedHand> load_hands_folder(const std::optional<std::filesystem::path>& dir);
// Reads the folder once per run.
void ensure_imported_hands_loaded(ImportedHandsState& st, const std::optional<std::filesystem::path>& dir);

struct ImportToast {
  std::string text;
  Rgba colour;
  bool operator==(const ImportToast&) const = default;
};

// Parses the paste; on success saves the hands into `dir` and puts the new
// stored ones in front of the list: a green toast for the stored hands, a red
// one for hands whose file could not be written (they are not listed, and the
// text stays for another try). On a parser failure keeps the text, sets the
// message and returns no toast. `now_unix` stamps the records.
std::vector<ImportToast> import_pasted_hands(ImportedHandsState& st, uint64_t now_unix,
                                             const std::optional<std::filesystem::path>& dir);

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
