/*
 * Checks the two seven-card evaluators, the table one and the bit-mask one, against each other and
 * against fixed values. Named hands pin the layout of a packed value, odd inputs check that
 * results stay well formed, and the last test walks through every possible hand on several
 * threads. That test compares category totals too, which would expose an error shared by both
 * evaluators.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "solve/evaluator.h"
#include "unit/solve/card_text.h"

using solve::CardCode;
using solve::HandValue;

namespace {

using solvetest::card;

std::array<CardCode, 7> hand(std::array<const char*, 7> t) {
  std::array<CardCode, 7> h{};
  for (int i = 0; i < 7; ++i) h[i] = card(t[i]);
  return h;
}

// Packs the category from bit 24 up and five ranks in four bits each below it, from bit 20 down to
// bit 4; the lowest four bits stay 0. Ranks run from 0 for a two to 12 for an ace. Kings full of
// fours is pack(6, 11, 2) = 0x6B20000. With the category on top, a plain integer comparison orders
// hands.
HandValue pack(unsigned cat, unsigned r1 = 0, unsigned r2 = 0, unsigned r3 = 0, unsigned r4 = 0, unsigned r5 = 0) {
  return (cat << 24) | (r1 << 20) | (r2 << 16) | (r3 << 12) | (r4 << 8) | (r5 << 4);
}

}  // namespace

TEST(Evaluator, NamedHands) {
  // A straight stores only its top rank, so the wheel carries 3, the five, even though it holds an
  // ace. With three pairs the third pair competes for the kicker: sevens beat a lone two, but a
  // queen beats threes.
  struct Case {
    const char* name;
    std::array<const char*, 7> cards;
    HandValue want;
  } cases[] = {
      {"royal flush", {"As", "Ks", "Qs", "Js", "Ts", "2h", "3d"}, pack(8, 12)},
      {"wheel flush", {"As", "2s", "3s", "4s", "5s", "Kh", "Qd"}, pack(8, 3)},
      {"wheel straight", {"As", "2h", "3s", "4d", "5c", "Kh", "Qd"}, pack(4, 3)},
      {"2-6 plus an ace", {"Ah", "2s", "3d", "4c", "5h", "6s", "Jd"}, pack(4, 4)},
      {"two sets of three", {"Ks", "Kh", "Kd", "4s", "4h", "4d", "9c"}, pack(6, 11, 2)},
      {"three pairs, pair kicker", {"Ks", "Kh", "9d", "9s", "7h", "7d", "2c"}, pack(2, 11, 7, 5)},
      {"three pairs, single kicker", {"Ks", "Kh", "9d", "9s", "3h", "3d", "Qc"}, pack(2, 11, 7, 10)},
      {"six suited cards", {"2h", "5h", "7h", "9h", "Jh", "Kh", "As"}, pack(5, 11, 9, 7, 5, 3)},
      {"flush beats straight", {"4h", "5h", "6d", "7h", "8c", "Kh", "2h"}, pack(5, 11, 5, 3, 2, 0)},
      {"quads with kicker", {"7s", "7h", "7d", "7c", "Ks", "Kh", "2d"}, pack(7, 5, 11)},
      {"trips", {"Qs", "Qh", "Qd", "9c", "5s", "3h", "2d"}, pack(3, 10, 7, 3)},
      {"one pair", {"Js", "Jh", "9d", "7c", "5s", "3h", "2d"}, pack(1, 9, 7, 5, 3)},
      {"high card", {"As", "Jh", "9d", "7c", "5s", "3h", "2d"}, pack(0, 12, 9, 7, 5, 3)},
      {"straight flush over quads", {"9s", "Ts", "Js", "Qs", "Ks", "9h", "9d"}, pack(8, 11)},
  };
  for (const auto& c : cases) {
    const auto h = hand(c.cards);
    EXPECT_EQ(solve::evaluate_seven_cards_bitmask(h.data()), c.want) << c.name;
    EXPECT_EQ(solve::evaluate_seven_cards(h), c.want) << c.name;
    // The order of the seven cards does not matter.
    auto r = h;
    std::reverse(r.begin(), r.end());
    EXPECT_EQ(solve::evaluate_seven_cards(r), c.want) << c.name;
  }
}

TEST(Evaluator, StraightTable) {
  // Bit r of the mask stands for rank r, and the entry is the top rank plus one, which leaves 0
  // for no straight. 0x100F is the ace with two to five, so 3 + 1 = 4; 0x0F0F holds two runs of
  // four and gives 0.
  struct Case {
    unsigned mask;
    unsigned want;
  } cases[] = {{0x100F, 4}, {0x1F00, 13}, {0x101F, 5}, {0x0F0F, 0}, {0x1FFF, 13}, {0x003E, 6}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(solve::straight_table_entry(c.mask), c.want) << std::hex << c.mask;
}

// Codes past 51 count as no card in both evaluators, so the two agree on
// them; repeated cards may give different values, but always well-formed ones.
TEST(Evaluator, CardsOutsideTheContractStayDefined) {
  struct Case {
    std::array<CardCode, 7> cards;
    bool agree;
  } cases[] = {
      {{255, 52, 60, 0, 0, 1, 200}, true},
      {{52, 53, 54, 55, 56, 57, 58}, true},
      {{255, 255, 255, 255, 255, 255, 255}, true},
      {{48, 44, 40, 36, 32, 200, 52}, true},  // royal flush and two non-cards
      {{0, 1, 2, 52, 53, 54, 55}, true},      // trips and nothing else
      {{12, 13, 14, 15, 0, 4, 60}, true},
      {{0, 0, 0, 0, 0, 0, 0}, false},
      {{51, 51, 51, 51, 51, 51, 51}, false},
      {{48, 49, 50, 51, 48, 49, 50}, false},
  };
  // Accepts a value with nothing above bit 27, a known category, ranks of at most 12 and an empty
  // lowest nibble. These are the limits pack keeps for real hands.
  auto well_formed = [](HandValue v) {
    if (v >> 28 != 0 || solve::hand_category(v) > solve::kStraightFlush || (v & 0xF) != 0) return false;
    for (int shift = 4; shift <= 20; shift += 4)
      if (((v >> shift) & 0xF) > 12) return false;
    return true;
  };
  for (const auto& c : cases) {
    const HandValue table = solve::evaluate_seven_cards(c.cards);
    const HandValue bitmask = solve::evaluate_seven_cards_bitmask(c.cards.data());
    if (c.agree) {
      EXPECT_EQ(table, bitmask) << int(c.cards[0]) << " " << int(c.cards[6]);
    }
    EXPECT_TRUE(well_formed(table)) << std::hex << table;
    EXPECT_TRUE(well_formed(bitmask)) << std::hex << bitmask;
  }
}

// Every one of the 133,784,560 seven-card hands: category counts, distinct
// values, and the table evaluator equal to the bit-mask routine.
TEST(Evaluator, ExhaustiveAgreement) {
  // hardware_concurrency may return 0; the minimum of two also keeps the test concurrent on one
  // core.
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  // A work item fixes the two lowest cards. Items differ widely in size, since low pairs leave
  // more higher cards to choose from, so threads fetch them one at a time instead of taking equal
  // shares.
  std::vector<std::pair<int, int>> work;
  for (int a = 0; a < 52; ++a)
    for (int b = a + 1; b < 52; ++b) work.push_back({a, b});
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::vector<std::array<std::uint64_t, 9>> counts(threads);
  // Each thread gets its own flags because vector<bool> packs bits together, and writes to
  // neighbouring flags from two threads would race. Dropping the empty low nibble leaves 24 bits
  // of index.
  std::vector<std::vector<bool>> seen(threads, std::vector<bool>(1u << 24));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < threads; ++w) {
    pool.emplace_back([&, w] {
      auto& cnt = counts[w];
      cnt.fill(0);
      auto& s = seen[w];
      std::uint64_t bad = 0;
      CardCode h[7];
      for (std::size_t i; (i = next.fetch_add(1)) < work.size();) {
        h[0] = static_cast<CardCode>(work[i].first);
        h[1] = static_cast<CardCode>(work[i].second);
        for (int c = h[1] + 1; c < 52; ++c)
          for (int d = c + 1; d < 52; ++d)
            for (int e = d + 1; e < 52; ++e)
              for (int f = e + 1; f < 52; ++f)
                for (int g = f + 1; g < 52; ++g) {
                  h[2] = static_cast<CardCode>(c), h[3] = static_cast<CardCode>(d), h[4] = static_cast<CardCode>(e);
                  h[5] = static_cast<CardCode>(f), h[6] = static_cast<CardCode>(g);
                  const HandValue ref = solve::evaluate_seven_cards_bitmask(h);
                  const HandValue fast = solve::evaluate_seven_cards(h);
                  bad += ref != fast;
                  // The cap keeps a bad category from writing past the nine counters.
                  ++cnt[std::min(ref >> 24, 8u)];
                  s[ref >> 4] = true;
                }
      }
      mismatches += bad;
    });
  }
  // The per-thread tables may be read only after all threads have finished.
  for (auto& t : pool) t.join();
  std::array<std::uint64_t, 9> total{};
  std::size_t distinct = 0;
  for (unsigned w = 0; w < threads; ++w)
    for (int k = 0; k < 9; ++k) total[k] += counts[w][k];
  for (std::size_t v = 0; v < (1u << 24); ++v) {
    bool any = false;
    for (unsigned w = 0; w < threads && !any; ++w) any = seen[w][v];
    distinct += any;
  }
  EXPECT_EQ(mismatches.load(), 0u);
  // Indexed by category, from high card to straight flush with royals included. The nine counts
  // add up to 133,784,560.
  const std::array<std::uint64_t, 9> want = {23294460, 58627800, 31433400, 6461620, 6180020,
                                             4047644,  3473184,  224848,   41584};
  EXPECT_EQ(total, want);
  // This is fewer than the 7,462 values of five-card hands, because the weakest of those cannot be
  // the best five out of seven.
  EXPECT_EQ(distinct, 4824u);
}
