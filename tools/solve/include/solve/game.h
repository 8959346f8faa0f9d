#pragma once
// The abstract heads-up betting game the solver trains: each player knows
// only its own equity bucket per street. Every node is obtained by replaying
// its action history from the root; values are player 0's payoffs in big blinds.
#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "solve/evaluator.h"

namespace solve {

// A broken internal invariant ("internal error: entered unreachable code: ...").
// Only a malformed history or a fault of the engine raises it.
struct InternalError : std::logic_error {
  using std::logic_error::logic_error;
};

enum class ActionKind : std::uint8_t { Deal, Next, Check, Bet, Fold, Call, Raise };

// One step of a history. The payload is the deal index (Deal), the street
// being entered (Next), the size index 0/1 (Bet) or the raise number (Raise).
struct TreeAction {
  ActionKind kind = ActionKind::Check;
  std::uint64_t payload = 0;

  static TreeAction deal(std::uint64_t d) { return {ActionKind::Deal, d}; }
  static TreeAction next(std::uint64_t s) { return {ActionKind::Next, s}; }
  static TreeAction check() { return {ActionKind::Check, 0}; }
  static TreeAction bet(std::uint64_t k) { return {ActionKind::Bet, k}; }
  static TreeAction fold() { return {ActionKind::Fold, 0}; }
  static TreeAction call() { return {ActionKind::Call, 0}; }
  static TreeAction raise(std::uint64_t n) { return {ActionKind::Raise, n}; }

  bool operator==(const TreeAction&) const = default;
};

// "D3", "→1", "Check", "Bet1" (size index 0), "Fold", "Call", "Raise2".
std::string format_tree_action(const TreeAction& a);
// Debug form: "Bet(0)", "Raise(1)", "Check"; a list as "[Bet(0), Check]".
std::string debug_tree_action(const TreeAction& a);
std::string debug_tree_actions(const std::vector<TreeAction>& actions);

// One sampled deal. Bucket lists hold one entry per street of the scope,
// first street first; entries past the game's street count are unused.
struct DealRecord {
  std::array<std::uint8_t, 3> buckets0{};
  std::array<std::uint8_t, 3> buckets1{};
  std::array<CardCode, 2> hole0{};
  std::array<CardCode, 2> hole1{};
  std::array<CardCode, 5> board{};  // flop, turn, river
  std::uint8_t showdown = 2;        // 1 player 0 wins, 0 it loses, 2 tie

  bool operator==(const DealRecord&) const = default;
};

struct WorkbenchGame {
  std::vector<DealRecord> deals;
  std::uint64_t streets = 1;  // 1 river, 2 turn and river, anything else flop to river
  double bet1 = 0.5;
  double bet2 = 1.0;
  std::uint64_t max_raises = 2;
  double stack = 100.0;
  std::uint64_t buckets = 1;

  int street_count() const { return streets == 1 ? 1 : streets == 2 ? 2 : 3; }
  // Street letter of street index s (0-based) in this game: R; T, R; F, T, R.
  char street_letter(int s) const;
};

struct ChanceOutcome {
  double probability = 0.0;
  TreeAction action;
};

struct GameNode {
  enum class Kind : std::uint8_t { Chance, Decision, Terminal };
  Kind kind = Kind::Terminal;
  std::vector<ChanceOutcome> outcomes;  // Chance
  std::string key;                      // Decision: infoset key
  std::vector<TreeAction> actions;      // Decision: legal actions in order
  int player = 0;                       // Decision: acting player
  double payoff = 0.0;                  // Terminal: player 0's payoff
};

// Infoset key -> (action label -> probability), members in byte order.
using StrategyMap = std::map<std::string, std::map<std::string, double>>;

// Contribution levels of a street from the contribution c at its start:
// size-1 bet, size-2 bet, then raise j - 1 at level j (m + 2 levels, m = min(max_raises, 32)).
std::vector<double> bet_levels(double c, double bet1, double bet2, std::uint64_t max_raises);

// Fold, Call, and Raise(r) when r + 1 < levels.size() and stack > levels[r + 1].
std::vector<TreeAction> list_actions_facing_bet(const std::vector<double>& levels, double stack, std::uint64_t r);

// The node a history reaches; throws InternalError for a malformed history.
GameNode replay_history(const WorkbenchGame& game, const std::vector<TreeAction>& history);

// Every infoset key player p can meet (and some it never meets), with the
// actions of the c = 1.0 levels, in street, bucket and tag order.
std::vector<std::pair<std::string, std::vector<TreeAction>>> list_infoset_keys(const WorkbenchGame& game, int player);

// Player 0's value of the node the history reaches when both players follow
// the strategy; the history is extended and shortened in place.
double evaluate_history_value(const WorkbenchGame& game, std::vector<TreeAction>& history, const StrategyMap& strategy);

}  // namespace solve
