// CFR+ and ES-DCFR iterations on the compiled tree, and the node-lock view.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine.h"
#include "solve/deals.h"

namespace solve::engine {
namespace {

inline double uniform(std::uint64_t& state) { return splitmix64_uniform(state); }

// Regret matching over the node's actions, in their order.
inline void regret_matching(const double* r, int n, double* sigma) {
  // Negative regrets count as zero, so {3, -1, 1} has total 4 and gives {0.75, 0, 0.25}. With no
  // positive regret to share out, the strategy falls back to uniform, which also avoids dividing
  // by zero.
  double total = 0.0;
  for (int i = 0; i < n; ++i) total += std::max(r[i], 0.0);
  if (total > kZeroSum) {
    for (int i = 0; i < n; ++i) sigma[i] = std::max(r[i], 0.0) / total;
  } else {
    const double u = 1.0 / static_cast<double>(n);
    for (int i = 0; i < n; ++i) sigma[i] = u;
  }
}

// The first action at which the running sum of sigma reaches r, else the last.
inline int sample_action(const double* sigma, int n, double r) {
  double running = 0.0;
  for (int i = 0; i < n; ++i) {
    running += sigma[i];
    if (running >= r) return i;
  }
  // Reached when rounding leaves the full sum just below r.
  return n - 1;
}

// Walks the tree for one sampled deal. It holds references, so game, lock table and state must
// outlive it, and buckets and showdown must be set for the deal before each walk.
struct Walker {
  const CompiledGame& g;
  const LockTable& lock;
  TrainState& s;
  // Six entries, three streets for player 0 and then three for player 1, so player 1 on street 2
  // reads entry 5.
  const std::uint8_t* buckets = nullptr;  // of the sampled deal
  // 1 pays the node's value, 0 pays its negative, anything else pays zero.
  std::uint8_t showdown = 2;

  // Returns the locked strategy, or null when the node trains normally. Each iset has one slot per
  // action count (2 or 3) and each slot holds three probabilities: iset 5 with 3 actions is slot
  // 11, starting at sigma[33].
  inline const double* locked(const Node& n, std::uint32_t iset) const {
    if (lock.applies.empty() || lock.player != n.player) return nullptr;
    const std::size_t i = static_cast<std::size_t>(iset) * 2 + (n.actions - 2u);
    return lock.applies[i] ? &lock.sigma[i * 3] : nullptr;
  }

  inline double showdown_value(const Node& n) const {
    return showdown == 1 ? n.value : showdown == 0 ? -n.value : 0.0;
  }

  // ------------------------------------------------------------------ CFR+
  double cfr(std::uint32_t at, double r0, double r1, double t) {
    // Values returned here are from player 0's side at both players' nodes; r0 and r1 are the
    // players' own reach probabilities.
    const Node& n = g.nodes[at];
    switch (n.kind) {
      case NodeKind::Fold: return n.value;
      case NodeKind::Showdown: return showdown_value(n);
      case NodeKind::Next: return cfr(n.child, r0, r1, t);
      case NodeKind::Decision: break;
    }
    const int p = n.player, na = n.actions;
    const std::uint32_t iset = n.iset_base + buckets[p * 3 + n.street];
    double* regret = &s.regret[static_cast<std::size_t>(iset) * 3];
    double sigma[3];
    const double* fixed = locked(n, iset);
    if (fixed) {
      for (int i = 0; i < na; ++i) sigma[i] = fixed[i];
    } else {
      regret_matching(regret, na, sigma);
    }
    double u[3];
    for (int i = 0; i < na; ++i)
      u[i] = p == 0 ? cfr(n.child + static_cast<std::uint32_t>(i), sigma[i] * r0, r1, t)
                    : cfr(n.child + static_cast<std::uint32_t>(i), r0, sigma[i] * r1, t);
    double v = 0.0;
    for (int i = 0; i < na; ++i) v += sigma[i] * u[i];
    if (!fixed) {
      // Regret is weighted by the opponent's reach. The sign flips for player 1 because u and v
      // are player 0's values: with u = {2, -1}, an even sigma and r0 = 1, v is 0.5 and player 1's
      // regrets move by -1.5 and +1.5.
      const double w = p == 0 ? r1 : -r0;
      for (int i = 0; i < na; ++i) regret[i] = std::max(0.0, regret[i] + (u[i] - v) * w);
      const double rp = p == 0 ? r0 : r1;
      double* sum = &s.sum[static_cast<std::size_t>(iset) * 3];
      // The average strategy is weighted by the iteration number and the player's own reach, using
      // the sigma from before this regret update.
      for (int i = 0; i < na; ++i) sum[i] = sum[i] + sigma[i] * (t * rp);
      // One bit per action: 3 for two actions, 7 for three.
      s.touched[iset] |= static_cast<std::uint8_t>((1u << na) - 1);
    }
    return v;
  }

  // --------------------------------------------------------------- ES-DCFR
  double es(std::uint32_t at, double pi, double t15, int traverser) {
    // Values here are from the traverser's side, hence the sign flips at the leaves. pi is the
    // traverser's own reach and shrinks only at nodes the traverser trains.
    const Node& n = g.nodes[at];
    switch (n.kind) {
      case NodeKind::Fold: return traverser == 0 ? n.value : -n.value;
      case NodeKind::Showdown: return traverser == 0 ? showdown_value(n) : -showdown_value(n);
      case NodeKind::Next:
        // A single outcome still takes its draw.
        (void)splitmix64_next(s.rng);
        return es(n.child, pi, t15, traverser);
      case NodeKind::Decision: break;
    }
    const int p = n.player, na = n.actions;
    const std::uint32_t iset = n.iset_base + buckets[p * 3 + n.street];
    // A locked node, the traverser's own included, samples the lock and is never updated.
    if (const double* fixed = locked(n, iset)) {
      const int a = sample_action(fixed, na, uniform(s.rng));
      return es(n.child + static_cast<std::uint32_t>(a), pi, t15, traverser);
    }
    double* regret = &s.regret[static_cast<std::size_t>(iset) * 3];
    double sigma[3];
    regret_matching(regret, na, sigma);
    // The opponent's node follows one sampled action and updates nothing; its regrets change when
    // that player traverses.
    if (p != traverser) {
      const int a = sample_action(sigma, na, uniform(s.rng));
      return es(n.child + static_cast<std::uint32_t>(a), pi, t15, traverser);
    }
    double u[3];
    // Every action is explored, in order. The subtrees share one random stream, so another order
    // would change the samples.
    for (int i = 0; i < na; ++i) u[i] = es(n.child + static_cast<std::uint32_t>(i), sigma[i] * pi, t15, traverser);
    double v = 0.0;
    for (int i = 0; i < na; ++i) v += sigma[i] * u[i];
    // No reach weight is needed, since the opponent's actions were already sampled with their own
    // probabilities.
    for (int i = 0; i < na; ++i) regret[i] = std::max(0.0, regret[i] + (u[i] - v));
    double* sum = &s.sum[static_cast<std::size_t>(iset) * 3];
    for (int i = 0; i < na; ++i) sum[i] = sum[i] + sigma[i] * (pi * t15);
    s.touched[iset] |= static_cast<std::uint8_t>((1u << na) - 1);
    return v;
  }
};

// Maps r to a deal with equal weight: 10 deals and r = 0.37 give 3. deals must not be zero. The
// range checks come before the cast because converting an out-of-range double is undefined, and
// the remainder wraps a product equal to deals back to 0.
std::uint64_t es_deal_index(double r, std::uint64_t deals) {
  const double x = std::floor(static_cast<double>(deals) * r);
  std::uint64_t i;
  if (!(x > 0.0)) {
    i = 0;
  } else if (x >= 18446744073709551616.0) {
    i = std::numeric_limits<std::uint64_t>::max();
  } else {
    i = static_cast<std::uint64_t>(x);
  }
  return i % deals;
}

}  // namespace

// Turns the text-keyed lock into flat arrays that the walk can index. A null or empty lock leaves
// applies empty, which Walker::locked reads as nothing locked.
LockTable compile_lock(const CompiledGame& g, const NodeLock* lock) {
  LockTable t;
  if (!lock) return t;
  t.player = lock->player;
  if (lock->table.empty()) return t;
  t.applies.assign(static_cast<std::size_t>(g.isets) * 2, 0);
  t.sigma.assign(static_cast<std::size_t>(g.isets) * 6, 0.0);
  for (std::uint32_t iset = 0; iset < g.isets; ++iset) {
    if (g.form_player(g.iset_form(iset)) != lock->player) continue;
    const auto it = lock->table.find(g.key_text(iset));
    if (it == lock->table.end()) continue;
    // Each action count is normalised separately: weights 1, 1, 2 give {0.5, 0.5} for two actions
    // and {0.25, 0.25, 0.5} for three. A label absent from the lock weighs zero.
    for (int na = 2; na <= 3; ++na) {
      double p[3] = {0.0, 0.0, 0.0};
      double total = 0.0;
      for (int i = 0; i < na; ++i) {
        const auto f = it->second.find(g.slot_label(iset, i));
        p[i] = f == it->second.end() ? 0.0 : f->second;
        total += p[i];
      }
      // Without weight on the available actions the slot stays unlocked, so weights 0, 0, 1 lock
      // only the three-action case.
      if (total <= kZeroSum) continue;
      const std::size_t k = static_cast<std::size_t>(iset) * 2 + static_cast<std::size_t>(na - 2);
      t.applies[k] = 1;
      for (int i = 0; i < na; ++i) t.sigma[k * 3 + static_cast<std::size_t>(i)] = p[i] / total;
    }
  }
  return t;
}

// Clears all training state and keeps pointers to the game and lock, which must outlive the
// trainer.
void init_trainer(Trainer& t, const CompiledGame& g, const LockTable& lock, bool es, std::uint64_t rng) {
  t.game = &g;
  t.lock = &lock;
  t.es = es;
  t.state.regret.assign(static_cast<std::size_t>(g.isets) * 3, 0.0);
  t.state.sum.assign(static_cast<std::size_t>(g.isets) * 3, 0.0);
  t.state.touched.assign(g.isets, 0);
  t.state.rng = rng;
}

// Iterations are numbered from start + 1, so start = 100 and count = 50 run 101 to 150. Passing
// the number already done keeps the averaging weights growing across calls.
void run_iterations(Trainer& t, std::uint64_t start, std::uint64_t count) {
  const CompiledGame& g = *t.game;
  Walker w{g, *t.lock, t.state};
  const std::uint64_t deals = g.deals();
  for (std::uint64_t it = start + 1; it <= start + count; ++it) {
    const double td = static_cast<double>(it);
    if (!t.es) {
      for (int pass = 0; pass < 2; ++pass) {
        // The deal: the first running sum that reaches r, else the last.
        const double r = uniform(t.state.rng);
        // With running sums {0.2, 0.7, 1.0}, r = 0.5 picks deal 1.
        const auto f = std::lower_bound(g.root_cumulative.begin(), g.root_cumulative.end(), r);
        const std::size_t d = f == g.root_cumulative.end() ? deals - 1 : static_cast<std::size_t>(f - g.root_cumulative.begin());
        // Every move to the next street takes a draw whose value is never used.
        t.state.rng += g.next_nodes * kSplitMixGamma;
        w.buckets = &g.deal_buckets[d * 6];
        w.showdown = g.showdown[d];
        if (pass == 0) {
          // With r1 = 0 this pass changes only player 0's strategy sums and player 1's regrets;
          // the second pass does the reverse.
          w.cfr(0, 1.0, 0.0, td);
        } else {
          w.cfr(0, 0.0, 1.0, td);
        }
      }
    } else {
      // Averaging weight t^1.5, so iteration 4 counts 8 times as much as iteration 1.
      const double t15 = td * std::sqrt(td);
      // Both players traverse, a lock or not: the locked player's unlocked
      // decisions train like any other, its locked ones play the lock.
      for (int traverser = 1; traverser >= 0; --traverser) {
        const double r = uniform(t.state.rng);
        const std::uint64_t d = es_deal_index(r, deals);
        w.buckets = &g.deal_buckets[d * 6];
        w.showdown = g.showdown[d];
        w.es(0, 1.0, t15, traverser);
      }
    }
  }
}

// Both states must have the same layout, as the sizes come from acc alone. acc keeps its own
// random state.
void merge_into(TrainState& acc, const TrainState& other) {
  for (std::size_t i = 0; i < acc.regret.size(); ++i) acc.regret[i] += other.regret[i];
  for (std::size_t i = 0; i < acc.sum.size(); ++i) acc.sum[i] += other.sum[i];
  for (std::size_t i = 0; i < acc.touched.size(); ++i) acc.touched[i] |= other.touched[i];
}

}  // namespace solve::engine
