// Best responses, profile values and exploitability on the compiled tree.
//
// A best-response pass adds into its accumulator in the walk order of the
// rules, the chosen action's subtree twice: the walk records its additions
// and the second walk of a chosen subtree is a mark that repeats the first's
// part of the record. The passes run on several threads, each sum still
// formed in the one-thread order; profile values of the deals run on several
// threads (every profile of one exploitability in one share-out) and are
// summed in deal order.
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "cpus.h"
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

// One addition (index = form * 3 + slot of the infoset; the record's street
// and the deal's bucket on it give the rest), or a mark that repeats the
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
    // A late walk that is walked again may still read while a share settles
    // (its record is then dropped): the guess is read and settled atomically.
    const std::int8_t g =
        std::atomic_ref<std::int8_t>(const_cast<std::int8_t&>(guess[iset])).load(std::memory_order_relaxed);
    const int chosen = (g >= 0 && g < na) ? g : 0;
    return n.street + 1 == streets ? respond<true>(n, chosen, b) : respond<false>(n, chosen, b);
  }

  // The responder's node: every child walked, its value added; the chosen
  // child's additions (on this street and, before the last street, on the
  // later ones) repeated. The usual node is on the last street.
  template <bool Last>
  double respond(const Node& n, int chosen, double b) {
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
      Cell c{n.form * 3 + static_cast<std::uint32_t>(a), 0, {}};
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

// A best response uses one thread more per kThreadSeconds of its measured
// one-thread time, and threads share a responder only when a deal costs at
// least kShareDealSeconds; a thread claims about kClaimNodes nodes' walk at a
// time; the record slots of one best-response phase take about kRingBytes,
// whatever the thread count. The probe walks about kProbeNodes.
constexpr double kThreadSeconds = 0.002;
constexpr double kShareDealSeconds = 10e-6;
constexpr std::size_t kClaimNodes = 8192;
constexpr std::size_t kRingBytes = std::size_t{4} << 20;
constexpr std::size_t kProbeNodes = 65536;
constexpr std::uint64_t kMostClaim = 64;
constexpr int kSlotBits = 24;
constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;
constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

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

// The sums of one pass in shares: share street * buckets + bucket holds the
// infosets of the responder's bucket on that street, the only ones a deal's
// record of that street adds into. Each share's sums are apart from the
// others' (a cache line at least), so threads adding to different shares do
// not share lines.
class ShareSums {
 public:
  explicit ShareSums(const CompiledGame& g)
      : g_(g),
        stride_((static_cast<std::size_t>(g.forms) * 3 + 7) / 8 * 8),
        met_stride_((stride_ + 63) / 64 * 64),
        sums_(shares() * stride_ + 8),
        met_(shares() * met_stride_ + 64),
        acc_(aligned(sums_.data())),
        flags_(aligned(met_.data())) {}

  std::size_t shares() const { return static_cast<std::size_t>(g_.streets) * g_.buckets; }

  // The share a deal's record of `street` adds into.
  std::size_t share_of(std::size_t deal, int responder, int street) const {
    return static_cast<std::size_t>(street) * g_.buckets +
           g_.deal_buckets[deal * 6 + static_cast<std::size_t>(responder) * 3 + static_cast<std::size_t>(street)];
  }

  void add(std::size_t share, const Record& log) {
    double* acc = acc_ + share * stride_;
    std::uint8_t* met = flags_ + share * met_stride_;
    replay(log, 0, log.size, [acc, met](std::uint32_t index, double value) {
      acc[index] += value;
      met[index] = 1;
    });
  }

  // Each met infoset of the share takes its best label into the guess; the
  // share's sums are emptied for the next pass.
  void settle(std::size_t share, std::vector<std::int8_t>& guess) {
    const std::uint32_t street = static_cast<std::uint32_t>(share / g_.buckets);
    const std::uint32_t bucket = static_cast<std::uint32_t>(share % g_.buckets);
    double* acc = acc_ + share * stride_;
    std::uint8_t* met = flags_ + share * met_stride_;
    for (std::uint32_t form = 0; form < g_.forms; ++form) {
      const std::size_t at = static_cast<std::size_t>(form) * 3;
      const auto labels = static_cast<std::uint8_t>(met[at] | met[at + 1] << 1 | met[at + 2] << 2);
      if (!labels) continue;
      const std::uint32_t iset = static_cast<std::uint32_t>((street * g_.forms + form) * g_.buckets + bucket);
      std::atomic_ref<std::int8_t>(guess[iset])
          .store(static_cast<std::int8_t>(best_slot(iset, labels, &acc[at], form < 2)), std::memory_order_relaxed);
    }
    std::fill(acc, acc + stride_, 0.0);
    std::fill(met, met + stride_, std::uint8_t{0});
  }

 private:
  template <class T>
  static T* aligned(T* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    return p + ((64 - at % 64) % 64) / sizeof(T);
  }

  const CompiledGame& g_;
  std::size_t stride_;      // per share: form * 3 + slot, a whole number of cache lines
  std::size_t met_stride_;  // the same for the flags
  std::vector<double> sums_;
  std::vector<std::uint8_t> met_;  // 1 once an addition went there
  double* acc_;                    // share * stride_ within sums_
  std::uint8_t* flags_;            // share * met_stride_ within met_
};

// Walks deal i with the guess into the records, one per street.
void walk_deal(const CompiledGame& g, const DenseStrategy& a, int responder, const std::vector<std::int8_t>& guess,
               std::size_t i, Record* logs) {
  for (int s = 0; s < 3; ++s) logs[s].clear();
  const DealView d = view(g, i);
  BrWalk walker{d, responder, guess, a, g.root_weight, logs, g.streets};
  (void)walker.walk(0, 1.0);
}

// Walks counted for a progress display: adds of this many at a time, so
// that cheap deals do not contend for the counter.
constexpr std::uint64_t kWalkReport = 64;

// Each deal is walked into records of its additions, which are then added
// into the sums, deal by deal, so every sum is formed in the order of the
// rules. `walked`, when given, counts the walks.
std::vector<std::int8_t> best_response(const CompiledGame& g, const DenseStrategy& a, int responder, int passes,
                                       std::atomic<std::uint64_t>* walked) {
  std::vector<std::int8_t> guess = initial_guess(g, a, responder);
  const std::uint64_t deals = g.deals();
  ShareSums sums(g);
  Record logs[3];
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint64_t i = 0; i < deals; ++i) {
      walk_deal(g, a, responder, guess, static_cast<std::size_t>(i), logs);
      for (int s = 0; s < g.streets; ++s) sums.add(sums.share_of(static_cast<std::size_t>(i), responder, s), logs[s]);
      if (walked && (i + 1 == deals || (i + 1) % kWalkReport == 0))
        walked->fetch_add((i + 1) % kWalkReport == 0 ? kWalkReport : (i + 1) % kWalkReport, std::memory_order_relaxed);
    }
    for (std::size_t share = 0; share < sums.shares(); ++share) sums.settle(share, guess);
  }
  return guess;
}

std::atomic<ResponseWatch*> g_watch{nullptr};

// Thrown inside a thread that sees another thread of its solve fail.
struct Stopped {};

struct alignas(64) Mark {
  std::atomic<std::uint64_t> value{0};
};

// Lets the threads of one shared best response wait for work: a short spin,
// then sleep until a thread reports a change (a thread that spins on a busy
// machine takes the core from the one it waits for). A change is stored
// sequentially consistent before notify(), so a thread going to sleep either
// sees it or is woken.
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

// How one shared best response uses its threads: deals per claim and
// record slots in all, at least one more than threads.
struct SharePlan {
  std::uint64_t claim = 1;
  std::uint64_t slots = 2;
};

// One responder's best response on several threads, none of which waits on
// a particular other. Deals are numbered across passes (pass * deals +
// deal). A thread claims the next few deals and walks each into a free slot
// of its own, then publishes the slot as the deal's record. The sums are in shares
// (ShareSums), each with a try-lock and its place in its own list of the
// deals that add into it: any thread that finds a share whose next deal is
// ready takes its lock and adds its run of ready deals, so each sum gets its
// additions in the one-thread order. The walker itself first tries the
// shares its deal adds into, while the records are in its cache. A slot is
// free again once every share its deal adds into has added it, so a thread
// that stalls holds up only the shares of its own deals, and only until an
// idle thread walks such a late deal again (rescue) in one of the spare
// slots the threads share; the walk that ends second is dropped, also when
// it ends a pass later. A share that adds the last deal of a pass settles
// its part of the guess, and the next pass is claimed once every share has
// settled (a walk reads the guess of exactly the shares its deal adds into).
class SharedResponse {
 public:
  SharedResponse(const CompiledGame& g, const DenseStrategy& a, int responder, int passes, unsigned members,
                 SharePlan plan, const std::atomic<bool>& stop, std::atomic<std::uint64_t>* walked)
      : guess(initial_guess(g, a, responder)),
        g_(g),
        a_(a),
        responder_(responder),
        members_(members),
        stop_(stop),
        walked_(walked),
        deals_(g.deals()),
        total_(static_cast<std::uint64_t>(passes) * g.deals()),
        walking_(plan.slots / members > 1 ? plan.slots / members - 1 : 1),
        spares_(plan.slots > walking_ * members ? plan.slots - walking_ * members : 1),
        claim_(std::clamp<std::uint64_t>(plan.claim, 1, walking_)),
        ring_(new Slot[walking_ * members + spares_]),
        late_(std::min(2 * members * claim_, 1 + (members - 1) * walking_)),
        state_(new std::atomic<std::uint64_t>[static_cast<std::size_t>(deals_)]),
        sums_(g),
        shares_(new Share[sums_.shares()]),
        begin_(sums_.shares() + 1, 0),
        list_(static_cast<std::size_t>(g.deals()) * static_cast<std::size_t>(g.streets)) {
    for (std::size_t i = 0; i < deals_; ++i) state_[i].store(0, std::memory_order_relaxed);
    const std::size_t count = sums_.shares();
    for (std::size_t i = 0; i < deals_; ++i)
      for (int s = 0; s < g.streets; ++s) ++begin_[sums_.share_of(i, responder, s) + 1];
    for (std::size_t k = 0; k < count; ++k) {
      begin_[k + 1] += begin_[k];
      if (begin_[k + 1] > begin_[k]) ++active_;
    }
    std::vector<std::size_t> at(begin_.begin(), begin_.end() - 1);
    for (std::size_t i = 0; i < deals_; ++i)
      for (int s = 0; s < g.streets; ++s) list_[at[sums_.share_of(i, responder, s)]++] = static_cast<std::uint32_t>(i);
    for (std::size_t k = 0; k < count; ++k) shares_[k].end = static_cast<std::uint64_t>(passes) * length(k);
    settle_target_ = static_cast<std::uint64_t>(passes) * active_;
  }

  // The body of thread `member`: it returns once the guess holds the best response.
  void run(unsigned member) {
    const std::size_t start = sums_.shares() * member / members_;
    for (;;) {
      if (stopped()) throw Stopped{};
      if (finished()) return;
      bool moved = add_ready(start);
      if (walk_claim(member)) moved = true;
      if (!moved) moved = rescue(member);
      if (!moved)
        signal_.wait_until([&] {
          return stopped() || finished() || any_ready() || room(member) || late_deal(member) < total_;
        });
    }
  }

  // Wakes the threads after another thread failed.
  void wake() { signal_.notify(); }

  // Record slots not free: none once every thread has returned from run().
  std::uint64_t slots_taken() const {
    std::uint64_t n = 0;
    for (std::uint64_t k = 0; k < walking_ * members_ + spares_; ++k)
      n += ring_[k].free.load(std::memory_order_seq_cst) ? 0 : 1;
    return n;
  }

  std::vector<std::int8_t> guess;

 private:
  struct alignas(64) Slot {
    Record logs[3];
    std::atomic<int> pending{0};  // shares still to add the deal
    std::atomic<bool> free{true};
  };

  struct alignas(64) Share {
    std::atomic<bool> busy{false};       // the try-lock
    std::atomic<std::uint64_t> next{0};  // place in the list across passes: pass * length + k
    std::uint64_t end = 0;
  };

  std::size_t length(std::size_t share) const { return begin_[share + 1] - begin_[share]; }
  // The number of the deal at place k of a share's list.
  std::uint64_t deal_at(std::size_t share, std::uint64_t k) const {
    const std::uint64_t len = length(share);
    return k / len * deals_ + list_[begin_[share] + k % len];
  }

  bool stopped() const { return stop_.load(std::memory_order_seq_cst); }
  bool finished() const { return settled_.value.load(std::memory_order_seq_cst) == settle_target_; }
  // The slot holding deal q once it is recorded, else null.
  Slot* recorded(std::uint64_t q) const {
    const std::uint64_t state = state_[q % deals_].load(std::memory_order_seq_cst);
    return state >> kSlotBits == q + 1 ? &ring_[state & kSlotMask] : nullptr;
  }
  // Makes the walk of deal q in `slot` the deal's record, unless another
  // walk of it was first, or the same deal of a later pass is recorded
  // already (this walk stalled across a pass): its record is in use.
  bool publish(std::uint64_t q, std::uint32_t slot) {
    std::atomic<std::uint64_t>& state = state_[q % deals_];
    std::uint64_t seen = state.load(std::memory_order_seq_cst);
    do {
      if (seen >> kSlotBits > q) return false;
    } while (!state.compare_exchange_weak(seen, (q + 1) << kSlotBits | slot, std::memory_order_seq_cst));
    return true;
  }
  bool ready(std::size_t share) const {
    const Share& s = shares_[share];
    const std::uint64_t k = s.next.load(std::memory_order_seq_cst);
    return k < s.end && !s.busy.load(std::memory_order_relaxed) && recorded(deal_at(share, k));
  }
  bool any_ready() const {
    for (std::size_t k = 0; k < sums_.shares(); ++k)
      if (ready(k)) return true;
    return false;
  }

  // The size of the next claim from deal `first` on, at most `most` deals,
  // if the guess of its pass is settled.
  std::uint64_t claimable(std::uint64_t first, std::uint64_t most) const {
    if (first >= total_ || most == 0) return 0;
    const std::uint64_t pass = first / deals_;
    if (settled_.value.load(std::memory_order_seq_cst) < pass * active_) return 0;
    return std::min(most, (pass + 1) * deals_ - first);
  }
  std::uint64_t free_slots(unsigned member, std::uint64_t most, std::uint32_t* out) const {
    std::uint64_t n = 0;
    const std::uint64_t base = static_cast<std::uint64_t>(member) * walking_;
    for (std::uint64_t k = base; k < base + walking_ && n < most; ++k)
      if (ring_[k].free.load(std::memory_order_seq_cst)) out[n++] = static_cast<std::uint32_t>(k);
    return n;
  }
  bool room(unsigned member) const {
    std::uint32_t slot = 0;
    return free_slots(member, 1, &slot) == 1 && claimable(claimed_.value.load(std::memory_order_seq_cst), 1) > 0;
  }

  bool walk_claim(unsigned member) {
    std::uint32_t slots[kMostClaim];
    const std::uint64_t have = free_slots(member, claim_, slots);
    std::uint64_t first = claimed_.value.load(std::memory_order_seq_cst), n = 0;
    do {
      if ((n = claimable(first, have)) == 0) return false;
    } while (!claimed_.value.compare_exchange_weak(first, first + n, std::memory_order_seq_cst));
    for (std::uint64_t j = 0; j < n; ++j) walk_into(first + j, slots[j]);
    return true;
  }

  void walk_into(std::uint64_t q, std::uint32_t at) {
    const std::size_t deal = static_cast<std::size_t>(q % deals_);
    Slot& slot = ring_[at];
    slot.free.store(false, std::memory_order_relaxed);
    walk_deal(g_, a_, responder_, guess, deal, slot.logs);
    slot.pending.store(g_.streets, std::memory_order_relaxed);
    if (ResponseWatch* w = g_watch.load(std::memory_order_acquire)) w->walked(responder_, q, at >= walking_ * members_);
    if (!publish(q, at)) {
      slot.free.store(true, std::memory_order_seq_cst);
      signal_.notify();
      return;
    }
    signal_.notify();
    if (walked_) walked_->fetch_add(1, std::memory_order_relaxed);
    // The records are still in this thread's cache: add them now to the
    // shares that wait for this deal.
    for (int s = 0; s < g_.streets; ++s) try_add(sums_.share_of(deal, responder_, s));
    if (ResponseWatch* w = g_watch.load(std::memory_order_acquire)) w->published(responder_, q);
  }

  // The earliest deal a share waits for that was claimed long ago (its
  // walker is late: stalled or off its core) and is not yet recorded, if a
  // spare slot is free to walk it again; else total_. Once no deal can be
  // claimed until the pass is settled, every claimed deal is late.
  std::uint64_t late_deal(unsigned member) const {
    if (free_spare(member) == kNoSlot) return total_;
    const std::uint64_t claimed = claimed_.value.load(std::memory_order_seq_cst);
    const std::uint64_t since = claimable(claimed, 1) > 0 ? late_ : 1;
    std::uint64_t late = total_;
    for (std::size_t k = 0; k < sums_.shares(); ++k) {
      const Share& s = shares_[k];
      const std::uint64_t at = s.next.load(std::memory_order_seq_cst);
      if (at >= s.end) continue;
      const std::uint64_t q = deal_at(k, at);
      if (q < late && q + since <= claimed && !recorded(q)) late = q;
    }
    return late;
  }
  // A free spare slot, looked for from this thread's own place among them,
  // or kNoSlot.
  std::uint32_t free_spare(unsigned member) const {
    const std::uint64_t first = walking_ * members_;
    for (std::uint64_t j = 0; j < spares_; ++j) {
      const std::uint64_t k = first + (member + j) % spares_;
      if (ring_[k].free.load(std::memory_order_seq_cst)) return static_cast<std::uint32_t>(k);
    }
    return kNoSlot;
  }

  // Walks a late deal again in a spare slot: whichever walk ends first is
  // the deal's record (both are equal), so no thread waits on one that stalls.
  bool rescue(unsigned member) {
    const std::uint64_t q = late_deal(member);
    if (q >= total_) return false;
    // Another thread may take the same spare first.
    for (std::uint32_t at; (at = free_spare(member)) != kNoSlot;) {
      bool free = true;
      if (ring_[at].free.compare_exchange_strong(free, false, std::memory_order_seq_cst)) {
        walk_into(q, at);
        return true;
      }
    }
    return false;
  }

  // Adds the runs of ready deals of every share this thread can lock, from `start` on.
  bool add_ready(std::size_t start) {
    bool moved = false;
    const std::size_t count = sums_.shares();
    for (std::size_t j = 0; j < count; ++j) moved |= try_add((start + j) % count);
    return moved;
  }

  bool try_add(std::size_t k) {
    Share& share = shares_[k];
    if (!ready(k) || share.busy.exchange(true, std::memory_order_acquire)) return false;
    const bool moved = add_run(k);
    share.busy.store(false, std::memory_order_release);
    signal_.notify();
    return moved;
  }

  bool add_run(std::size_t k) {
    Share& share = shares_[k];
    const int street = static_cast<int>(k / g_.buckets);
    const std::uint64_t len = length(k);
    std::uint64_t at = share.next.load(std::memory_order_relaxed);
    const std::uint64_t from = at;
    while (at < share.end) {
      const std::uint64_t q = deal_at(k, at);
      Slot* slot = recorded(q);
      if (!slot) break;
      sums_.add(k, slot->logs[street]);
      share.next.store(++at, std::memory_order_seq_cst);
      if (slot->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slot->free.store(true, std::memory_order_seq_cst);
        signal_.notify();
      }
      if (at % len == 0) {
        sums_.settle(k, guess);
        settled_.value.fetch_add(1, std::memory_order_seq_cst);
        signal_.notify();
      }
    }
    return at != from;
  }

  const CompiledGame& g_;
  const DenseStrategy& a_;
  int responder_;
  unsigned members_;
  const std::atomic<bool>& stop_;
  std::atomic<std::uint64_t>* walked_;  // published walks, when counted
  std::uint64_t deals_, total_;
  std::uint64_t walking_;  // slots a thread walks its claims into
  std::uint64_t spares_;   // slots any thread walks a late deal again into
  std::uint64_t claim_;
  // Thread `member`'s slots at member * walking_ + k, then the spares.
  std::unique_ptr<Slot[]> ring_;
  // Deals claimed since a late deal's claim: no more than the other threads'
  // slots hold, so they reach it even if every deal they walk waits for it.
  std::uint64_t late_;
  // Per deal: (its number + 1) << kSlotBits | the slot of its record.
  std::unique_ptr<std::atomic<std::uint64_t>[]> state_;
  ShareSums sums_;
  std::unique_ptr<Share[]> shares_;
  std::vector<std::size_t> begin_;    // share -> its list's first place in list_
  std::vector<std::uint32_t> list_;   // each share's deals in deal order, share after share
  std::uint64_t active_ = 0;          // shares some deal adds into
  std::uint64_t settle_target_ = 0;
  Mark claimed_;  // deals claimed for walking
  Mark settled_;  // shares that have settled a pass
  Signal signal_;
};

// The one-thread cost of a best response and the size of a deal's records,
// from walking and adding the first few deals, timed by the thread's own CPU
// time so that a busy machine does not make the deals look dearer.
struct Probe {
  double deal_seconds = 0.0;  // one deal
  double seconds = 0.0;       // the whole best response
  std::size_t cells = 0;      // the most a deal recorded
};

Probe probe(const CompiledGame& g, const DenseStrategy& a, int responder, int passes) {
  const std::uint64_t deals = g.deals();
  const std::uint64_t n = std::clamp<std::uint64_t>(kProbeNodes / std::max<std::size_t>(1, g.nodes.size()), 1,
                                                    std::min<std::uint64_t>(deals, 64));
  const std::vector<std::int8_t> guess = initial_guess(g, a, responder);
  ShareSums sums(g);
  Record logs[3];
  Probe p;
  const double start = detail::thread_cpu_seconds();
  for (std::uint64_t i = 0; i < n; ++i) {
    walk_deal(g, a, responder, guess, static_cast<std::size_t>(i), logs);
    std::size_t cells = 0;
    for (int s = 0; s < g.streets; ++s) {
      sums.add(sums.share_of(static_cast<std::size_t>(i), responder, s), logs[s]);
      cells += logs[s].size;
    }
    p.cells = std::max(p.cells, cells);
  }
  p.deal_seconds = (detail::thread_cpu_seconds() - start) / static_cast<double>(n);
  p.seconds = p.deal_seconds * static_cast<double>(deals) * passes;
  return p;
}

// The best responses of `responders` against the average strategy. With
// several threads the responders run at the same time, each on its share of
// the threads; the results do not depend on the thread count. Threads share
// one responder only when its deals cost well above the hand-over of a deal
// between threads, and only as many as its measured time and the bytes of
// its records allow.
std::vector<std::vector<std::int8_t>> best_responses(const CompiledGame& g, const DenseStrategy& a,
                                                     const std::vector<int>& responders, int passes, unsigned threads,
                                                     std::atomic<std::uint64_t>* walked) {
  const unsigned count = static_cast<unsigned>(responders.size());
  std::vector<std::vector<std::int8_t>> out(count);
  if (count == 0) return out;
  Probe cost;
  std::uint64_t slots = 1;
  if (threads > 1 && g.deals() > 1) {
    cost = probe(g, a, responders[0], passes);
    // A record starts at 256 cells; the slots of all responders within kRingBytes.
    const std::size_t deal_bytes = (cost.cells + cost.cells / 2 + 3 * 256) * sizeof(Cell);
    slots = std::max<std::uint64_t>(1, kRingBytes / count / deal_bytes);
    std::uint64_t each = threads / count + (threads % count ? 1 : 0);
    if (cost.deal_seconds < kShareDealSeconds) each = 1;
    // Threads that share a responder walk into a slot each and keep one
    // spare to walk a late deal again.
    each = std::min<std::uint64_t>(
        {each, std::max<std::uint64_t>(1, slots - 1), static_cast<std::uint64_t>(cost.seconds / kThreadSeconds) + 1});
    threads = static_cast<unsigned>(std::min<std::uint64_t>(threads, each * count));
    if (cost.seconds * count < kThreadSeconds) threads = 1;
  } else {
    threads = 1;
  }
  if (threads < 2) {
    for (unsigned r = 0; r < count; ++r) out[r] = best_response(g, a, responders[r], passes, walked);
    return out;
  }
  threads = std::max(threads, count);
  SharePlan plan;
  plan.claim = std::clamp<std::uint64_t>(kClaimNodes / std::max<std::size_t>(1, g.nodes.size()), 1, kMostClaim);
  plan.slots = slots;
  std::vector<unsigned> first(count + 1, 0);  // responder r runs on threads first[r] .. first[r + 1] - 1
  for (unsigned r = 0; r < count; ++r) first[r + 1] = first[r] + threads / count + (r < threads % count ? 1 : 0);
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<SharedResponse>> shared(count);
  for (unsigned r = 0; r < count; ++r)
    if (first[r + 1] - first[r] > 1)
      shared[r] = std::make_unique<SharedResponse>(g, a, responders[r], passes, first[r + 1] - first[r], plan, stop, walked);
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
            out[r] = best_response(g, a, responders[r], passes, walked);
          }
        } catch (const Stopped&) {
          // another thread failed; its exception ends the solve
        } catch (...) {
          give_up();
          throw;
        }
      },
      give_up);
  for (unsigned r = 0; r < count; ++r) {
    if (!shared[r]) continue;
    if (ResponseWatch* w = g_watch.load(std::memory_order_acquire)) w->ended(responders[r], shared[r]->slots_taken());
    out[r] = std::move(shared[r]->guess);
  }
  return out;
}

// The root values of several profiles (each two sides), in one share-out of
// the deals over the threads; each summed in deal order.
template <std::size_t N>
std::array<double, N> root_values(const CompiledGame& g, const std::array<const Side*, N>& profiles, unsigned threads) {
  const std::size_t deals = g.deals();
  std::vector<double> values(deals * N);
  std::atomic<std::size_t> next{0};
  constexpr std::size_t kChunk = 16;
  detail::run_workers(walk_threads(g, threads), [&](unsigned) {
    for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) * kChunk < deals;)
      for (std::size_t i = c * kChunk; i < std::min(deals, (c + 1) * kChunk); ++i)
        for (std::size_t p = 0; p < N; ++p) values[i * N + p] = profile_value(view(g, i), 0, profiles[p]);
  });
  std::array<double, N> v{};
  for (std::size_t i = 0; i < deals; ++i)
    for (std::size_t p = 0; p < N; ++p) v[p] += g.root_weight * values[i * N + p];
  return v;
}

}  // namespace

double exploitability(const CompiledGame& g, const DenseStrategy& average, const NodeLock* lock, int passes,
                      unsigned threads, SolveStage* stage) {
  const Side avg{&average, nullptr};
  std::atomic<std::uint64_t>* walked = stage ? &stage->walks_done : nullptr;
  if (stage) {
    const std::uint64_t responders = lock ? 1 : 2;
    stage->walks_total.store(responders * static_cast<std::uint64_t>(std::max(passes, 0)) * g.deals(),
                             std::memory_order_relaxed);
  }
  if (!lock) {
    const auto br = best_responses(g, average, {0, 1}, passes, threads, walked);
    const auto& br0 = br[0];
    const auto& br1 = br[1];
    const Side aa[2] = {avg, avg};
    const Side ba[2] = {Side{nullptr, &br0}, avg};
    const Side ab[2] = {avg, Side{nullptr, &br1}};
    const auto [d, e, f] = root_values<3>(g, {aa, ba, ab}, threads);
    return std::max(0.0, (e - d) + (d - f));
  }
  const int free_player = 1 - lock->player;
  const auto br = std::move(best_responses(g, average, {free_player}, passes, threads, walked)[0]);
  const Side aa[2] = {avg, avg};
  if (free_player == 1) {
    const Side ab[2] = {avg, Side{nullptr, &br}};
    const auto [d, f] = root_values<2>(g, {aa, ab}, threads);
    return std::max(0.0, d - f);
  }
  const Side ba[2] = {Side{nullptr, &br}, avg};
  const auto [e, d] = root_values<2>(g, {ba, aa}, threads);
  return std::max(0.0, e - d);
}

void watch_responses(ResponseWatch* watch) { g_watch.store(watch, std::memory_order_release); }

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
