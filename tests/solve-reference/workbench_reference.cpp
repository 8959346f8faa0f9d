/*
 * Solves the betting game end to end: checks the spec, samples deals, trains in blocks, merges the
 * blocks, averages the strategy and measures how far it can be exploited. The two trainers walk
 * the game by replaying a shared history vector, which each step extends and then restores, and
 * they keep regrets and strategy sums in hash tables keyed by infoset text and action. Best
 * response and evaluation then walk the same game over all deals, reading the averaged strategy by
 * action label. Random draws come from each trainer's own state, so the order of traversals is
 * part of the result.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "reference.h"

namespace solveref {

using solve::GameNode;
using solve::StrategyMap;
using solve::TreeAction;
using solve::WorkbenchGame;

namespace {

// Sums at or below this count as zero, and the strategy code then falls back to even probabilities
// or, for a lock, to no lock.
constexpr double kZero = 0x1p-52;

// One splitmix64 step. Keeping the top 53 bits and scaling by 2^-53 gives a multiple of 2^-53 from
// 0 up to but not including 1.
double draw_uniform(std::uint64_t& state) {
  state = state + 0x9e3779b97f4a7c15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z = z ^ (z >> 31);
  return static_cast<double>(z >> 11) * 0x1p-53;
}

std::string label(const TreeAction& a) { return solve::format_tree_action(a); }

}  // namespace

std::size_t ActionKeyHash::operator()(const ActionKey& k) const {
  return std::hash<std::string>()(k.key) * 31 + static_cast<std::size_t>(k.action.kind) * 7 +
         static_cast<std::size_t>(k.action.payload);
}

// The lock and random state are left at their defaults here; run_blocks fills them in before
// training.
Trainer new_cfr_plus_trainer(const WorkbenchGame& game) {
  Trainer t;
  t.es = false;
  t.game = game;
  return t;
}

Trainer new_esdcfr_trainer(const WorkbenchGame& game) {
  Trainer t;
  t.es = true;
  t.game = game;
  return t;
}

// Returns the locked probabilities in the order of actions, rescaled over the actions available at
// the node. A label absent from the lock counts as zero: 0.6 and 0.2 with a third action absent
// give 0.75, 0.25 and 0. An empty result tells the caller to treat the node as unlocked, which
// also happens when the usable weight sums to zero.
std::optional<std::vector<double>> lookup_locked_strategy(const std::optional<NodeLock>& lock, int player,
                                                          const std::string& key,
                                                          const std::vector<TreeAction>& actions) {
  if (!lock || lock->player != player || lock->table.empty()) return std::nullopt;
  const auto it = lock->table.find(key);
  if (it == lock->table.end()) return std::nullopt;
  std::vector<double> p;
  double total = 0.0;
  for (const auto& a : actions) {
    const auto f = it->second.find(label(a));
    p.push_back(f == it->second.end() ? 0.0 : f->second);
    total += p.back();
  }
  if (total <= kZero) return std::nullopt;
  for (double& x : p) x = x / total;
  return p;
}

// total must be the sum of the positive regrets over the same actions, as current_strategy
// computes it. Regrets 3, 0 and 1 with total 4 give 0.75, 0 and 0.25; a zero total gives each
// action an equal share.
std::vector<double> normalize_positive_regrets(const Table& regret, const std::string& key,
                                               const std::vector<TreeAction>& actions, double total) {
  std::vector<double> sigma;
  for (const auto& a : actions) {
    if (total > kZero) {
      const auto f = regret.find({key, a});
      const double r = f == regret.end() ? 0.0 : f->second;
      sigma.push_back(std::max(r, 0.0) / total);
    } else {
      sigma.push_back(1.0 / static_cast<double>(actions.size()));
    }
  }
  return sigma;
}

namespace {

// Regret matching: actions with no entry count as zero regret, so an infoset is played evenly on
// its first visit.
std::vector<double> current_strategy(const Trainer& t, const std::string& key, const std::vector<TreeAction>& actions) {
  double total = 0.0;
  for (const auto& a : actions) {
    const auto f = t.regret.find({key, a});
    total += std::max(f == t.regret.end() ? 0.0 : f->second, 0.0);
  }
  return normalize_positive_regrets(t.regret, key, actions, total);
}

}  // namespace

// Returns the value to player 0, whoever acts. r0 and r1 are the products of each player's own
// action probabilities so far. Chance is sampled, while both players' actions are all explored.
// history must come back unchanged, since the caller goes on using it.
double traverse_cfr_plus(Trainer& t, std::vector<TreeAction>& history, double r0, double r1, double it) {
  const GameNode node = solve::replay_history(t.game, history);
  if (node.kind == GameNode::Kind::Terminal) return node.payoff;
  if (node.kind == GameNode::Kind::Chance) {
    const double r = draw_uniform(t.rng);
    double total = 0.0;
    for (const auto& o : node.outcomes) total += o.probability;
    // The last outcome is the fallback for when rounding leaves the running sum just short of r.
    std::size_t pick = node.outcomes.size() - 1;
    double running = 0.0;
    for (std::size_t i = 0; i < node.outcomes.size(); ++i) {
      running += node.outcomes[i].probability / total;
      if (running >= r) {
        pick = i;
        break;
      }
    }
    history.push_back(node.outcomes[pick].action);
    const double v = traverse_cfr_plus(t, history, r0, r1, it);
    history.pop_back();
    return v;
  }
  const auto locked = lookup_locked_strategy(t.lock, node.player, node.key, node.actions);
  const std::vector<double> sigma = locked ? *locked : current_strategy(t, node.key, node.actions);
  std::vector<double> u;
  for (std::size_t i = 0; i < node.actions.size(); ++i) {
    history.push_back(node.actions[i]);
    // Only the acting player's reach is scaled; the other player's passes through untouched.
    if (node.player == 0) {
      u.push_back(traverse_cfr_plus(t, history, sigma[i] * r0, r1, it));
    } else {
      u.push_back(traverse_cfr_plus(t, history, r0, sigma[i] * r1, it));
    }
    history.pop_back();
  }
  double v = 0.0;
  for (std::size_t i = 0; i < u.size(); ++i) v += sigma[i] * u[i];
  if (!locked) {
    // Regret is weighted by the opponent's reach. The sign flips for player 1 because u and v are
    // values to player 0.
    const double w = node.player == 0 ? r1 : -r0;
    for (std::size_t i = 0; i < u.size(); ++i) {
      double& r = t.regret[{node.key, node.actions[i]}];
      // Regret is clipped at zero on each update, so an action that did badly for long can return
      // as soon as it gains.
      r = std::max(0.0, r + (u[i] - v) * w);
    }
    // The average is weighted by the player's own reach and by the iteration number, so iteration
    // 10 counts ten times iteration 1. Even a zero reach creates the entry, which puts each
    // unlocked infoset visited into the average.
    const double rp = node.player == 0 ? r0 : r1;
    for (std::size_t i = 0; i < u.size(); ++i) {
      double& s = t.strategy_sum[{node.key, node.actions[i]}];
      s = s + sigma[i] * (it * rp);
    }
  }
  return v;
}

// Iterations are numbered from start + 1, so the first one has weight 1 and not 0. With reaches 1
// and 0, the first traversal changes player 1's regrets and player 0's strategy sums; the second,
// with 0 and 1, does the opposite. Both are needed for a full update, and each samples its own
// deal.
void run_cfr_plus_iterations(Trainer& t, std::uint64_t start, std::uint64_t count) {
  for (std::uint64_t n = start + 1; n <= start + count; ++n) {
    std::vector<TreeAction> history;
    traverse_cfr_plus(t, history, 1.0, 0.0, static_cast<double>(n));
    traverse_cfr_plus(t, history, 0.0, 1.0, static_cast<double>(n));
  }
}

namespace {

// Picks the first index whose running sum reaches r: with {0.25, 0.75}, r = 0.2 gives 0 and r =
// 0.3 gives 1. The last index covers a sum that rounding leaves below r.
std::size_t pick_by(const std::vector<double>& sigma, double r) {
  double running = 0.0;
  for (std::size_t i = 0; i < sigma.size(); ++i) {
    running += sigma[i];
    if (running >= r) return i;
  }
  return sigma.size() - 1;
}

}  // namespace

// Returns the value to the traverser, not to player 0. pi is the product of the traverser's own
// probabilities at unlocked nodes. Chance and the opponent are sampled, and the traverser's
// unlocked nodes try every action, so one call updates the tables of one player.
double traverse_esdcfr(Trainer& t, std::vector<TreeAction>& history, double pi, double it, int traverser) {
  const GameNode node = solve::replay_history(t.game, history);
  if (node.kind == GameNode::Kind::Terminal) return traverser == 0 ? node.payoff : -node.payoff;
  if (node.kind == GameNode::Kind::Chance) {
    const double r = draw_uniform(t.rng);
    const std::uint64_t n = node.outcomes.size();
    // Picks evenly by index and does not read the outcome probabilities: with n = 8, r = 0.7 gives
    // floor(5.6) = 5.
    const double f = std::floor(static_cast<double>(n) * r);
    std::uint64_t idx = 0;
    // The bound is 2^64. Converting a double that large to a 64-bit integer is undefined in C++,
    // so it is capped first.
    if (f >= 18446744073709551616.0) {
      idx = UINT64_MAX;
    } else if (f > 0) {
      idx = static_cast<std::uint64_t>(f);
    }
    idx %= n;
    history.push_back(node.outcomes[idx].action);
    const double v = traverse_esdcfr(t, history, pi, it, traverser);
    history.pop_back();
    return v;
  }
  // A locked node, the traverser's own included: one draw from the lock, pi
  // unchanged, nothing updated.
  if (const auto locked = lookup_locked_strategy(t.lock, node.player, node.key, node.actions)) {
    const std::size_t a = pick_by(*locked, draw_uniform(t.rng));
    history.push_back(node.actions[a]);
    const double v = traverse_esdcfr(t, history, pi, it, traverser);
    history.pop_back();
    return v;
  }
  const std::vector<double> sigma = current_strategy(t, node.key, node.actions);
  // The opponent's action is drawn from the current strategy and nothing is stored for this node.
  if (node.player != traverser) {
    const std::size_t a = pick_by(sigma, draw_uniform(t.rng));
    history.push_back(node.actions[a]);
    const double v = traverse_esdcfr(t, history, pi, it, traverser);
    history.pop_back();
    return v;
  }
  std::vector<double> u;
  for (std::size_t j = 0; j < node.actions.size(); ++j) {
    history.push_back(node.actions[j]);
    u.push_back(traverse_esdcfr(t, history, sigma[j] * pi, it, traverser));
    history.pop_back();
  }
  double v = 0.0;
  for (std::size_t j = 0; j < u.size(); ++j) v += sigma[j] * u[j];
  for (std::size_t j = 0; j < u.size(); ++j) {
    double& r = t.regret[{node.key, node.actions[j]}];
    // No reach factor is needed here, unlike in traverse_cfr_plus, because sampling the opponent's
    // actions already accounts for the opponent's reach.
    r = std::max(0.0, r + (u[j] - v));
  }
  // Iteration 4 weighs 4 * 2 = 8 times as much as iteration 1.
  const double weight = it * std::sqrt(it);  // it^1.5
  for (std::size_t j = 0; j < u.size(); ++j) {
    double& s = t.strategy_sum[{node.key, node.actions[j]}];
    s = s + sigma[j] * (pi * weight);
  }
  return v;
}

void run_esdcfr_iterations(Trainer& t, std::uint64_t start, std::uint64_t count) {
  for (std::uint64_t n = start + 1; n <= start + count; ++n) {
    std::vector<TreeAction> history;
    // Player 1 first, then player 0, with or without a lock.
    traverse_esdcfr(t, history, 1.0, static_cast<double>(n), 1);
    traverse_esdcfr(t, history, 1.0, static_cast<double>(n), 0);
  }
}

// Turns the strategy sums into probabilities per infoset and label. Infosets neither visited nor
// locked are absent from the result, and strategy_action_probability reads those as even play.
StrategyMap build_average_strategy(const Trainer& t) {
  StrategyMap out;
  for (const auto& [k, v] : t.strategy_sum) out[k.key][label(k.action)] = v;
  if (t.lock) {
    // Lock tables replace whatever training stored under the same key, so the average plays the
    // lock exactly where one was given.
    for (const auto& [key, table] : t.lock->table) {
      auto copy = table;
      double total = 0.0;
      for (const auto& [l, p] : copy) total += p;
      // A lock table whose sum is zero is copied as it is and becomes even play in the loop below.
      if (total > kZero)
        for (auto& [l, p] : copy) p = p / total;
      out[key] = copy;
    }
  }
  for (auto& [key, table] : out) {
    double total = 0.0;
    for (const auto& [l, p] : table) total += p;
    if (total <= kZero) {
      for (auto& [l, p] : table) p = 1.0 / static_cast<double>(table.size());
    } else {
      for (auto& [l, p] : table) p = p / total;
    }
  }
  return out;
}

// Plans one block per full 32768 iterations, at most threads and at least one, so the driver can
// rely on a first block. 100000 iterations with 8 threads give 3 blocks of 33334, 33333 and 33333,
// starting at 0, 33334 and 66667. The blocks are contiguous and the first rem of them take one
// extra iteration.
std::vector<BlockPlan> plan_blocks(std::uint64_t iters, unsigned threads) {
  std::uint64_t b = std::min<std::uint64_t>(iters >> 15, threads);
  if (b == 0) b = 1;
  const std::uint64_t base = iters / b, rem = iters % b;
  std::vector<BlockPlan> out;
  std::uint64_t start = 0;
  for (std::uint64_t k = 0; k < b; ++k) {
    const std::uint64_t count = k < rem ? base + 1 : base;
    out.push_back({start, count});
    start += count;
  }
  return out;
}

// Runs the blocks one after another, each with its own tables and random state, so no block sees
// what another has learned. Each begins at its planned start, which keeps the iteration weights
// those of a single numbering across all blocks.
std::vector<Trainer> run_blocks(const std::vector<BlockPlan>& plans, const WorkbenchGame& game,
                                const solve::WorkbenchSpec& spec, const std::optional<NodeLock>& lock,
                                solve::SolveProgress& progress) {
  std::vector<Trainer> done;
  for (std::uint64_t index = 0; index < plans.size(); ++index) {
    Trainer t = spec.algo_es ? new_esdcfr_trainer(game) : new_cfr_plus_trainer(game);
    t.lock = lock;
    // Derives each block's starting state from the seed and its index. Using index + 1 keeps the
    // first block's product dependent on the seed.
    std::uint64_t x = (spec.seed + 0x9e3779b97f4a7c15ull) * (index + 1);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x = x ^ (x >> 31);
    t.rng = x;
    // Splits the block so that progress moves while it runs. The chunk is an eighth of the count,
    // rounded down but at least 1: a count of 20 gives ten chunks of 2. Splitting does not alter
    // the training, because start and the random state carry on.
    const std::uint64_t chunk = plans[index].count / 8 == 0 ? 1 : plans[index].count / 8;
    std::uint64_t start = plans[index].start, remaining = plans[index].count;
    while (remaining > 0) {
      const std::uint64_t n = std::min(chunk, remaining);
      if (t.es) {
        run_esdcfr_iterations(t, start, n);
      } else {
        run_cfr_plus_iterations(t, start, n);
      }
      progress.fetch_add(n);
      start += n;
      remaining -= n;
    }
    done.push_back(std::move(t));
  }
  return done;
}

// Adds the tables entry by entry, treating missing entries as zero. acc keeps its own lock and
// random state.
void merge_block_state(Trainer& acc, const Trainer& other) {
  for (const auto& [k, v] : other.regret) acc.regret[k] += v;
  for (const auto& [k, v] : other.strategy_sum) acc.strategy_sum[k] += v;
}

// ------------------------------------------------------------ best response

namespace {

using Accumulator = std::map<std::string, std::map<std::string, double>>;

// Reads a strategy that need not be normalised. An unknown infoset or a zero sum means even play
// over the given number of actions, while a label missing from a known infoset means probability
// 0.
double strategy_action_probability(const StrategyMap& s, const std::string& key, const std::string& l,
                                   std::size_t actions) {
  const auto it = s.find(key);
  if (it == s.end()) return 1.0 / static_cast<double>(actions);
  double sum = 0.0;
  for (const auto& [x, p] : it->second) sum += p;
  if (sum <= kZero) return 1.0 / static_cast<double>(actions);
  const auto f = it->second.find(l);
  if (f == it->second.end() || !(f->second > 0.0)) return 0.0;
  return f->second / sum;
}

// Gives the chosen label weight 1, so strategy_action_probability returns 0 for the other actions
// of that infoset.
StrategyMap expand_pure_strategy(const PureStrategy& pure) {
  StrategyMap out;
  for (const auto& [key, l] : pure) out[key][l] = 1.0;
  return out;
}

// Stops at the first decision node of each line and, when the game opens with chance, follows only
// the first outcome. Infosets beyond that get no initial guess, and traverse_best_response plays
// their first action until a pass fills them in.
void collect_player_infoset_keys(const WorkbenchGame& game, std::vector<TreeAction>& history, int player,
                                 std::vector<std::string>& keys) {
  const GameNode node = solve::replay_history(game, history);
  if (node.kind == GameNode::Kind::Terminal) return;
  if (node.kind == GameNode::Kind::Chance) {
    const std::size_t n = history.empty() ? std::min<std::size_t>(1, node.outcomes.size()) : node.outcomes.size();
    for (std::size_t i = 0; i < n; ++i) {
      history.push_back(node.outcomes[i].action);
      collect_player_infoset_keys(game, history, player, keys);
      history.pop_back();
    }
    return;
  }
  if (node.player == player && std::find(keys.begin(), keys.end(), node.key) == keys.end()) keys.push_back(node.key);
}

// Exact expected value to player 0 over all chance outcomes, with s0 played by player 0 and s1 by
// player 1. Actions of probability zero are skipped with their whole subtree.
double evaluate_profile_value(const WorkbenchGame& game, std::vector<TreeAction>& history, const StrategyMap& s0,
                              const StrategyMap& s1) {
  const GameNode node = solve::replay_history(game, history);
  if (node.kind == GameNode::Kind::Terminal) return node.payoff;
  if (node.kind == GameNode::Kind::Chance) {
    double total = 0.0;
    for (const auto& o : node.outcomes) total += o.probability;
    double v = 0.0;
    for (const auto& o : node.outcomes) {
      history.push_back(o.action);
      v += o.probability / total * evaluate_profile_value(game, history, s0, s1);
      history.pop_back();
    }
    return v;
  }
  const StrategyMap& s = node.player == 1 ? s1 : s0;
  double v = 0.0;
  for (const auto& a : node.actions) {
    const double q = strategy_action_probability(s, node.key, label(a), node.actions.size());
    if (!(q > 0.0)) continue;
    history.push_back(a);
    v += q * evaluate_profile_value(game, history, s0, s1);
    history.pop_back();
  }
  return v;
}

// Returns the value to the responder when it follows guess and the opponent plays average. Along
// the way it adds the value of each responder action into acc, weighted by c, the share of the
// root deal, and b, the opponent's reach. Summing by infoset key is what forces one choice for all
// the deals the responder cannot tell apart.
double traverse_best_response(const WorkbenchGame& game, std::vector<TreeAction>& history, int responder,
                              const PureStrategy& guess, const StrategyMap& average, Accumulator& acc, double c,
                              double b) {
  const GameNode node = solve::replay_history(game, history);
  if (node.kind == GameNode::Kind::Terminal) return responder == 0 ? node.payoff : -node.payoff;
  if (node.kind == GameNode::Kind::Chance) {
    double total = 0.0;
    for (const auto& o : node.outcomes) total += o.probability;
    double v = 0.0;
    for (const auto& o : node.outcomes) {
      history.push_back(o.action);
      v += o.probability / total * traverse_best_response(game, history, responder, guess, average, acc, c, b);
      history.pop_back();
    }
    return v;
  }
  if (node.player == responder) {
    std::vector<std::pair<TreeAction, double>> kept;
    for (const auto& a : node.actions) {
      history.push_back(a);
      const double u = traverse_best_response(game, history, responder, guess, average, acc, c, b);
      history.pop_back();
      kept.push_back({a, u});
      acc[node.key][label(a)] += u * (c * b);
    }
    // The first action stands in when guess has no entry here or names a label this node does not
    // offer.
    std::size_t chosen = 0;
    const auto g = guess.find(node.key);
    if (g != guess.end()) {
      for (std::size_t i = 0; i < node.actions.size(); ++i)
        if (label(node.actions[i]) == g->second) {
          chosen = i;
          break;
        }
    }
    // Walks the chosen action a second time for its effect on acc: responder nodes beneath it add
    // their values again. The value itself is already in kept. Removing the call would change the
    // totals that compute_best_response compares.
    history.push_back(node.actions[chosen]);
    (void)traverse_best_response(game, history, responder, guess, average, acc, c, b);
    history.pop_back();
    return kept[chosen].second;
  }
  double v = 0.0;
  for (const auto& a : node.actions) {
    const double q = strategy_action_probability(average, node.key, label(a), node.actions.size());
    if (!(q > 0.0)) continue;
    history.push_back(a);
    v += q * traverse_best_response(game, history, responder, guess, average, acc, c, b * q);
    history.pop_back();
  }
  return v;
}

}  // namespace

// Starts from the most probable action of the average, the last one in table order on a tie. An
// infoset the average lacks gets an empty label.
PureStrategy pick_initial_best_response(const WorkbenchGame& game, const StrategyMap& average, int player) {
  std::vector<std::string> keys;
  std::vector<TreeAction> history;
  collect_player_infoset_keys(game, history, player, keys);
  PureStrategy out;
  for (const auto& key : keys) {
    const auto it = average.find(key);
    std::string best;
    if (it != average.end() && !it->second.empty()) {
      double best_p = 0.0;
      bool first = true;
      for (const auto& [l, p] : it->second)
        if (first || p >= best_p) {
          best = l;
          best_p = p;
          first = false;
        }
    }
    out[key] = best;
  }
  return out;
}

// Refines the guess pass by pass. Action values are measured with the later choices held at the
// current guess, so an improvement deep in the game reaches the earlier decisions in a following
// pass. Infosets a pass does not reach keep their guess, and zero passes return initial.
PureStrategy compute_best_response(const WorkbenchGame& game, int responder, const StrategyMap& average,
                                   const PureStrategy& initial, int passes) {
  PureStrategy guess = initial;
  for (int pass = 0; pass < passes; ++pass) {
    Accumulator acc;
    std::vector<TreeAction> history;
    const GameNode root = solve::replay_history(game, history);
    if (root.kind != GameNode::Kind::Chance) throw solve::InternalError("br：博弈根节点必须是机会节点（发牌）");
    double total = 0.0;
    for (const auto& o : root.outcomes) total += o.probability;
    for (const auto& o : root.outcomes) {
      // Starts below the root, so the probability of the deal has to be handed over as c.
      history = {o.action};
      (void)traverse_best_response(game, history, responder, guess, average, acc, o.probability / total, 1.0);
    }
    for (const auto& [key, table] : acc) {
      std::string best;
      double best_v = 0.0;
      bool first = true;
      for (const auto& [l, v] : table)
        if (first || v >= best_v) {
          best = l;
          best_v = v;
          first = false;
        }
      guess[key] = best;
    }
  }
  return guess;
}

// Adds what each player gains by switching to a best response while the other keeps the average.
// All three values are player 0's, so player 1 gains d - f: with d = 0.1, e = 0.4 and f = -0.2 the
// result is 0.3 + 0.3 = 0.6. The responses come from a limited number of passes, and a negative
// sum is reported as 0.
double compute_exploitability(const WorkbenchGame& game, const StrategyMap& average, int passes) {
  const PureStrategy br0 = compute_best_response(game, 0, average, pick_initial_best_response(game, average, 0), passes);
  const PureStrategy br1 = compute_best_response(game, 1, average, pick_initial_best_response(game, average, 1), passes);
  std::vector<TreeAction> h;
  const double d = evaluate_profile_value(game, h, average, average);
  const double e = evaluate_profile_value(game, h, expand_pure_strategy(br0), average);
  const double f = evaluate_profile_value(game, h, average, expand_pure_strategy(br1));
  return std::max(0.0, (e - d) + (d - f));
}

// Counts the free player's gain alone, since the locked player is not free to deviate.
double compute_locked_exploitability(const WorkbenchGame& game, int free_player, const StrategyMap& average,
                                     int passes) {
  const PureStrategy br = compute_best_response(game, free_player, average,
                                                pick_initial_best_response(game, average, free_player), passes);
  std::vector<TreeAction> h;
  if (free_player == 1)
    return std::max(0.0, evaluate_profile_value(game, h, average, average) -
                             evaluate_profile_value(game, h, average, expand_pure_strategy(br)));
  return std::max(0.0, evaluate_profile_value(game, h, expand_pure_strategy(br), average) -
                           evaluate_profile_value(game, h, average, average));
}

// ------------------------------------------------------------------ driver

solve::WorkbenchOutcome solve_workbench(const solve::WorkbenchSpec& spec, solve::SolveProgress& progress,
                                        unsigned threads) {
  const auto started = std::chrono::steady_clock::now();
  solve::WorkbenchOutcome out;
  // A rejected spec returns with error set and no result, before any deal is sampled.
  if (auto e = solve::check_workbench_spec(spec)) {
    out.error = *e;
    return out;
  }
  WorkbenchGame game;
  game.streets = spec.street == solve::StreetScope::River ? 1 : spec.street == solve::StreetScope::TurnRiver ? 2 : 3;
  game.bet1 = spec.bet1;
  game.bet2 = spec.bet2;
  game.max_raises = spec.max_raises;
  game.stack = spec.stack;
  game.buckets = spec.buckets;
  // Deals are sampled once, and training, best response and the rows all use this same set.
  game.deals = sample_deals(spec.seed, spec.street, spec.buckets, spec.deals);
  std::optional<NodeLock> lock;
  if (spec.nodelock) {
    solve::NodeLock checked;
    if (auto e = solve::check_node_lock(*spec.nodelock, game, checked)) {
      out.error = *e;
      return out;
    }
    lock = NodeLock{checked.player, checked.table};
  }
  const auto plans = plan_blocks(spec.iters, threads);
  std::vector<Trainer> blocks = run_blocks(plans, game, spec, lock, progress);
  // plan_blocks yields at least one block, so index 0 exists. It is moved from here, which is why
  // merging starts at 1.
  Trainer merged = std::move(blocks[0]);
  for (std::size_t k = 1; k < blocks.size(); ++k) merge_block_state(merged, blocks[k]);
  const StrategyMap average = build_average_strategy(merged);

  solve::WorkbenchResult r;
  // With a lock, the free player is the other one: 1 - 0 = 1 and 1 - 1 = 0.
  r.exploitability = lock ? compute_locked_exploitability(merged.game, 1 - lock->player, average, 4)
                          : compute_exploitability(merged.game, average, 4);
  const char letter = game.street_letter(0);
  std::vector<TreeAction> open = {TreeAction::check(), TreeAction::bet(0), TreeAction::bet(1)};
  for (std::uint64_t b = 0; b < spec.buckets; ++b) {
    // Must match the infoset text of player 0's opening decision character for character.
    // Otherwise the lookup misses and the row is built without frequencies from the average.
    const std::string key = std::string("P0:") + letter + "b" + std::to_string(b);
    const auto it = average.find(key);
    double total = 0.0;
    if (it != average.end())
      for (const auto& [l, p] : it->second) total += p;
    solve::WorkbenchRow row;
    row.actions = solve::build_row_action_freqs(open, it == average.end() ? nullptr : &it->second, total);
    row.bucket = b;
    double sum = 0.0;
    std::uint64_t count = 0;
    for (std::size_t d = 0; d < game.deals.size(); ++d) {
      // buckets0[0] is player 0's bucket on the first street in play. The row's ev is the plain
      // mean over the deals in that bucket, or 0 if no deal falls there.
      if (game.deals[d].buckets0[0] != b) continue;
      std::vector<TreeAction> h = {TreeAction::deal(d)};
      sum += solve::evaluate_history_value(merged.game, h, average);
      ++count;
    }
    row.ev = count == 0 ? 0.0 : sum / static_cast<double>(count);
    r.rows.push_back(row);
  }
  r.id = solve::build_result_id(average, spec.street, spec.buckets, spec.algo_es);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The threads entry is the number of blocks planned, not the argument: 100000 iterations with 8
  // threads report 3.
  r.metrics = {{"iterations", static_cast<double>(spec.iters)},
               {"buckets", static_cast<double>(spec.buckets)},
               {"deals", static_cast<double>(spec.deals)},
               {"stack", spec.stack},
               {"streets", static_cast<double>(game.streets)},
               {"bet1", spec.bet1},
               {"bet2", spec.bet2},
               {"max_raises", static_cast<double>(spec.max_raises)},
               {"threads", static_cast<double>(plans.size())},
               {"exploitability", r.exploitability},
               {"seconds", r.seconds}};
  // These two keys are present only when the option was used, so readers must test for the key and
  // not expect a 0.
  if (spec.algo_es) r.metrics["algo_es"] = 1.0;
  if (spec.nodelock) r.metrics["nodelock"] = 1.0;
  out.result = r;
  return out;
}

}  // namespace solveref
