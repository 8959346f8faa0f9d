// Best responses, profile values and exploitability on the compiled tree.
//
// A best-response pass adds into its accumulator in the walk order of the
// rules, the chosen action's subtree twice: the walk records its additions
// and the second walk of a chosen subtree is a mark that repeats the first's
// part of the record. The passes run on several threads, each sum still
// formed in the one-thread order; profile values of the deals run on several
// threads and are summed in deal order.
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "engine.h"
#include "parallel.h"

namespace solve::engine {
namespace {

constexpr std::int8_t kAbsent = -1;      // the guess holds no label for the key
constexpr std::int8_t kEmptyLabel = -2;  // the guess holds the empty label

// strategy_action_probability of the average strategy.
inline double average_probability(const DenseStrategy& a, std::uint32_t iset, int slot, int na) {
  return a.response_probability[(static_cast<std::size_t>(iset) * 2 + static_cast<std::size_t>(na - 2)) * 3 +
                                static_cast<std::size_t>(slot)];
}

// A pure strategy expanded into probabilities: its one label at 1.0 / 1.0.
inline double pure_probability(std::int8_t g, int slot, int na) {
  if (g == kAbsent) return 1.0 / static_cast<double>(na);
  return g == slot ? 1.0 / 1.0 : 0.0;
}

// A player's strategy in a profile: the average or an expanded pure guess.
struct Side {
  const DenseStrategy* average = nullptr;
  const std::vector<std::int8_t>* pure = nullptr;
  double probability(std::uint32_t iset, int slot, int na) const {
    return pure ? pure_probability((*pure)[iset], slot, na) : average_probability(*average, iset, slot, na);
  }
};

// One addition (index = iset * 3 + slot), or a mark that repeats the
// record's entries [from, to) (index = kRepeat).
struct Cell {
  std::uint32_t index;
  std::uint32_t from;
  union {
    double add;
    std::uint64_t to;
  };
};
constexpr std::uint32_t kRepeat = 0xFFFFFFFFu;

// An append-only record with an inline append.
struct Record {
  std::vector<Cell> cells;
  std::size_t size = 0;

  void clear() { size = 0; }
  void push(const Cell& c) {
    if (size == cells.size()) [[unlikely]]
      grow();
    cells[size++] = c;
  }
  [[gnu::noinline]] void grow() {
    std::vector<Cell> bigger;
    bigger.reserve(std::max<std::size_t>(256, cells.size() + cells.size() / 2));
    bigger.assign(cells.begin(), cells.end());
    bigger.resize(bigger.capacity());
    cells.swap(bigger);
  }
  const Cell& operator[](std::size_t i) const { return cells[i]; }
};

template <class Add>
void replay(const Record& log, std::size_t from, std::size_t to, Add&& add) {
  for (std::size_t k = from; k < to; ++k) {
    const Cell& c = log[k];
    if (c.index == kRepeat) {
      replay(log, c.from, static_cast<std::size_t>(c.to), add);
    } else {
      add(c.index, c.add);
    }
  }
}

struct DealView {
  const CompiledGame& g;
  const std::uint8_t* buckets;
  std::uint8_t showdown;

  double payoff(const Node& n) const {
    if (n.kind == NodeKind::Fold) return n.value;
    return showdown == 1 ? n.value : showdown == 0 ? -n.value : 0.0;
  }
  std::uint32_t iset(const Node& n) const { return n.iset_base + buckets[n.player * 3 + n.street]; }
};

double profile_value(const DealView& d, std::uint32_t at, const Side* sides) {
  const Node& n = d.g.nodes[at];
  switch (n.kind) {
    case NodeKind::Fold:
    case NodeKind::Showdown: return d.payoff(n);
    case NodeKind::Next: return 0.0 + 1.0 / 1.0 * profile_value(d, n.child, sides);  // a one-outcome sum
    case NodeKind::Decision: break;
  }
  const std::uint32_t iset = d.iset(n);
  const int na = n.actions;
  double v = 0.0;
  for (int a = 0; a < na; ++a) {
    const double q = sides[n.player].probability(iset, a, na);
    if (!(q > 0.0)) continue;
    v += q * profile_value(d, n.child + static_cast<std::uint32_t>(a), sides);
  }
  return v;
}

// The walk's additions go to one record per street (of the node that adds),
// so the additions into any one infoset keep their order and a thread that
// owns some streets' infosets can replay only those records.
struct BrWalk {
  const DealView& d;
  int responder;
  const std::vector<std::int8_t>& guess;
  const DenseStrategy& average;
  double chance;
  Record* logs;  // one per street
  int streets;

  // A leaf's value without a call.
  double child(std::uint32_t at, double b) {
    const Node& n = d.g.nodes[at];
    if (n.kind == NodeKind::Fold || n.kind == NodeKind::Showdown) return responder == 0 ? d.payoff(n) : -d.payoff(n);
    return walk(at, b);
  }

  double walk(std::uint32_t at, double b) {
    const Node& n = d.g.nodes[at];
    switch (n.kind) {
      case NodeKind::Fold:
      case NodeKind::Showdown: return responder == 0 ? d.payoff(n) : -d.payoff(n);
      case NodeKind::Next: return 0.0 + 1.0 / 1.0 * walk(n.child, b);
      case NodeKind::Decision: break;
    }
    const std::uint32_t iset = d.iset(n);
    const int na = n.actions;
    if (n.player != responder) {
      double v = 0.0;
      for (int a = 0; a < na; ++a) {
        const double q = average_probability(average, iset, a, na);
        if (!(q > 0.0)) continue;
        v += q * child(n.child + static_cast<std::uint32_t>(a), b * q);
      }
      return v;
    }
    const std::int8_t g = guess[iset];
    const int chosen = (g >= 0 && g < na) ? g : 0;
    return n.street + 1 == streets ? respond<true>(n, iset, chosen, b) : respond<false>(n, iset, chosen, b);
  }

  // The responder's node: every child walked, its value added; the chosen
  // child's additions (on this street and, before the last street, on the
  // later ones) repeated. The usual node is on the last street.
  template <bool Last>
  double respond(const Node& n, std::uint32_t iset, int chosen, double b) {
    const int street = n.street, na = n.actions;
    const double weight = chance * b;
    double u[3];
    std::size_t from[3] = {0, 0, 0}, to[3] = {0, 0, 0};
    for (int a = 0; a < na; ++a) {
      if (a == chosen) {
        if constexpr (Last) {
          from[street] = logs[street].size;
        } else {
          for (int s = street; s < streets; ++s) from[s] = logs[s].size;
        }
      }
      u[a] = child(n.child + static_cast<std::uint32_t>(a), b);
      if (a == chosen) {
        if constexpr (Last) {
          to[street] = logs[street].size;
        } else {
          for (int s = street; s < streets; ++s) to[s] = logs[s].size;
        }
      }
      Cell c{iset * 3 + static_cast<std::uint32_t>(a), 0, {}};
      c.add = u[a] * weight;
      logs[street].push(c);
    }
    for (int s = street; s < (Last ? street + 1 : streets); ++s) {
      if (to[s] == from[s]) continue;
      Cell c{kRepeat, static_cast<std::uint32_t>(from[s]), {}};
      c.to = to[s];
      logs[s].push(c);
    }
    return u[chosen];
  }
};

DealView view(const CompiledGame& g, std::size_t deal) { return {g, &g.deal_buckets[deal * 6], g.showdown[deal]}; }

// Threads worth using for one walk over every deal: small trees (the river)
// finish faster on one thread than the hand-over between threads costs.
unsigned walk_threads(const CompiledGame& g, unsigned threads) {
  const double work = static_cast<double>(g.nodes.size()) * static_cast<double>(g.deals());
  if (work < 2.0e6) return 1;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(g.deals() / 16, 1, std::max(1u, threads)));
}

// The label with the largest value among a key's labels in byte order, the
// later one on equal values.
int best_slot(std::uint32_t iset, std::uint8_t labels, const double* values, bool open) {
  const int* order = byte_order(open);
  int best = -1;
  double best_value = 0.0;
  for (int k = 0; k < 3; ++k) {
    const int slot = order[k];
    if (!(labels & (1u << slot))) continue;
    if (best < 0 || values[slot] >= best_value) {
      best = slot;
      best_value = values[slot];
    }
  }
  return best;
}

std::vector<std::int8_t> initial_guess(const CompiledGame& g, const DenseStrategy& a, int player) {
  std::vector<std::int8_t> guess(g.isets, kAbsent);
  if (g.deals() == 0) return guess;
  // Only the first deal is followed from the root, and no walk goes below a decision.
  const DealView d = view(g, 0);
  std::uint32_t at = 0;
  while (g.nodes[at].kind == NodeKind::Next) at = g.nodes[at].child;
  const Node& n = g.nodes[at];
  if (n.kind != NodeKind::Decision || n.player != player) return guess;
  const std::uint32_t iset = d.iset(n);
  if (a.has_table[iset] && a.has_label[iset]) {
    guess[iset] = static_cast<std::int8_t>(
        best_slot(iset, a.has_label[iset], &a.value[static_cast<std::size_t>(iset) * 3], g.iset_is_open(iset)));
  } else {
    guess[iset] = kEmptyLabel;
  }
  return guess;
}

// The sums of one pass: per infoset and slot the added values and whether
// any addition met it.
struct Totals {
  std::vector<double> acc;
  std::vector<std::uint8_t> met;  // iset * 3 + slot: 1 once an addition went there

  explicit Totals(std::uint32_t isets) : acc(static_cast<std::size_t>(isets) * 3), met(acc.size()) {}
  void add(std::uint32_t index, double value) {
    acc[index] += value;
    met[index] = 1;
  }
  void replay(const Record& log) {
    engine::replay(log, 0, log.size, [this](std::uint32_t index, double value) { add(index, value); });
  }
  // Each met infoset that `owned` accepts takes its best label into the
  // guess; the sums are emptied for the next pass.
  template <class Owned>
  void settle(const CompiledGame& g, std::vector<std::int8_t>& guess, Owned&& owned) {
    for (std::uint32_t iset = 0; iset < g.isets; ++iset) {
      const std::size_t at = static_cast<std::size_t>(iset) * 3;
      const auto labels = static_cast<std::uint8_t>(met[at] | met[at + 1] << 1 | met[at + 2] << 2);
      if (labels && owned(iset))
        guess[iset] = static_cast<std::int8_t>(best_slot(iset, labels, &acc[at], g.iset_is_open(iset)));
    }
    std::fill(acc.begin(), acc.end(), 0.0);
    std::fill(met.begin(), met.end(), 0);
  }
};

// Each deal is walked into records of its additions, which are then added
// into the sums, deal by deal, so every sum is formed in the order of the
// rules.
std::vector<std::int8_t> best_response(const CompiledGame& g, const DenseStrategy& a, int responder, int passes) {
  std::vector<std::int8_t> guess = initial_guess(g, a, responder);
  const std::uint64_t deals = g.deals();
  Totals totals(g.isets);
  Record logs[3];
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint64_t i = 0; i < deals; ++i) {
      for (Record& log : logs) log.clear();
      const DealView d = view(g, static_cast<std::size_t>(i));
      BrWalk walker{d, responder, guess, a, g.root_weight, logs, g.streets};
      (void)walker.walk(0, 1.0);
      for (const Record& log : logs) totals.replay(log);
    }
    totals.settle(g, guess, [](std::uint32_t) { return true; });
  }
  return guess;
}

// Thrown inside a thread that sees another thread of its solve fail.
struct Stopped {};

struct alignas(64) Mark {
  std::atomic<std::uint64_t> value{0};
};

// Lets the threads of one shared best response wait for each other: a short
// spin, then sleep until a thread reports a change (a thread that spins on
// a busy machine takes the core from the one it waits for). A change is
// stored sequentially consistent before notify(), so a thread going to sleep
// either sees it or is woken.
class Signal {
 public:
  void notify() {
    if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    epoch_.notify_all();
  }

  // Returns once done() holds.
  template <class Done>
  void wait_until(Done&& done) {
    for (unsigned spins = 0; spins < kSpins; ++spins) {
      if (done()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
      const std::uint32_t epoch = epoch_.load(std::memory_order_seq_cst);
      if (done()) break;
      epoch_.wait(epoch, std::memory_order_seq_cst);
    }
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
  }

 private:
  static constexpr unsigned kSpins = 1024;
  alignas(64) std::atomic<std::uint32_t> epoch_{0};
  alignas(64) std::atomic<std::uint32_t> sleepers_{0};
};

// One responder's best response on several threads. Deals are numbered
// across passes (pass * deals + deal). Every thread walks deals it claims in
// small batches into a ring of records, each slot marked ready with its
// deal's number, and adds, in deal order, every record's additions into the
// infosets of its own share: infosets are shared out by street and bucket,
// and all additions of a deal on one street go to the responder's bucket on
// that street, i.e. to one record and one thread. Each sum thus gets the
// additions of the one-thread order; a slot is written again once every
// thread has added it.
class SharedResponse {
 public:
  SharedResponse(const CompiledGame& g, const DenseStrategy& a, int responder, int passes, unsigned members,
                 const std::atomic<bool>& stop)
      : guess(initial_guess(g, a, responder)),
        g_(g),
        a_(a),
        responder_(responder),
        passes_(passes),
        members_(members),
        stop_(stop),
        batch_(std::clamp<std::uint64_t>(kBatchNodes / std::max<std::size_t>(1, g.nodes.size()), 1, 64)),
        ring_size_(members * std::max<std::uint64_t>(2 * batch_, kRingNodes / std::max<std::size_t>(1, g.nodes.size()))),
        ring_(new Slot[ring_size_]),
        added_(new Mark[members]),
        owner_(static_cast<std::size_t>(g.streets) * g.buckets) {
    for (std::size_t k = 0; k < owner_.size(); ++k) owner_[k] = static_cast<unsigned>(k % members);
  }

  // The body of thread `member`: every pass, then the guess holds the best response.
  void run(unsigned member) {
    Totals totals(g_.isets);
    const std::uint64_t deals = g_.deals();
    for (int pass = 0; pass < passes_; ++pass) {
      const std::uint64_t base = static_cast<std::uint64_t>(pass) * deals, end = base + deals;
      std::uint64_t next = base;  // the next deal this thread adds
      while (next < end) {
        bool moved = false;
        while (next < end && recorded(next)) {
          add_share(ring_[next % ring_size_], next - base, member, totals);
          added_[member].value.store(++next, std::memory_order_seq_cst);
          signal_.notify();
          moved = true;
        }
        if (walk_batch(base, end)) moved = true;
        if (!moved) signal_.wait_until([&] { return stopped() || (next < end && recorded(next)) || room(end); });
        if (stopped()) throw Stopped{};
      }
      totals.settle(g_, guess, [&](std::uint32_t iset) { return owner(g_.iset_street(iset), iset % g_.buckets) == member; });
      // Every thread has settled its share before the next pass walks with the guess.
      const std::uint64_t round = round_.value.load(std::memory_order_seq_cst);
      if (arrived_.value.fetch_add(1, std::memory_order_seq_cst) + 1 == members_) {
        arrived_.value.store(0, std::memory_order_seq_cst);
        round_.value.store(round + 1, std::memory_order_seq_cst);
        signal_.notify();
      } else {
        signal_.wait_until([&] { return stopped() || round_.value.load(std::memory_order_seq_cst) != round; });
        if (stopped()) throw Stopped{};
      }
    }
  }

  // Wakes the threads after another thread failed.
  void wake() { signal_.notify(); }

  std::vector<std::int8_t> guess;

 private:
  // A claim covers about kBatchNodes tree nodes; the ring holds about
  // kRingNodes per thread (records grow with the tree), at least two claims.
  static constexpr std::size_t kBatchNodes = 8192;
  static constexpr std::size_t kRingNodes = 40000;

  struct Slot {
    Record logs[3];
    Mark ready;  // the number + 1 of the deal recorded here
  };

  bool stopped() const { return stop_.load(std::memory_order_seq_cst); }
  bool recorded(std::uint64_t q) const {
    return ring_[q % ring_size_].ready.value.load(std::memory_order_seq_cst) == q + 1;
  }
  unsigned owner(std::uint64_t street, std::uint64_t bucket) const { return owner_[street * g_.buckets + bucket]; }

  std::uint64_t least_added() const {
    std::uint64_t least = added_[0].value.load(std::memory_order_seq_cst);
    for (unsigned m = 1; m < members_; ++m) least = std::min(least, added_[m].value.load(std::memory_order_seq_cst));
    return least;
  }

  // The next batch of the pass is unclaimed and fits in the ring.
  bool room(std::uint64_t end) const {
    const std::uint64_t first = claimed_.value.load(std::memory_order_relaxed);
    return first < end && first + std::min(batch_, end - first) <= least_added() + ring_size_;
  }

  // Claims the next few deals of the pass while the ring has room for them and walks them.
  bool walk_batch(std::uint64_t base, std::uint64_t end) {
    std::uint64_t first = claimed_.value.load(std::memory_order_relaxed), n = 0;
    for (;;) {
      if (first >= end) return false;
      n = std::min(batch_, end - first);
      if (first + n > least_added() + ring_size_) return false;
      if (claimed_.value.compare_exchange_weak(first, first + n, std::memory_order_relaxed)) break;
    }
    for (std::uint64_t q = first; q < first + n; ++q) {
      Slot& slot = ring_[q % ring_size_];
      for (Record& log : slot.logs) log.clear();
      const DealView d = view(g_, static_cast<std::size_t>(q - base));
      BrWalk walker{d, responder_, guess, a_, g_.root_weight, slot.logs, g_.streets};
      (void)walker.walk(0, 1.0);
      slot.ready.value.store(q + 1, std::memory_order_seq_cst);
      signal_.notify();
    }
    return true;
  }

  void add_share(const Slot& slot, std::uint64_t deal, unsigned member, Totals& totals) const {
    const std::uint8_t* buckets =
        &g_.deal_buckets[static_cast<std::size_t>(deal) * 6 + static_cast<std::size_t>(responder_) * 3];
    for (int s = 0; s < g_.streets; ++s)
      if (owner(static_cast<std::uint64_t>(s), buckets[s]) == member) totals.replay(slot.logs[s]);
  }

  const CompiledGame& g_;
  const DenseStrategy& a_;
  int responder_;
  int passes_;
  unsigned members_;
  const std::atomic<bool>& stop_;
  std::uint64_t batch_, ring_size_;
  std::unique_ptr<Slot[]> ring_;
  std::unique_ptr<Mark[]> added_;  // per thread: deals it has added
  Mark claimed_;                    // deals claimed for walking
  Mark arrived_, round_;            // the barrier at the end of a pass
  Signal signal_;
  std::vector<unsigned> owner_;  // street * buckets + bucket -> thread
};

// The best responses of `responders` against the average strategy. With
// several threads the responders run at the same time, each on its share of
// the threads; the results do not depend on the thread count.
std::vector<std::vector<std::int8_t>> best_responses(const CompiledGame& g, const DenseStrategy& a,
                                                     const std::vector<int>& responders, int passes, unsigned threads) {
  const unsigned count = static_cast<unsigned>(responders.size());
  std::vector<std::vector<std::int8_t>> out(count);
  threads = walk_threads(g, threads);
  if (threads < 2 || count == 0) {
    for (unsigned r = 0; r < count; ++r) out[r] = best_response(g, a, responders[r], passes);
    return out;
  }
  threads = std::max(threads, count);
  std::vector<unsigned> first(count + 1, 0);  // responder r runs on threads first[r] .. first[r + 1] - 1
  for (unsigned r = 0; r < count; ++r) first[r + 1] = first[r] + threads / count + (r < threads % count ? 1 : 0);
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<SharedResponse>> shared(count);
  for (unsigned r = 0; r < count; ++r)
    if (first[r + 1] - first[r] > 1)
      shared[r] = std::make_unique<SharedResponse>(g, a, responders[r], passes, first[r + 1] - first[r], stop);
  auto give_up = [&] {
    stop.store(true, std::memory_order_seq_cst);
    for (auto& sr : shared)
      if (sr) sr->wake();
  };
  detail::run_workers(
      threads,
      [&](unsigned w) {
        const unsigned r = static_cast<unsigned>(std::upper_bound(first.begin(), first.end(), w) - first.begin()) - 1;
        try {
          if (shared[r]) {
            shared[r]->run(w - first[r]);
          } else {
            out[r] = best_response(g, a, responders[r], passes);
          }
        } catch (const Stopped&) {
          // another thread failed; its exception ends the solve
        } catch (...) {
          give_up();
          throw;
        }
      },
      give_up);
  for (unsigned r = 0; r < count; ++r)
    if (shared[r]) out[r] = std::move(shared[r]->guess);
  return out;
}

double root_value(const CompiledGame& g, const Side* sides, unsigned threads) {
  const std::size_t deals = g.deals();
  std::vector<double> values(deals);
  std::atomic<std::size_t> next{0};
  constexpr std::size_t kChunk = 16;
  detail::run_workers(walk_threads(g, threads), [&](unsigned) {
    for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) * kChunk < deals;)
      for (std::size_t i = c * kChunk; i < std::min(deals, (c + 1) * kChunk); ++i)
        values[i] = profile_value(view(g, i), 0, sides);
  });
  double v = 0.0;
  for (std::size_t i = 0; i < deals; ++i) v += g.root_weight * values[i];
  return v;
}

}  // namespace

double exploitability(const CompiledGame& g, const DenseStrategy& average, const NodeLock* lock, int passes,
                      unsigned threads) {
  const Side avg{&average, nullptr};
  if (!lock) {
    const auto br = best_responses(g, average, {0, 1}, passes, threads);
    const auto& br0 = br[0];
    const auto& br1 = br[1];
    const Side aa[2] = {avg, avg};
    const Side ba[2] = {Side{nullptr, &br0}, avg};
    const Side ab[2] = {avg, Side{nullptr, &br1}};
    const double d = root_value(g, aa, threads);
    const double e = root_value(g, ba, threads);
    const double f = root_value(g, ab, threads);
    return std::max(0.0, (e - d) + (d - f));
  }
  const int free_player = 1 - lock->player;
  const auto br = std::move(best_responses(g, average, {free_player}, passes, threads)[0]);
  const Side aa[2] = {avg, avg};
  if (free_player == 1) {
    const Side ab[2] = {avg, Side{nullptr, &br}};
    return std::max(0.0, root_value(g, aa, threads) - root_value(g, ab, threads));
  }
  const Side ba[2] = {Side{nullptr, &br}, avg};
  return std::max(0.0, root_value(g, ba, threads) - root_value(g, aa, threads));
}

std::vector<double> deal_values(const CompiledGame& g, const DenseStrategy& s, unsigned threads) {
  struct Walk {
    const DealView& d;
    const DenseStrategy& s;
    double value(std::uint32_t at) const {
      const Node& n = d.g.nodes[at];
      switch (n.kind) {
        case NodeKind::Fold:
        case NodeKind::Showdown: return d.payoff(n);
        case NodeKind::Next: return 0.0 + 1.0 / 1.0 * value(n.child);
        case NodeKind::Decision: break;
      }
      const std::uint32_t iset = d.iset(n);
      const int na = n.actions;
      const double total = s.has_table[iset] ? s.total[iset] : 0.0;
      double v = 0.0;
      for (int a = 0; a < na; ++a) {
        double q;
        if (total <= kZeroSum) {
          q = 1.0 / static_cast<double>(na);
        } else {
          q = (s.has_label[iset] & (1u << a)) ? s.value[static_cast<std::size_t>(iset) * 3 + a] : 0.0;
        }
        if (!(q > 0.0)) continue;
        v += q * value(n.child + static_cast<std::uint32_t>(a));
      }
      return v;
    }
  };
  const std::size_t deals = g.deals();
  std::vector<double> out(deals);
  std::atomic<std::size_t> next{0};
  constexpr std::size_t kChunk = 16;
  detail::run_workers(walk_threads(g, threads), [&](unsigned) {
    for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) * kChunk < deals;)
      for (std::size_t i = c * kChunk; i < std::min(deals, (c + 1) * kChunk); ++i) {
        const DealView d = view(g, i);
        out[i] = Walk{d, s}.value(0);
      }
  });
  return out;
}

}  // namespace solve::engine
