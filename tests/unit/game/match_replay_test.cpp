// Replays a recorded 6-seat match (service messages, one envelope per line)
// through the table model and the decision log, then saves and reloads it.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <string>

#include "game/decision_log.h"
#include "game/saved_session.h"
#include "game/summary.h"
#include "game/table_model.h"
#include "proto/game_event.h"
#include "proto/legal_set.h"

namespace {

// The path is built from the source directory macro, so the test does not depend on the working
// directory. A file that cannot be opened gives an empty list, which replay() reports as a
// failure.
std::vector<util::Json> load_fixture() {
  std::ifstream in(std::string(VELMOR_SOURCE_DIR) + "/tests/unit/game/fixtures/match_6seat.jsonl");
  std::vector<util::Json> out;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(util::Json::parse(line));
  return out;
}

// The player's action that the service reports next for seat 0.
const util::Json* next_own_action(const std::vector<util::Json>& msgs, size_t from) {
  // The returned pointer points into msgs, so it stays usable only while the caller keeps that
  // vector alive and unchanged. Null means seat 0 takes no further action in the recording.
  for (size_t i = from; i < msgs.size(); ++i) {
    const auto& p = msgs[i]["payload"];
    if (msgs[i]["t"] == "event" && p["type"] == "action_taken" && p["seat"] == 0) return &p["action"];
  }
  return nullptr;
}

// pot_checks counts how often the pot figures were compared, so that a replay in which no
// comparison took place cannot pass unnoticed.
struct Replay {
  game::TableModel table;
  size_t pot_checks = 0;
};

// Feeds the messages in recorded order to the model. Checks in here are EXPECT, because the ASSERT
// macros need a function returning void; each place that cannot go on uses continue instead.
Replay replay() {
  Replay r;
  game::reset_table(r.table, 6);
  auto msgs = load_fixture();
  EXPECT_FALSE(msgs.empty());
  for (size_t i = 0; i < msgs.size(); ++i) {
    const auto& m = msgs[i];
    const auto& payload = m["payload"];
    if (m["t"] == "event") {
      auto ev = proto::read_game_event(payload);
      EXPECT_TRUE(ev.ok()) << ev.error();
      if (!ev) continue;
      // Applying the event changes the stacks, so they are copied first; the awards of a finished
      // hand are checked against these copies.
      std::vector<uint64_t> stacks_before;
      for (auto& s : r.table.seats) stacks_before.push_back(s.stack);
      auto pots = game::apply_game_event(r.table, ev.value());
      if (pots) {
        ++r.pot_checks;
        EXPECT_EQ(pots->first, pots->second) << "message " << i;
      }
      if (auto* end = std::get_if<proto::HandEnded>(&ev->data)) {
        // Awards are credited as sent, and no chip is made or lost.
        for (const auto& a : end->awards) EXPECT_EQ(r.table.seats[a.seat].stack, stacks_before[a.seat] + a.amount);
        uint64_t total = 0;
        for (auto& s : r.table.seats) total += s.stack;
        // Six seats with 2000 chips each make 12000, and that total must be back in the stacks
        // once the awards are paid.
        EXPECT_EQ(total, 6u * 2000u) << "hand " << end->hand_no;
        EXPECT_TRUE(r.table.hand_result.has_value());
        if (!r.table.hand_result) continue;
        EXPECT_EQ(r.table.hand_result->rows.size(), end->awards.size());
        // The bound takes both sizes, since the EXPECT on equal sizes does not stop the loop from
        // running.
        for (size_t k = 0; k < end->awards.size() && k < r.table.hand_result->rows.size(); ++k)
          EXPECT_EQ(r.table.hand_result->rows[k].amount, end->awards[k].amount);
      }
    } else if (m["t"] == "your_turn") {
      auto legal = proto::read_legal_set(payload);
      EXPECT_TRUE(legal.ok()) << legal.error();
      r.table.legal = legal.value();
      r.table.to_act = 0;
      // The recording holds only what the service sent, so the player's choice is taken from the
      // action_taken event further on. It is logged now, before that event reaches the table,
      // while the table still shows the state the decision was made in.
      const util::Json* a = next_own_action(msgs, i + 1);
      EXPECT_NE(a, nullptr);
      if (!a) continue;
      auto action = proto::decode_action(*a).value();
      using K = proto::TableAction::Kind;
      // Kinds other than fold, check and call are logged as BetOrRaise, with action.to passed
      // along.
      game::DecisionKind kind = action.kind == K::Fold    ? game::DecisionKind::Fold
                                : action.kind == K::Check ? game::DecisionKind::Check
                                : action.kind == K::Call  ? game::DecisionKind::Call
                                                          : game::DecisionKind::BetOrRaise;
      game::log_user_decision(r.table, legal.value(), kind, action.to);
    } else if (m["t"] == "decision_feedback") {
      // A value that is not a number, such as null, leaves the optional empty rather than turning
      // into zero.
      std::optional<double> ev;
      std::optional<float> conf;
      if (payload["ev_loss_bb"].is_number()) ev = payload["ev_loss_bb"].get<double>();
      if (payload["confidence"].is_number()) conf = static_cast<float>(payload["confidence"].get<double>());
      game::apply_decision_feedback(r.table, game::verdict_letter(payload["verdict"].get<std::string>(), conf), ev,
                                    conf);
    }
  }
  return r;
}

}  // namespace

TEST(MatchReplay, PotsResultsAndDecisions) {
  Replay r = replay();
  const auto& t = r.table;
  // Guards the pot comparison in replay(): with too few compared events the equality check would
  // prove little.
  EXPECT_GT(r.pot_checks, 30u);
  ASSERT_EQ(t.hands.size(), 3u);
  struct Hand {
    const char* pos;
    double result_bb;
    double pot_bb;
    char32_t verdict;
    size_t streets;
  } want[] = {{"BB", -3.0, 6.5, U'r', 2}, {"SB", -0.5, 300.0, U'g', 4}, {"BTN", 21.5, 39.5, U'r', 3}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.hands[i].pos, want[i].pos) << i;
    EXPECT_EQ(t.hands[i].result_bb, want[i].result_bb) << i;
    EXPECT_EQ(t.hands[i].pot_bb, want[i].pot_bb) << i;
    EXPECT_EQ(t.hands[i].verdict, want[i].verdict) << i;
    EXPECT_EQ(t.hands[i].streets.size(), want[i].streets) << i;
  }
  // Decisions are compared in log order, one verdict letter for each act; a decision without a
  // verdict would show as '-'. The final n belongs to 下注 400.
  std::vector<std::string> acts;
  std::string verdicts;
  for (auto& d : t.decisions) {
    acts.push_back(d.act_text);
    verdicts += static_cast<char>(d.verdict.value_or(U'-'));
  }
  EXPECT_EQ(acts, (std::vector<std::string>{"跟注 40", "过牌", "弃牌", "弃牌", "跟注 60", "加注至 300", "下注 400"}));
  EXPECT_EQ(verdicts, "gyrggrn");
  EXPECT_EQ(t.hands[2].worst->act_text, "加注至 300");
  EXPECT_EQ(t.hands[1].hole, (std::vector<proto::CardCode>{0, 5}));
  // The results -3.0, -0.5 and 21.5 add up to 18 big blinds, which at 20 chips each is 360 on top
  // of the starting 2000.
  EXPECT_EQ(t.seats[0].stack, 2360u);
  EXPECT_FALSE(t.hand_result->session_over);
}

TEST(MatchReplay, SummaryAndSavedFileRoundTrip) {
  Replay r = replay();
  auto summary = game::build_session_summary(r.table);
  EXPECT_EQ(summary.hands, 3u);
  // 18 big blinds won over 3 hands is 6 per hand, so 600 per hundred.
  EXPECT_EQ(summary.bb100, 600.0);
  // The counts 3, 1 and 2 cover six of the seven logged decisions; the one marked n is in none of
  // them.
  EXPECT_EQ(summary.cnt_g, 3u);
  EXPECT_EQ(summary.cnt_y, 1u);
  EXPECT_EQ(summary.cnt_r, 2u);
  EXPECT_EQ(summary.range, (std::vector<game::RangeRow>{{"BTN", 1, 100, 0}, {"SB", 1, 0, 0}, {"BB", 1, 100, 0}}));
  // The turn's only decision ("下注 400", confidence 0.2) was not graded: no turn sum.
  ASSERT_EQ(summary.street_ev.size(), 2u);
  EXPECT_EQ(summary.street_ev[1], (std::pair<std::string, double>{"翻牌", 3.0}));
  EXPECT_EQ(summary.ev_total, 3.1);  // 0.1 + 0.3 + 1.2 + 0 + 0 + 1.5
  ASSERT_FALSE(summary.leaks.empty());
  EXPECT_EQ(summary.leaks[0].mark, U'r');
  EXPECT_EQ(summary.top[0].act_text, "加注至 300");

  game::SavedSession saved{1700000000, summary, r.table.hands};
  std::string text = game::write_saved_session(saved);
  // The confidence is a 32-bit float and must be written in its short form, not with the extra
  // digits that widening it to double would show.
  EXPECT_NE(text.find(R"("confidence":0.85)"), std::string::npos);
  auto back = game::read_saved_session(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, saved);
  EXPECT_EQ(game::write_saved_session(*back), text);
}
