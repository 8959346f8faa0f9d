// Equity of one hand against a weighted range: exact over every board
// completion when there are at most 500,000, otherwise 100,000 samples from a
// SplitMix64 stream seeded by the cards.
//
// Sampling is fast but draws the same numbers as the step-by-step routine:
// draw k of the stream is mix(h + k * gamma), so once the number of draws
// before a sample is known the sample can run anywhere. A sample takes `need`
// draws for its board and one per eligible holding; the eligible count
// follows from the board by inclusion-exclusion. One pass walks the samples
// in order to fix their boards and draw offsets; the weighted choices then
// run on threads, several samples side by side in vector lanes, or, when all
// holdings weigh the same, one sample at a time scanning its draws backwards.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <thread>

#include "cpus.h"
#include "eval_tables.h"
#include "parallel.h"
#include "target_clones.h"
#include "solve/deals.h"
#include "solve/range.h"

namespace solve {
namespace {

using detail::EvalTables;
using detail::PartialHand;

constexpr std::uint64_t kExactLimit = 500000;
constexpr std::uint64_t kSamples = 100000;
constexpr std::uint64_t kSeedStart = 0x243f6a8885a308d3ull;

inline double uniform_at(std::uint64_t start, std::uint64_t k) {
  return static_cast<double>(splitmix64_mix(start + k * kSplitMixGamma) >> 11) * 0x1p-53;
}

std::uint64_t choose(std::uint64_t n, std::uint64_t k) {
  if (k > n) return 0;
  std::uint64_t r = 1;
  for (std::uint64_t i = 1; i <= k; ++i) r = r * (n - k + i) / i;  // exact: stays below 52 choose 5 * 5
  return r;
}

struct Problem {
  std::array<CardCode, 2> hero;
  CardCode board[5];
  int board_len = 0;
  int need = 0;
  std::uint64_t dead = 0;
  CardCode deck[52];  // remaining cards, ascending
  int n = 0;
  // Holdings that miss the dead cards, in range order (structure of arrays).
  std::vector<double> weight;
  std::vector<std::uint64_t> mask;
  std::vector<CardCode> ca, cb;
};

inline unsigned half_points(HandValue hero, HandValue opp) { return hero > opp ? 2u : hero == opp ? 1u : 0u; }

// ---------------------------------------------------------------- exact path

double enumerate(const Problem& p, unsigned threads, const EvalTables& t) {
  // All completions in lexicographic order of deck positions.
  std::vector<std::array<CardCode, 5>> boards;
  {
    int idx[5] = {0, 1, 2, 3, 4};
    const int k = p.need;
    for (;;) {
      std::array<CardCode, 5> b{};
      for (int i = 0; i < k; ++i) b[i] = p.deck[idx[i]];
      boards.push_back(b);
      int i = k - 1;
      while (i >= 0 && idx[i] == p.n - k + i) --i;
      if (i < 0) break;
      ++idx[i];
      for (int j = i + 1; j < k; ++j) idx[j] = idx[j - 1] + 1;
    }
  }
  std::vector<double> ratio(boards.size());
  std::vector<char> counted(boards.size());
  PartialHand given;
  for (int i = 0; i < p.board_len; ++i) given = detail::add_card(given, p.board[i], t);
  const std::size_t entries = p.weight.size();
  std::atomic<std::size_t> next{0};
  constexpr std::size_t kChunk = 16;
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, (boards.size() + kChunk - 1) / kChunk));
  detail::run_workers(std::max(1u, workers), [&](unsigned) {
    for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) * kChunk < boards.size();) {
      const std::size_t end = std::min(boards.size(), (c + 1) * kChunk);
      for (std::size_t bi = c * kChunk; bi < end; ++bi) {
        PartialHand pb = given;
        std::uint64_t added = 0;
        for (int i = 0; i < p.need; ++i) {
          pb = detail::add_card(pb, boards[bi][i], t);
          added |= 1ull << boards[bi][i];
        }
        const HandValue h = detail::value_of(detail::add_card(detail::add_card(pb, p.hero[0], t), p.hero[1], t), t);
        double score = 0.0, wsum = 0.0;
        for (std::size_t e = 0; e < entries; ++e) {
          if (p.mask[e] & added) continue;
          const HandValue v = detail::value_of(detail::add_card(detail::add_card(pb, p.ca[e], t), p.cb[e], t), t);
          const unsigned hp = half_points(h, v);
          score += p.weight[e] * (hp == 2 ? 1.0 : hp == 1 ? 0.5 : 0.0);
          wsum += p.weight[e];
        }
        counted[bi] = wsum > 0.0;
        ratio[bi] = counted[bi] ? score / wsum : 0.0;
      }
    }
  });
  double total = 0.0;
  std::uint64_t boards_counted = 0;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    if (!counted[i]) continue;
    total += ratio[i];
    ++boards_counted;
  }
  return boards_counted == 0 ? 0.5 : total / static_cast<double>(boards_counted);
}

// ------------------------------------------------------------- sampling path

struct Sample {
  std::uint64_t added;     // bits of the drawn board cards
  std::uint64_t start;     // stream state before the sample's first choice draw
  std::uint32_t eligible;  // holdings that miss the board
  CardCode cards[5];       // drawn board cards
};

// Weighted single-pass choice for 16 samples side by side: two groups of
// eight vector lanes, interleaved so that neither waits on the other's sums.
// Entry e is eligible in a lane when it misses that lane's board; it then
// adds its weight to W, takes the lane's next draw u and becomes the choice
// when u * W < weight. Lanes that skip an entry leave W and the stream alone.
constexpr int kWidth = 8;
constexpr int L = 2 * kWidth;
using VecU = std::uint64_t __attribute__((vector_size(8 * kWidth)));
using VecI = std::int64_t __attribute__((vector_size(8 * kWidth)));
using VecD = double __attribute__((vector_size(8 * kWidth)));

struct LaneGroup {
  VecD w_sum;
  VecU state;
  VecU added;
  VecI pick;

  inline void step(double weight, std::uint64_t mask, std::int64_t e) {
    const VecD w = VecD{} + weight;
    const VecU m = VecU{} + mask;
    const VecI eligible = (m & added) == 0;  // all ones where eligible
    const VecD w_new = w_sum + w;
    const VecU s_new = state + kSplitMixGamma;
    VecU z = s_new;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    const VecD u = __builtin_convertvector((VecI)(z >> 11), VecD) * 0x1p-53;
    const VecI hit = eligible & (u * w_new < w);
    // Blends by mask (all ones or all zeros per lane).
    w_sum = (VecD)(((VecI)w_new & eligible) | ((VecI)w_sum & ~eligible));
    state = (s_new & (VecU)eligible) | (state & ~(VecU)eligible);
    pick = ((VecI{} + e) & hit) | (pick & ~hit);
  }
};

// One clone per vector width, picked when the program loads (not under the
// thread sanitizer, whose runtime is not up yet at that point).
SOLVE_CLONES_V4_V3
void choose_lanes(const double* weight, const std::uint64_t* mask, std::size_t entries, const std::uint64_t* added,
                  const std::uint64_t* start, std::int32_t* choice) {
  LaneGroup a, b;
  a.w_sum = VecD{};
  b.w_sum = VecD{};
  for (int l = 0; l < kWidth; ++l) {
    a.state[l] = start[l];
    b.state[l] = start[kWidth + l];
    a.added[l] = added[l];
    b.added[l] = added[kWidth + l];
    a.pick[l] = -1;
    b.pick[l] = -1;
  }
  for (std::size_t e = 0; e < entries; ++e) {
    a.step(weight[e], mask[e], static_cast<std::int64_t>(e));
    b.step(weight[e], mask[e], static_cast<std::int64_t>(e));
  }
  for (int l = 0; l < kWidth; ++l) {
    choice[l] = static_cast<std::int32_t>(a.pick[l]);
    choice[kWidth + l] = static_cast<std::int32_t>(b.pick[l]);
  }
}

// The same choice when every holding weighs the same w. The running weight
// after the k-th eligible holding is then sums[k] whatever the board, and the
// k-th eligible holding takes draw k, so the choice is the k-th eligible
// holding for the largest k with u_k * sums[k] < w. Scanning k downwards
// stops at the first hit: about half the draws, eight at a time.
struct UniformChoice {
  double w = 0.0;
  std::vector<double> sums;  // sums[k + kPad]: running weight after k holdings (k >= 1)
  static constexpr std::size_t kMaxWords = 24;  // a bit per holding (1,326), in whole vectors
  std::uint64_t present[kMaxWords] = {};    // the holdings there are
  std::vector<std::uint64_t> holding_bits;  // per card, the holdings that use it
  static constexpr int kPad = 32;
};

using Vec8U = std::uint64_t __attribute__((vector_size(64)));
using Vec8I = std::int64_t __attribute__((vector_size(64)));
using Vec8D = double __attribute__((vector_size(64)));

// Largest k in 1..n with u_k * sums[k] < w, or 0. The padding below k = 1
// is NaN, which never compares less. Four blocks of eight draws go between
// tests for a hit, as gathering the lanes costs more than a block.
SOLVE_CLONES_V4_V3
std::uint32_t last_hit(const double* sums, double w, std::uint64_t start, std::uint32_t n) {
  constexpr Vec8U kLane = {0, 1, 2, 3, 4, 5, 6, 7};
  constexpr Vec8I kBit = {1, 2, 4, 8, 16, 32, 64, 128};
  const Vec8D wv = Vec8D{} + w;
  const std::int64_t span = UniformChoice::kPad;
  // Block j of a step holds k = top - 8 * j - 7 .. top - 8 * j; its lanes go
  // to bits 8 * (3 - j) .. so the highest bit is the highest k.
  Vec8U state = (Vec8U{} + (start + (static_cast<std::uint64_t>(n) - 7) * kSplitMixGamma)) + kLane * kSplitMixGamma;
  for (std::int64_t top = n; top >= 1; top -= span) {
    Vec8I bits = {};
    for (int j = 0; j < 4; ++j) {
      Vec8U z = state;
      state -= 8 * kSplitMixGamma;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      z ^= z >> 31;
      const Vec8D u = __builtin_convertvector((Vec8I)(z >> 11), Vec8D) * 0x1p-53;
      Vec8D s;
      std::memcpy(&s, sums + UniformChoice::kPad + top - 8 * j - 7, sizeof s);
      bits |= (u * s < wv) & (kBit << (8 * (3 - j)));
    }
    bits |= __builtin_shufflevector(bits, bits, 4, 5, 6, 7, 0, 1, 2, 3);
    bits |= __builtin_shufflevector(bits, bits, 2, 3, 0, 1, 6, 7, 4, 5);
    const auto any = static_cast<std::uint64_t>(bits[0] | bits[1]);
    if (any != 0) return static_cast<std::uint32_t>(top - (span - 1) + (63 - std::countl_zero(any)));
  }
  return 0;
}

// Index of the k-th (from 1) holding that misses the board, or -1 for k = 0.
SOLVE_CLONES_V3
std::int32_t kth_eligible(const UniformChoice& u, const CardCode* cards, int need, std::uint32_t k) {
  if (k == 0) return -1;
  std::uint64_t free[UniformChoice::kMaxWords];
  std::copy(u.present, u.present + UniformChoice::kMaxWords, free);
  for (int i = 0; i < need; ++i) {
    const std::uint64_t* row = &u.holding_bits[cards[i] * UniformChoice::kMaxWords];
    for (std::size_t wi = 0; wi < UniformChoice::kMaxWords; ++wi) free[wi] &= ~row[wi];
  }
  for (std::size_t wi = 0; wi < UniformChoice::kMaxWords; ++wi) {
    const auto count = static_cast<std::uint32_t>(std::popcount(free[wi]));
    if (k > count) {
      k -= count;
      continue;
    }
    // Halve the word until the k-th set bit is found, without branches (the
    // halves taken are random).
    int at = 0;
    for (int width = 32; width >= 1; width /= 2) {
      const auto low = static_cast<std::uint32_t>(std::popcount((free[wi] >> at) & ((1ull << width) - 1)));
      const std::uint32_t up = 0u - static_cast<std::uint32_t>(k > low);
      k -= low & up;
      at += width & static_cast<int>(up);
    }
    return static_cast<std::int32_t>(wi * 64 + static_cast<std::size_t>(at));
  }
  return -1;
}

// Fixes the board and the first choice draw of every sample, in order: the
// partial shuffle of a copy of the remaining deck (kept as a few overrides of
// the touched positions), then the eligible count from the board cards.
template <int Need>
void fix_boards(const Problem& p, std::uint64_t h, std::uint64_t entries, const std::uint32_t* per_card,
                const std::uint8_t* per_pair, Sample* samples, std::atomic<std::uint64_t>& ready) {
  std::uint64_t drawn = 0;
  const std::uint64_t n = static_cast<std::uint64_t>(p.n);
  for (std::uint64_t s = 0; s < kSamples; ++s) {
    std::uint64_t j[Need];
    for (int i = 0; i < Need; ++i) {
      const double u = uniform_at(h, drawn + 1 + static_cast<std::uint64_t>(i));
      const std::uint64_t span = n - static_cast<std::uint64_t>(i);
      // trunc(u * span) is at most span, so the remainder is one subtraction.
      std::uint64_t x = static_cast<std::uint64_t>(u * static_cast<double>(span));
      x = x >= span ? x - span : x;
      j[i] = static_cast<std::uint64_t>(i) + x;
    }
    std::uint64_t pos[Need];
    CardCode val[Need];
    Sample& out = samples[s];
    std::uint64_t added = 0;
    for (int i = 0; i < Need; ++i) {
      CardCode at_i = p.deck[i], at_j = p.deck[j[i]];
      for (int k = 0; k < i; ++k) {
        at_i = pos[k] == static_cast<std::uint64_t>(i) ? val[k] : at_i;
        at_j = pos[k] == j[i] ? val[k] : at_j;
      }
      pos[i] = j[i];
      val[i] = at_i;
      out.cards[i] = at_j;
      added |= 1ull << at_j;
    }
    out.added = added;
    drawn += Need;
    std::uint64_t eligible = entries;
    for (int i = 0; i < Need; ++i) {
      eligible -= per_card[out.cards[i]];
      for (int k = i + 1; k < Need; ++k) eligible += per_pair[52 * out.cards[i] + out.cards[k]];
    }
    out.start = h + drawn * kSplitMixGamma;
    out.eligible = static_cast<std::uint32_t>(eligible);
    drawn += eligible;
    // Boards are published in large batches: with a small range the choosers
    // outrun this loop, and every wake-up costs this thread a system call.
    if ((s & 2047) == 2047 || s + 1 == kSamples) {
      ready.store(s + 1, std::memory_order_release);
      ready.notify_all();
    }
  }
}

double sample(const Problem& p, unsigned threads, const EvalTables& t) {
  std::uint64_t h = kSeedStart;
  h = h * 31 + p.hero[0];
  h = h * 31 + p.hero[1];
  for (int i = 0; i < p.board_len; ++i) h = h * 31 + p.board[i];

  // Holdings per card and per pair of cards, for the eligible counts.
  const std::size_t entries = p.weight.size();
  std::uint32_t per_card[52] = {};
  std::vector<std::uint8_t> per_pair(52 * 52, 0);
  for (std::size_t e = 0; e < entries; ++e) {
    ++per_card[p.ca[e]];
    ++per_card[p.cb[e]];
    per_pair[52 * p.ca[e] + p.cb[e]] = per_pair[52 * p.cb[e] + p.ca[e]] = 1;
  }

  UniformChoice uniform;
  const auto same_as_first = [&](double w) { return std::memcmp(&w, &p.weight[0], sizeof w) == 0; };
  const bool same_weights = entries > 0 && entries <= 64 * UniformChoice::kMaxWords &&
                            std::all_of(p.weight.begin(), p.weight.end(), same_as_first);
  if (same_weights) {
    uniform.w = p.weight[0];
    uniform.sums.assign(UniformChoice::kPad + entries + 1, std::numeric_limits<double>::quiet_NaN());
    double sum = 0.0;
    for (std::size_t k = 1; k <= entries; ++k) uniform.sums[UniformChoice::kPad + k] = sum += uniform.w;
    uniform.holding_bits.assign(52 * UniformChoice::kMaxWords, 0);
    for (std::size_t e = 0; e < entries; ++e) {
      uniform.present[e / 64] |= 1ull << (e % 64);
      for (CardCode c : {p.ca[e], p.cb[e]})
        uniform.holding_bits[c * UniformChoice::kMaxWords + e / 64] |= 1ull << (e % 64);
    }
  }

  std::vector<Sample> samples(kSamples);
  std::atomic<std::uint64_t> ready{0};
  std::atomic<std::uint64_t> next_group{0};
  constexpr int kLanes = L;
  constexpr std::uint64_t kGroups = (kSamples + kLanes - 1) / kLanes;
  std::vector<std::uint32_t> half(kGroups, 0);

  // Worker 0 fixes the boards in order; the others (and worker 0 when done)
  // take groups of samples whose boards are ready.
  detail::run_workers(std::max(1u, threads), [&](unsigned w) {
    if (w == 0) {
      switch (p.need) {
        case 1: fix_boards<1>(p, h, entries, per_card, per_pair.data(), samples.data(), ready); break;
        case 2: fix_boards<2>(p, h, entries, per_card, per_pair.data(), samples.data(), ready); break;
        case 3: fix_boards<3>(p, h, entries, per_card, per_pair.data(), samples.data(), ready); break;
        case 4: fix_boards<4>(p, h, entries, per_card, per_pair.data(), samples.data(), ready); break;
        default: fix_boards<5>(p, h, entries, per_card, per_pair.data(), samples.data(), ready); break;
      }
    }
    // Groups are claimed a few at a time, so the threads seldom meet on the counter.
    constexpr std::uint64_t kClaim = 4;
    for (std::uint64_t c; (c = next_group.fetch_add(kClaim, std::memory_order_relaxed)) < kGroups;)
      for (std::uint64_t g = c; g < std::min(kGroups, c + kClaim); ++g) {
        const std::uint64_t first = g * kLanes, last = std::min(kSamples, first + kLanes);
        for (std::uint64_t seen; (seen = ready.load(std::memory_order_acquire)) < last;) ready.wait(seen);
        std::int32_t choice[kLanes];
        if (same_weights) {
          for (std::uint64_t i = first; i < last; ++i) {
            const Sample& s = samples[i];
            const std::uint32_t k = last_hit(uniform.sums.data(), uniform.w, s.start, s.eligible);
            choice[i - first] = kth_eligible(uniform, s.cards, p.need, k);
          }
        } else {
          std::uint64_t added[kLanes], start[kLanes];
          for (int l = 0; l < kLanes; ++l) {
            const Sample& s = samples[std::min(first + static_cast<std::uint64_t>(l), last - 1)];
            added[l] = s.added;
            start[l] = s.start;
          }
          choose_lanes(p.weight.data(), p.mask.data(), entries, added, start, choice);
        }
        std::uint32_t sum = 0;
        for (std::uint64_t i = first; i < last; ++i) {
          const Sample& s = samples[i];
          PartialHand pb;
          for (int k = 0; k < p.board_len; ++k) pb = detail::add_card(pb, p.board[k], t);
          for (int k = 0; k < p.need; ++k) pb = detail::add_card(pb, s.cards[k], t);
          const std::int32_t c = choice[i - first];
          if (c < 0) {
            sum += 1;
            continue;
          }
          const HandValue hv = detail::value_of(detail::add_card(detail::add_card(pb, p.hero[0], t), p.hero[1], t), t);
          const HandValue ov = detail::value_of(detail::add_card(detail::add_card(pb, p.ca[c], t), p.cb[c], t), t);
          sum += half_points(hv, ov);
        }
        half[g] = sum;
      }
  });
  std::uint64_t total = 0;
  for (auto v : half) total += v;
  return static_cast<double>(total) * 0.5 / static_cast<double>(kSamples);
}

}  // namespace

double compute_equity_vs_range(const std::array<CardCode, 2>& hero, std::span<const CardCode> board,
                               const RangeWeights& weights, unsigned threads) {
  if (board.size() > 5) return 0.5;
  Problem p;
  p.hero = hero;
  p.board_len = static_cast<int>(board.size());
  std::uint64_t dead = 0;
  int dead_count = 0;
  auto mark = [&](CardCode c) {
    if (c >= 52 || (dead & (1ull << c))) return false;
    dead |= 1ull << c;
    ++dead_count;
    return true;
  };
  bool valid = mark(hero[0]) && mark(hero[1]);
  for (std::size_t i = 0; i < board.size() && valid; ++i) {
    p.board[i] = board[i];
    valid = mark(board[i]);
  }
  const std::vector<ComboEntry> all = build_combo_entries(weights);
  if (all.empty() || !valid) return 0.5;
  p.dead = dead;
  for (int c = 0; c < 52; ++c)
    if (!(dead & (1ull << c))) p.deck[p.n++] = static_cast<CardCode>(c);
  p.need = 5 - p.board_len;
  for (const auto& e : all) {
    if (e.mask & dead) continue;
    p.weight.push_back(e.weight);
    p.mask.push_back(e.mask);
    p.ca.push_back(e.a);
    p.cb.push_back(e.b);
  }
  const EvalTables& t = detail::eval_tables();
  threads = std::max(1u, threads);
  if (p.need > 0 && choose(static_cast<std::uint64_t>(p.n), static_cast<std::uint64_t>(p.need)) > kExactLimit)
    return sample(p, threads, t);
  return enumerate(p, threads, t);
}

double compute_equity_vs_range(const std::array<CardCode, 2>& hero, std::span<const CardCode> board,
                               const RangeWeights& weights) {
  return compute_equity_vs_range(hero, board, weights, detail::affinity_cpu_count());
}

}  // namespace solve
