// Pastes of whole hands and of hands cut anywhere and joined to the rest of
// another hand from one of its section lines: every hand stored is one of the
// hands pasted, as it reads alone, never a mix of two. The number of pastes
// is VELMOR_SPLICE_PASTES (3000 unless set), the seed VELMOR_SPLICE_SEED (68
// unless set). Then every hand cut before each of its section lines and
// joined to every other hand's lines from the same section line on, hands of
// one table one orbit apart among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "handhistory/parser.h"
#include "support/hand_texts.h"
#include "util/file.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using namespace handhistory;

struct Whole {
  std::string text;
  ImportedHand hand;
  std::vector<size_t> sections;  // where its section lines begin
  std::vector<std::string> marks;  // those lines' marks, in the same order
};

// Each hand of `text` that reads alone into one record, with that record.
// Only hands as the client writes them: their summary names the seats (a
// test's short hand whose summary holds only the pot says nothing that a
// copy of another hand could contradict).
void add_hands(const std::string& text, std::vector<Whole>& out) {
  std::vector<std::string> hands;
  for (size_t from = 0; from < text.size();) {
    const size_t next = std::min(text.find('\n', from), text.size() - 1) + 1;
    const std::string line = text.substr(from, next - from);
    from = next;
    if (is_hand_header(line)) hands.emplace_back();
    if (!hands.empty()) hands.back() += line;
  }
  for (std::string& h : hands) {
    if (!h.ends_with('\n')) h += '\n';
    auto r = parse_hand_history(h);
    const auto* read = std::get_if<ReadHistory>(&r);
    if (!read || read->hands.size() != 1 || !read->failed.empty()) continue;
    const size_t summary = h.find("*** SUMMARY ***");
    if (summary == std::string::npos || h.find("\nSeat ", summary) == std::string::npos) continue;
    Whole w{h, read->hands[0], {}, {}};
    for (size_t at = 0; at < h.size(); at = h.find('\n', at) + 1) {
      for (const char* mark : {"*** HOLE CARDS ***", "*** FLOP ***", "*** TURN ***", "*** RIVER ***", "*** SHOW DOWN ***",
                               "*** SUMMARY ***"})
        if (h.compare(at, std::string_view(mark).size(), mark) == 0) {
          w.sections.push_back(at);
          w.marks.emplace_back(mark);
        }
      if (h.find('\n', at) == std::string::npos) break;
    }
    out.push_back(std::move(w));
  }
}

std::vector<Whole> pool() {
  std::vector<Whole> out;
  for (const char* text :
       {testsupport::kMicroWonFromTheBigBlind, testsupport::kMicroLostAtAShowdown, testsupport::kSmallWonFromTheSmallBlind,
        testsupport::kSmallLostFromTheBigBlind, testsupport::kWon637, testsupport::kLost035, testsupport::kHand1001,
        testsupport::kHand5001, testsupport::kHand5002, testsupport::kTournament5020, testsupport::kTournament5021,
        testsupport::kRunTwice5010})
    add_hands(text, out);
  std::set<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(fs::path(VELMOR_SOURCE_DIR) / "tests/fuzz/seeds/hand_history"))
    if (e.is_regular_file()) seeds.insert(e.path());
  for (const fs::path& p : seeds) add_hands(util::read_file(p).value_or(""), out);
  return out;
}

// What kind of failure a message names, for the figures.
std::string kind_of(const std::string& m) {
  if (m.starts_with("牌面")) return "牌面…(a card group)";
  if (m.starts_with("底牌行应有")) return "底牌行应有 2 张牌…";
  if (!m.starts_with("手牌记录前后矛盾")) return m.substr(0, m.find(':'));
  for (const auto& [word, kind] : std::vector<std::pair<const char*, const char*>>{{"Total pot", "money against the pot"},
                                                                                   {"座位行", "money against a stack"},
                                                                                   {"弃牌,之后又", "act after a fold"},
                                                                                   {"弃牌,他却", "summary's fold"},
                                                                                   {"没有下注", "summary's (didn't bet)"},
                                                                                   {"出现两次", "section twice"},
                                                                                   {"之后", "section out of order"},
                                                                                   {"亮出", "hero's cards"},
                                                                                   {"又是", "hero dealt twice"},
                                                                                   {"总结的牌面", "summary board"},
                                                                                   {"此前发出", "street board"},
                                                                                   {"没有座位", "seat not at the top"},
                                                                                   {"庄位", "button"},
                                                                                   {"不符", "seat's player"}})
    if (m.find(word) != std::string::npos) return std::string("矛盾: ") + kind;
  return m;
}

// A positive whole number from the environment, else `otherwise`.
size_t from_environment(const char* name, size_t otherwise) {
  const char* v = std::getenv(name);
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? static_cast<size_t>(n) : otherwise;
}

TEST(HandSplices, NoStoredHandMixesTwoHands) {
  const std::vector<Whole> hands = pool();
  ASSERT_GE(hands.size(), 20u);
  std::mt19937 rng(static_cast<std::mt19937::result_type>(from_environment("VELMOR_SPLICE_SEED", 68)));
  auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };

  size_t joins = 0, wholes = 0, stored_joins = 0, mixed = 0;
  std::map<std::string, size_t> failures;  // by the message's kind
  const size_t pastes = from_environment("VELMOR_SPLICE_PASTES", 3000);
  // The reader logs each paste's failed hands: thousands of lines.
  testing::internal::CaptureStderr();
  for (size_t p = 0; p < pastes; ++p) {
    std::string paste;
    std::vector<const Whole*> whole_in_paste;
    std::map<std::string, std::string> joined_texts;  // by the id of the hand cut
    const size_t parts = 1 + pick(4);
    for (size_t k = 0; k < parts; ++k) {
      const Whole& x = hands[pick(hands.size())];
      if (pick(3) == 0) {
        paste += x.text + "\n";
        whole_in_paste.push_back(&x);
        ++wholes;
        continue;
      }
      const Whole* y = &hands[pick(hands.size())];
      while (y->hand.hand_id == x.hand.hand_id) y = &hands[pick(hands.size())];
      // Cut anywhere after the header line; the other hand from a section line.
      const size_t body = x.text.find('\n') + 1;
      const size_t cut = body + pick(x.text.size() - body);
      const std::string text =
          x.text.substr(0, cut) + (pick(2) ? "\n" : "") + y->text.substr(y->sections[pick(y->sections.size())]) + "\n";
      joined_texts[x.hand.hand_id] += text;
      paste += text;
      ++joins;
    }
    auto r = parse_hand_history(paste);
    if (auto* m = std::get_if<std::string>(&r)) {
      EXPECT_TRUE(whole_in_paste.empty()) << *m << "\n" << paste;
      ++failures[kind_of(*m)];
      continue;
    }
    const ReadHistory& read = std::get<ReadHistory>(r);
    for (const FailedHand& f : read.failed) ++failures[kind_of(f.message)];
    // Each whole hand pasted is stored as it reads alone; every other hand
    // stored (a join) must be one of the pool's hands, not a mix.
    std::vector<bool> claimed(read.hands.size(), false);
    for (const Whole* w : whole_in_paste) {
      bool stored = false;
      for (size_t i = 0; i < read.hands.size() && !stored; ++i)
        if (!claimed[i] && read.hands[i] == w->hand) stored = claimed[i] = true;
      EXPECT_TRUE(stored) << "hand #" << w->hand.hand_id << " not stored\n" << paste;
    }
    for (size_t i = 0; i < read.hands.size(); ++i) {
      if (claimed[i]) continue;
      ++stored_joins;
      bool one_of_them = false;
      for (const Whole& w : hands) one_of_them = one_of_them || w.hand == read.hands[i];
      if (!one_of_them && ++mixed <= 3) {
        ADD_FAILURE() << "hand #" << read.hands[i].hand_id << " mixes two hands, net " << read.hands[i].hero_net << "\n"
                      << joined_texts[read.hands[i].hand_id];
      }
    }
  }
  testing::internal::GetCapturedStderr();
  std::cout << "[splices] " << pastes << " pastes of " << hands.size() << " hands: " << wholes << " whole, " << joins
            << " joined, " << stored_joins << " joined stored, " << mixed << " mixed\n";
  for (const auto& [kind, n] : failures) std::cout << "[splices]   " << n << " failed: " << kind << "\n";
  EXPECT_EQ(mixed, 0u);
}

// A hand's table line and its seats' numbers and names, up to its deal: two
// hands of one table one orbit apart have the same (the stacks differ).
std::string seating_of(const std::string& text) {
  std::string out;
  for (size_t at = text.find('\n') + 1; at < text.size() && text.compare(at, 4, "*** ") != 0;) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("Table ")) out += line + "\n";
    if (line.starts_with("Seat ")) out += line.substr(0, line.rfind(" (")) + "\n";
    at = end + 1;
  }
  return out;
}

// A join stored: the hand cut (its id), the hand whose lines follow, the
// section line they were joined at, and the net stored under the first id.
struct StoredJoin {
  std::string head, tail, mark;
  double net;
  bool operator==(const StoredJoin&) const = default;
  auto operator<=>(const StoredJoin&) const = default;
};

TEST(HandSplices, JoinsAtEverySectionLine) {
  std::vector<Whole> all = pool();
  for (const char* text : {testsupport::kOrbitFoldedRound300101, testsupport::kOrbitAllInWon300104,
                           testsupport::kOrbitFoldedRound300107, testsupport::kOrbitCalledAndWon251001,
                           testsupport::kOrbitFoldedBlindsPlay251005})
    add_hands(text, all);
  // Each hand once.
  std::vector<Whole> hands;
  for (Whole& w : all)
    if (std::none_of(hands.begin(), hands.end(), [&w](const Whole& h) { return h.hand.hand_id == w.hand.hand_id; }))
      hands.push_back(std::move(w));
  ASSERT_GE(hands.size(), 20u);

  // The joins of one table's hands that nothing in them contradicts: the
  // tail of a hand dealt after the same seats' antes and blinds, or the same
  // summary after the same money. Only stacks tell the hands apart there,
  // and only an all-in or a stack too small reads them.
  const std::vector<StoredJoin> consistent = {
      {"251001", "251005", "*** HOLE CARDS ***", 0},       // stored under the called hand's id: the fold's 0
      {"251005", "251001", "*** HOLE CARDS ***", 0.78},    // under the fold's id: the called hand's +0.78
      {"300101", "300107", "*** HOLE CARDS ***", -60},     // both folded round: the same -60
      {"300101", "300107", "*** SUMMARY ***", -60},
      {"300104", "300101", "*** HOLE CARDS ***", -60},     // under the all-in's id: the fold's -60
      {"300104", "300107", "*** HOLE CARDS ***", -60},
      {"300107", "300101", "*** HOLE CARDS ***", -60},
      {"300107", "300101", "*** SUMMARY ***", -60},
  };
  std::vector<StoredJoin> stored;
  // By section line: tried and stored, of one table's hands one orbit apart
  // and of other hands.
  std::map<std::string, std::array<size_t, 4>> figures;
  testing::internal::CaptureStderr();
  for (const Whole& x : hands) {
    for (const Whole& y : hands) {
      if (x.hand.hand_id == y.hand.hand_id) continue;
      const bool same_table = seating_of(x.text) == seating_of(y.text);
      for (size_t i = 0; i < x.marks.size(); ++i) {
        const auto j = std::find(y.marks.begin(), y.marks.end(), x.marks[i]);
        if (j == y.marks.end()) continue;
        const std::string text = x.text.substr(0, x.sections[i]) + y.text.substr(y.sections[j - y.marks.begin()]);
        auto& counts = figures[x.marks[i]];
        ++counts[same_table ? 0 : 2];
        auto r = parse_hand_history(text);
        const auto* read = std::get_if<ReadHistory>(&r);
        if (!read) continue;
        ++counts[same_table ? 1 : 3];
        EXPECT_EQ(read->hands.size(), 1u) << text;
        if (read->hands.empty()) continue;
        const ImportedHand& h = read->hands[0];
        if (same_table) {
          stored.push_back({x.hand.hand_id, y.hand.hand_id, x.marks[i], h.hero_net});
          continue;
        }
        EXPECT_TRUE(std::any_of(hands.begin(), hands.end(), [&h](const Whole& w) { return w.hand == h; }))
            << "#" << h.hand_id << " mixes two hands, net " << h.hero_net << "\n" << text;
      }
    }
  }
  testing::internal::GetCapturedStderr();
  std::sort(stored.begin(), stored.end());
  std::cout << "[joins] " << hands.size() << " hands, each cut at each of its section lines and joined to each other's tail\n";
  for (const auto& [mark, n] : figures)
    std::cout << "[joins] " << mark << ": one table, one orbit apart " << n[0] << " tried, " << n[1] << " stored; other "
              << n[2] << " tried, " << n[3] << " stored\n";
  const auto net_of = [&hands](const std::string& id) {
    return std::find_if(hands.begin(), hands.end(), [&id](const Whole& w) { return w.hand.hand_id == id; })->hand.hero_net;
  };
  for (const StoredJoin& j : stored)
    std::cout << "[joins] stored: #" << j.head << " cut at " << j.mark << ", #" << j.tail << " after it: net " << j.net
              << " (#" << j.head << " alone " << net_of(j.head) << ", #" << j.tail << " alone " << net_of(j.tail) << ")\n";
  EXPECT_EQ(stored, consistent);
}

}  // namespace
