#pragma once
// The client's picture of the practice table, driven by the service's game
// events, with the session's decision log and hand records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/card.h"
#include "proto/game_event.h"
#include "proto/legal_set.h"

namespace game {

using proto::CardCode;

inline constexpr uint64_t kStartingStack = 2000;
inline constexpr uint32_t kMatchHandLimit = 20;

enum class DecisionKind : uint8_t { Fold = 0, Check = 1, Call = 2, BetOrRaise = 3 };

// An action of the player as the decision log compares it: a bet and a raise
// are one kind (the service names them by what was bet before), a call with
// nothing to call is a check, and `to` is the target street total of a bet or
// raise (0 for the other kinds).
struct DecisionAct {
  DecisionKind kind = DecisionKind::Fold;
  uint64_t to = 0;
  bool operator==(const DecisionAct&) const = default;
};

// The player's newest record while no action of the player has been applied
// since it was written, with the action it holds. Kept in memory only: the
// saved-session file knows nothing of it.
struct UnappliedDecision {
  size_t index = 0;  // in `decisions`
  DecisionAct act;
  bool operator==(const UnappliedDecision&) const = default;
};

struct SeatState {
  std::string name;  // "你" for the player
  std::string act;   // last act text of this hand
  std::string pos;   // position label; empty until the first hand
  uint64_t stack = kStartingStack;
  uint64_t bet = 0;       // this street
  uint64_t invested = 0;  // this hand
  std::array<std::optional<CardCode>, 2> hole{};
  bool is_user = false;
  bool folded = false;
  bool all_in = false;
  bool shown = false;
  bool winner = false;
  bool operator==(const SeatState&) const = default;
};

// The kind of the service's act behind a line of the action log, as the
// service named it; a blind post has none, and so has every line of a hand
// saved before kinds were kept. An all-in call is a call.
enum class ActKind : uint8_t { None = 0, Fold, Check, Call, Bet, Raise };

// One line of a street's action log.
struct ActEntry {
  std::string actor;  // "你·BTN" or "老周·SB"
  std::string text;   // "跟注 20"
  bool is_user = false;
  ActKind kind = ActKind::None;
  bool operator==(const ActEntry&) const = default;
};

struct StreetLog {
  std::string name;             // "翻前", "翻牌", "转牌", "河牌"
  std::vector<CardCode> cards;  // the board when last updated
  std::vector<ActEntry> acts;
  bool operator==(const StreetLog&) const = default;
};

struct DecisionRec {
  uint32_t hand_no = 0;
  uint64_t street = 0;  // 0 preflop .. 3 river
  std::string street_name;
  std::string pos;
  std::string act_text;
  std::string hole_str;
  std::string board_str;
  uint64_t to_call = 0;
  std::optional<char32_t> verdict;  // none while waiting; 'g', 'y', 'r' or 'n' (files may hold any one character)
  std::optional<double> ev;     // EV loss in big blinds
  bool is_auto = false;         // "auto" in files: the service's own action (its clock's, or one taken in place of the player's)
  std::optional<float> confidence;
  // Made, for an action of the service's clock or its grade, on a hand and
  // street the table had not shown: its position and hole cards are taken once
  // the table has dealt that hand's cards to the player, its board once the
  // table has dealt its street. Kept in memory only.
  bool awaiting_table = false;
  bool operator==(const DecisionRec&) const = default;
};

// A decision the service did not grade (too little confidence): it is listed,
// but adds no EV loss to any figure and is never a costliest decision.
inline bool is_ungraded(const DecisionRec& d) { return d.verdict == U'n'; }

struct HandRec {
  uint32_t hand_no = 0;
  std::string pos;
  std::vector<CardCode> hole;
  std::vector<StreetLog> streets;
  double pot_bb = 0.0;
  std::optional<double> result_bb;
  std::optional<DecisionRec> worst;
  char32_t verdict = U'g';
  double ev = 0.0;
  // The player's net result in whole chips, exact, so that session figures
  // are rounded once; none in hands saved before it was kept.
  std::optional<int64_t> result_chips;
  bool operator==(const HandRec&) const = default;
};

struct WinnerRow {
  std::string name;   // "你" for the player
  std::string cards;  // known hole cards as text, "" when none
  std::string note;
  bool winner = false;
  uint64_t amount = 0;
  bool operator==(const WinnerRow&) const = default;
};

struct HandResult {
  std::optional<DecisionRec> worst;
  char32_t verdict = U'g';  // the hand's, as its `HandRec` holds it
  std::vector<CardCode> board;
  std::vector<WinnerRow> rows;
  double result_bb = 0.0;
  uint32_t hand_no = 0;
  bool session_over = false;
  bool busted = false;
  bool showdown = false;
  bool operator==(const HandResult&) const = default;
};

struct TableModel {
  std::optional<proto::LegalSet> legal;
  std::optional<HandResult> hand_result;
  std::vector<SeatState> seats;
  std::vector<CardCode> board;
  std::vector<StreetLog> street_logs;
  std::vector<DecisionRec> decisions;
  std::vector<HandRec> hands;
  std::string match_id;
  std::string status;
  uint8_t button = 0;
  uint32_t seat_count = 0;
  uint64_t pot_total = 0;  // collected from finished streets only
  uint8_t street = 0;      // 0 preflop .. 3 river
  uint64_t current_bet = 0;
  uint32_t hand_no = 0;
  uint32_t hand_limit = kMatchHandLimit;
  int32_t to_act = -1;
  bool ended = false;
  std::optional<UnappliedDecision> unapplied_decision;
  // "timeout_fired" came for the player's turn at the table and its grade has
  // not: the next grade is the automatic action's and gets a record of its
  // own. This relies on the service grading the automatic action right after
  // "timeout_fired", before it grades anything else. Cleared when a session
  // starts, at a reconnection (the grade is lost with the connection) and when
  // the player's decision is logged.
  bool timeout_grade_due = false;
  // "timeout_fired" came for the player's turn at the table and the action of
  // the player's seat it announces has not: that action is the clock's,
  // whatever the player clicked. Kept across a drop (the resume's replay
  // brings the action); cleared when the action arrives, when a session
  // starts and when the player's decision is logged.
  bool clock_action_due = false;
  // Grades of the clock's actions that came before the action they grade,
  // each by the hand and street it names (none when it named neither): the
  // grade made the action's record, and the action, when it arrives, makes
  // no other.
  std::vector<std::optional<std::pair<uint32_t, uint8_t>>> clock_grades_ahead;
};

std::vector<SeatState> make_default_seats(uint32_t count);
// Seat count, default seats, hand limit 20, button on floor(0.7 * n) mod n.
void reset_table(TableModel& t, uint8_t seat_count);
// A hand has started and has not ended yet.
bool hand_in_progress(const TableModel& t);
// Applies one event. An action yields (local pot, service pot_after).
std::optional<std::pair<uint64_t, uint64_t>> apply_game_event(TableModel& t, const proto::GameEvent& ev);
std::vector<WinnerRow> build_winner_rows(const std::vector<proto::SeatAmount>& awards,
                                         const std::vector<SeatState>& seats);
// A grade that landed after its hand's record was built: the record's (and
// the shown result's) costliest decision, verdict and EV are taken again.
void refresh_hand_record(TableModel& t, uint32_t hand_no);
// Street index of a street name of the service: "preflop" 0, "flop" 1,
// "turn" 2, "river" and "showdown" 3; anything else none.
std::optional<uint8_t> street_index_of(std::string_view name);

// Pieces other code shares.
// Position labels at a hand's start, before the blinds are posted: the seats
// with chips (those dealt in) are named as a table of their number, by their
// distance from the button counted over them alone; a seat without chips gets
// none. A button on a seat without chips passes to the next seat with chips.
void assign_position_labels(TableModel& t);
// The "[pot]" line, without its line break.
std::string format_pot_trace(const TableModel& t, uint8_t seat, const proto::TableAction& action,
                             const std::string& act_text, uint64_t pot_after, uint64_t local_pot);
// [("SB", 10), ("BB", 20)] over all seats, with the chosen amount.
std::string format_seat_amounts(const TableModel& t, bool invested);
// Chips to big blinds, one decimal: round(x * 0.5) / 10.
double chips_to_bb(double chips);

}  // namespace game
