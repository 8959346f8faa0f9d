#pragma once
// The fast solve engine: the betting tree of one game shape compiled once,
// infosets as dense integers (street, key form, bucket), and flat tables
// with touched flags in place of the hash tables keyed by text. It plays the
// same arithmetic in the same order as the step-by-step rules, so its results
// are equal bit for bit.
#include <cstdint>
#include <string>
#include <vector>

#include "solve/game.h"
#include "solve/workbench.h"

namespace solve::engine {

inline constexpr double kZeroSum = 0x1p-52;

enum class NodeKind : std::uint8_t { Decision, Fold, Showdown, Next };

struct Node {
  NodeKind kind = NodeKind::Fold;
  std::uint8_t player = 0;   // Decision
  std::uint8_t street = 0;   // Decision
  std::uint8_t actions = 0;  // Decision: 2 or 3 (slot i is action i)
  std::uint32_t form = 0;    // Decision: key form within its street
  std::uint32_t child = 0;   // first child; children are consecutive
  std::uint32_t iset_base = 0;  // Decision: (street * forms + form) * buckets
  double value = 0.0;        // Fold: player 0's payoff; Showdown: c
};

// Key forms of a street: 0 "P0:Xb" (open), 1 "P1:Xb" (after a check), then
// facing forms 2 + ((bettor * 2 + k) * (m + 1) + n) for a size-k bet by
// `bettor` followed by n raises.
struct CompiledGame {
  std::vector<Node> nodes;  // node 0 is the first node after the deal
  int streets = 1;
  std::uint32_t forms = 0;  // per street
  std::uint32_t max_n = 0;  // m: raises per street
  std::uint64_t buckets = 1;
  std::uint32_t isets = 0;
  std::uint64_t next_nodes = 0;  // chance nodes that move to the next street
  char letters[3] = {'R', 'R', 'R'};

  // Per deal: bucket of each player per street, showdown outcome.
  std::vector<std::uint8_t> deal_buckets;  // deal * 6 + player * 3 + street
  std::vector<std::uint8_t> showdown;
  // Root chance of the CFR+ draw: running sums of p_i / total.
  std::vector<double> root_cumulative;
  double root_weight = 0.0;  // p / total of every deal (all p are equal)

  std::uint64_t deals() const { return showdown.size(); }
  int form_player(std::uint32_t form) const;
  std::string key_text(std::uint32_t iset) const;
  std::uint32_t iset_street(std::uint32_t iset) const { return iset / static_cast<std::uint32_t>(forms * buckets); }
  std::uint32_t iset_form(std::uint32_t iset) const { return (iset / static_cast<std::uint32_t>(buckets)) % forms; }
  bool iset_is_open(std::uint32_t iset) const { return iset_form(iset) < 2; }
  // Label of slot s of an infoset's key form.
  std::string slot_label(std::uint32_t iset, int slot) const;
};

CompiledGame compile_game(const WorkbenchGame& game);

// Slots of an infoset in byte order of their labels: Bet1, Bet2, Check for an
// open key; Call, Fold, RaiseN for a facing key.
inline const int* byte_order(bool open) {
  static const int kOpen[3] = {1, 2, 0};
  static const int kFacing[3] = {1, 0, 2};
  return open ? kOpen : kFacing;
}

// A lock as seen by the nodes: per infoset of the locked player, the
// normalised vector for a node with 2 and with 3 actions (when it applies).
struct LockTable {
  int player = 0;
  std::vector<std::uint8_t> applies;  // iset * 2 + (actions - 2); empty for an empty lock
  std::vector<double> sigma;          // (iset * 2 + (actions - 2)) * 3 + slot
};

LockTable compile_lock(const CompiledGame& g, const NodeLock* lock);

// One block's tables.
struct TrainState {
  std::vector<double> regret;   // iset * 3 + slot
  std::vector<double> sum;      // iset * 3 + slot
  std::vector<std::uint8_t> touched;  // iset: bit per slot with a strategy-sum entry
  std::uint64_t rng = 0;
};

struct Trainer {
  const CompiledGame* game = nullptr;
  const LockTable* lock = nullptr;
  bool es = false;
  TrainState state;
};

void init_trainer(Trainer& t, const CompiledGame& g, const LockTable& lock, bool es, std::uint64_t rng);
void run_iterations(Trainer& t, std::uint64_t start, std::uint64_t count);
void merge_into(TrainState& acc, const TrainState& other);

// The average strategy by the shared rule (lock entries replace trained ones).
StrategyMap average_strategy(const CompiledGame& g, const TrainState& s, const NodeLock* lock);

// A strategy map in dense form for the compiled game.
struct DenseStrategy {
  std::vector<std::uint8_t> has_table;  // iset
  std::vector<std::uint8_t> has_label;  // iset: bit per slot
  std::vector<double> value;            // iset * 3 + slot
  std::vector<double> total;            // iset: sum of the table in byte order of labels
  // The probability of slot s at a node with n actions by the best-response
  // rule (uniform without a table or with a ~0 sum, else value / total):
  // (iset * 2 + n - 2) * 3 + s.
  std::vector<double> response_probability;
};

DenseStrategy dense_strategy(const CompiledGame& g, const StrategyMap& s);

// `stage`, when given, counts the best responses' deal walks.
double exploitability(const CompiledGame& g, const DenseStrategy& average, const NodeLock* lock, int passes,
                      unsigned threads, SolveStage* stage = nullptr);

// Player 0's value from each deal under the strategy (evaluate_history_value rules).
std::vector<double> deal_values(const CompiledGame& g, const DenseStrategy& s, unsigned threads);

// What tests see of a best response shared by threads: each walk of deal
// number pass * deals + deal before it is published (`again`: a late deal
// walked again) and once it is the deal's record, and the record slots still
// taken when the best response ends.
struct ResponseWatch {
  virtual ~ResponseWatch() = default;
  virtual void walked(int responder, std::uint64_t deal, bool again) = 0;
  virtual void published(int responder, std::uint64_t deal) = 0;
  virtual void ended(int responder, std::uint64_t slots_taken) = 0;
};

// Null (the default) for no watch; the watch outlives every solve it sees.
void watch_responses(ResponseWatch* watch);

}  // namespace solve::engine
