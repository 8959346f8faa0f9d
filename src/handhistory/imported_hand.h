#pragma once
// One imported real hand and its file: compact JSON, one file per hand in the
// hands folder, pruned to the newest 50 after each import. A file's name
// gives its import time, then the hand's place among that import's hands: the
// names' byte order is the hands' order, oldest first.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/card.h"

namespace handhistory {

using proto::CardCode;

struct ImportSeat {
  uint32_t no = 0;  // 0 when the line gave none
  std::string name;
  double chips = 0;
};

struct ImportStreet {
  std::string name;              // 翻前 / 翻牌 / 转牌 / 河牌
  std::vector<CardCode> cards;   // the board as it stood when the street began
  std::vector<std::pair<std::string, std::string>> acts;  // (player, act text)
};

struct ImportShowdown {
  std::string name;
  std::array<CardCode, 2> cards{};
  std::string description;
};

struct ImportCollected {
  std::string name;
  double amount = 0;
};

struct ImportedHand {
  std::string hand_id;
  double bb = 0;
  std::optional<double> sb;  // absent in files written before it was kept
  std::string table;
  std::vector<ImportSeat> seats;
  std::string hero;
  std::array<CardCode, 2> hole{};
  std::vector<CardCode> board;
  std::vector<ImportStreet> streets;
  std::vector<ImportShowdown> showdown;
  std::vector<ImportCollected> collected;
  double hero_net = 0;  // in the hand's own unit (chips or money), exact to the cent
  uint64_t saved_at = 0;

  bool operator==(const ImportedHand&) const = default;
};

inline bool operator==(const ImportSeat& a, const ImportSeat& b) {
  return a.no == b.no && a.name == b.name && a.chips == b.chips;
}
inline bool operator==(const ImportStreet& a, const ImportStreet& b) {
  return a.name == b.name && a.cards == b.cards && a.acts == b.acts;
}
inline bool operator==(const ImportShowdown& a, const ImportShowdown& b) {
  return a.name == b.name && a.cards == b.cards && a.description == b.description;
}
inline bool operator==(const ImportCollected& a, const ImportCollected& b) {
  return a.name == b.name && a.amount == b.amount;
}

inline constexpr size_t kMaxHandFiles = 50;

// Compact JSON; a non-finite float is written as null (and then does not read back).
std::string imported_hand_json(const ImportedHand& hand);
// Strict: one object, every key but "saved_at" required, typed values, no
// repeated key; unknown keys are skipped. None when anything is off.
std::optional<ImportedHand> parse_imported_hand_file(std::string bytes);

// Longest hand file name in bytes: with the writer's temporary suffix it stays
// within the 143 bytes of encrypted home folders (255 elsewhere).
inline constexpr size_t kMaxHandFileNameBytes = 128;

// The hand id less every character a Windows file name cannot hold.
std::string file_safe_hand_id(std::string_view hand_id);
// A hand's place among the `count` hands of its import (0 the oldest), in
// decimal, zero-padded to at least 6 digits and to as many as the place of
// the newest takes: the same width for every hand of an import.
std::string hand_order_text(size_t order, size_t count);
// "hand-{saved_at}-{order}-{safe id}.json". (Builds before wrote
// "hand-{saved_at}-{safe id}.json"; such files keep their names and are read.)
std::string hand_file_name(const ImportedHand& hand, size_t order, size_t count);
// "hand-{saved_at}-{order}-{safe id cut short}~{digest of the whole id}.json",
// at most kMaxHandFileNameBytes long: for an id whose plain name is too long
// or already holds another hand.
std::string hand_file_digest_name(const ImportedHand& hand, size_t order, size_t count);

// A name the writer's temporary files take: a hand file's name ("hand-",
// ".json", valid UTF-8), then ".tmp-" and the six letters or digits of
// util::write_file_atomic ("hand-100-1234.json.tmp-Ab3xZ9").
bool is_hand_temp_file_name(std::string_view name);

// What tidying the hands folder removed.
struct TidiedHands {
  std::vector<std::string> temp_files;  // left by writes that never finished
  std::vector<std::string> pruned;      // the oldest hand files beyond 50
};
// Removes the temporary files an interrupted import left (regular files
// only) and deletes the oldest hand files beyond 50, so that the folder holds
// what an import that ran to its end would have left. Every other name stays.
// Call it only while no import writes into the folder.
TidiedHands tidy_hands_folder(const std::filesystem::path& dir);

// What saving an import did.
struct SavedHands {
  std::vector<bool> written;  // per hand: its file was written
  std::vector<bool> kept;     // per hand: among the import's own 50 (only those are written)
  std::vector<std::string> deleted;  // the names removed to keep 50
};

// The import time for an import at `now`: later than every import time the
// names of the folder's hand files give (a second on when one came in the same second, or the
// clock was set back), so that every later import's names sort after an
// earlier one's.
uint64_t next_import_time(const std::filesystem::path& dir, uint64_t now);

// Writes into `dir` (created first, and rid of stray temporary files) the
// files of one import's hands, given oldest first and one record per hand
// id: its newest 50 stay, and the older ones are not written. A hand whose id
// a file holds already (`stored`: that file's name) is not written again and
// stays under that name. Then the room left of 50 goes to the greatest names
// of the folder's other "hand-*.json" files, and the rest of them are
// deleted: a large import writes no file only to delete it, and an import
// whose hands are all held changes no file. A file is never written over one
// that holds another hand id.
SavedHands save_imported_hands_in(const std::filesystem::path& dir, const std::vector<ImportedHand>& hands,
                                  const std::vector<std::optional<std::string>>& stored = {});

}  // namespace handhistory
