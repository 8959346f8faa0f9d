#pragma once
// A no-limit hold'em dealer: moving button, blinds, betting rounds with the
// minimum raise and the re-opening rule, all-ins, uncalled bets, side pots
// and showdown. It emits the service's game events as JSON payloads, and it
// never decides for a seat: every action comes from outside (the player, the
// opponents' policy, or a test).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

enum class ActKind { Fold, Check, Call, BetTo, RaiseTo };

struct Act {
  ActKind kind = ActKind::Fold;
  uint64_t to = 0;  // street total for BetTo and RaiseTo
  bool operator==(const Act&) const = default;
};

const char* act_name(ActKind k);
nlohmann::json act_json(const Act& a);
// Reads {"t": ..., "to": ...}; false when it does not fit.
bool read_act(const nlohmann::json& j, Act& out);
std::string act_text(const Act& a);  // "Fold", "RaiseTo(60)"

// What a seat may do on its turn.
struct Legal {
  bool can_fold = false;
  bool can_check = false;
  uint64_t call_amt = 0;  // chips a call puts in (the stack when it is short), 0 when nothing to call
  uint64_t facing = 0;    // the largest bet of the street (0 when nobody bet)
  bool can_raise = false;
  uint64_t min_to = 0;    // bet/raise totals allowed, when can_raise
  uint64_t max_to = 0;
  nlohmann::json to_json() const;
};

enum class Check { Ok, NotYourTurn, IllegalAction, IllegalAmount, NoHand };
const char* check_code(Check c);  // "not_your_turn", "illegal_action", "illegal_amount", "no_hand"
// Whether an action fits a legal set (the action's own name, BetTo or RaiseTo, is not held against it).
Check check_against(const Legal& legal, const Act& a);

struct TableConfig {
  int seats = 6;
  uint64_t sb = 10;
  uint64_t bb = 20;
  uint64_t starting_stack = 2000;
  int first_button = -1;  // -1: floor(seats * 0.7) mod seats
  int hero = 0;           // whose hole cards "cards_dealt" shows; -1: every seat's
};

struct SeatState {
  uint64_t stack = 0;
  uint64_t bet = 0;       // this street
  uint64_t invested = 0;  // this hand
  bool in_hand = false;   // dealt into the current hand
  bool folded = false;
  bool all_in = false;
  bool acted = false;     // acted since the bet last rose
  int acted_round = -1;   // the full-raise count when the seat last acted
  std::array<int, 2> hole{-1, -1};
};

class Table {
 public:
  explicit Table(TableConfig cfg);
  // Stacks for a test table; the size gives the seat count.
  Table(TableConfig cfg, const std::vector<uint64_t>& stacks);

  const TableConfig& config() const { return cfg_; }
  int seat_count() const { return cfg_.seats; }
  const SeatState& seat(int i) const { return seats_.at(static_cast<size_t>(i)); }
  uint32_t hand_no() const { return hand_no_; }
  int button() const { return button_; }
  bool hand_running() const { return running_; }
  int to_act() const { return to_act_; }
  int street() const { return street_; }  // 0 preflop .. 3 river
  const std::vector<int>& board() const { return board_; }
  uint64_t pot() const;                   // every seat's chips in this hand
  uint64_t current_bet() const { return current_bet_; }
  int raises_this_street() const { return raises_; }
  int live_opponents(int seat) const;     // other seats still in the hand
  int seats_with_chips() const;
  bool can_deal() const { return !running_ && seats_with_chips() >= 2; }
  // The position label of a seat in the current hand ("BTN", "SB", ...): the
  // seats dealt in are named as a table of their number, counted from the
  // button; empty for a seat not dealt in.
  std::string position(int seat) const;
  // Awards of the last finished hand, (seat, chips) in award order.
  const std::vector<std::pair<int, uint64_t>>& last_awards() const { return awards_; }

  // Deals the next hand; deck holds 52 distinct card codes: seat k gets
  // deck[2k] and deck[2k+1], the board comes from deck[2 * seats] on.
  // Returns the events up to the first seat to act (or the hand's end).
  std::vector<nlohmann::json> start_hand(const std::vector<int>& deck);
  Legal legal(int seat) const;

  struct Outcome {
    Check check = Check::Ok;
    std::vector<nlohmann::json> events;
    Act applied;  // as announced (BetTo or RaiseTo by whether a bet was faced)
  };
  Outcome act(int seat, const Act& a);

 private:
  int next_seat(int from, bool (Table::*pred)(int) const) const;
  bool has_chips(int i) const { return seats_[i].stack > 0; }
  bool in_hand(int i) const { return seats_[i].in_hand; }
  bool is_actor(int i) const { return seats_[i].in_hand && !seats_[i].folded && !seats_[i].all_in; }
  bool needs_action(int i) const;
  int contenders() const;
  bool round_complete() const;
  nlohmann::json take_uncalled();
  void advance(std::vector<nlohmann::json>& events);
  void deal_street(std::vector<nlohmann::json>& events);
  void showdown(std::vector<nlohmann::json>& events);
  void finish(std::vector<nlohmann::json>& events, nlohmann::json showdown);

  TableConfig cfg_;
  std::vector<SeatState> seats_;
  std::vector<int> deck_;
  std::vector<int> board_;
  uint32_t hand_no_ = 0;
  int button_ = -1;
  bool running_ = false;
  int to_act_ = -1;
  int street_ = 0;
  uint64_t current_bet_ = 0;
  uint64_t min_raise_ = 0;
  int full_raises_ = 0;
  int raises_ = 0;
  uint64_t action_seq_ = 0;
  std::vector<std::pair<int, uint64_t>> awards_;
};

// The name at distance d from the button (0: "BTN") in a table of `size`
// seats (the client's scheme).
std::string position_name(int size, int d);
// A drill seat's label: every seat of the table counts.
std::string position_label(int seats, int button, int seat);
// "AKs", "QQ", "T9o"; empty for unknown cards.
std::string hand_class(int a, int b);

}  // namespace standin
