// Round trips through the client's own readers: every frame the stand-in
// sends in a match and a drill reads without error, and the client's table
// model agrees with the service's pot after every action.
#include <gtest/gtest.h>

#include "e2e/standin_process.h"
#include "game/table_model.h"
#include "proto/drill_scene.h"
#include "proto/game_event.h"
#include "proto/legal_set.h"
#include "ws_client.h"

using nlohmann::json;
using standin_test::WsClient;
using namespace std::chrono_literals;

namespace {

// The user's seat only checks or calls, so each match moves on without any choice of bet size. A
// new process per table size means the match list read at the end starts with this match.
TEST(StandinWithClientReaders, MatchFramesReadAndPotsAgree) {
  for (int seats : {2, 6, 9}) {
    SCOPED_TRACE("seats " + std::to_string(seats));
    e2e::StandinProcess s;
    ASSERT_TRUE(s.ok()) << s.error();
    WsClient c;
    ASSERT_TRUE(c.connect(s.port()));
    // The service sends one frame on connecting. It has to be read here, or it would be taken for
    // the answer to start_match.
    ASSERT_TRUE(c.next_json());
    ASSERT_TRUE(c.send("start_match", {{"mode", "free_play"},
                                       {"table", {{"ante", 0}, {"bb", 20}, {"sb", 10}, {"seats", seats}, {"starting_stack", 2000}}},
                                       {"user_seat", 0}}));
    auto started = c.next_json();
    ASSERT_TRUE(started);
    const json match_id = (*started)["match_id"];
    game::TableModel model;
    game::reset_table(model, static_cast<uint8_t>(seats));
    // Counts up across all five hands and is raised before each send, so the first action carries
    // 1.
    uint64_t seq = 0;
    int hands = 0, actions = 0;
    while (hands < 5) {
      auto f = c.next_json(5000ms);
      ASSERT_TRUE(f);
      const std::string t = (*f)["t"];
      if (t == "event") {
        auto ev = proto::read_game_event((*f)["payload"]);
        ASSERT_TRUE(ev.ok()) << ev.error() << " in " << f->dump();
        auto pots = game::apply_game_event(model, *ev);
        // Events that yield no pair of pots are skipped. The check on actions after the loop keeps
        // the test from passing with nothing compared.
        if (pots) {
          EXPECT_EQ(pots->first, pots->second) << "hand " << model.hand_no;
          ++actions;
        }
        // The count rises only on hand_ended. After the fifth hand no start_hand is sent, so the
        // loop ends between hands and the stacks can be compared at rest.
        if ((*f)["payload"]["type"] == "hand_ended" && ++hands < 5) {
          ASSERT_TRUE(c.send("start_hand", json::object(), match_id));
        }
      } else if (t == "your_turn") {
        auto legal = proto::read_legal_set((*f)["payload"]);
        ASSERT_TRUE(legal.ok()) << legal.error();
        // An absent call amount counts as zero, which means a check.
        const bool call = legal->call_amt.value_or(0) > 0;
        ASSERT_TRUE(c.send("action", {{"action", {{"t", call ? "Call" : "Check"}}}}, match_id, ++seq));
      }
    }
    EXPECT_GT(actions, 0);
    // The client's stacks match the service's.
    const json state = json::parse(s.request("GET", "/__test/state").body);
    const json stacks = state["matches"][0]["stacks"];
    for (int i = 0; i < seats; ++i) EXPECT_EQ(model.seats[i].stack, stacks[i].get<uint64_t>()) << "seat " << i;
  }
}

TEST(StandinWithClientReaders, DrillScenesRead) {
  e2e::StandinProcess s;
  ASSERT_TRUE(s.ok()) << s.error();
  // Each street gets its own connection to the same process.
  for (const char* street : {"preflop", "flop", "turn", "river"}) {
    WsClient c;
    ASSERT_TRUE(c.connect(s.port()));
    ASSERT_TRUE(c.next_json());
    ASSERT_TRUE(c.send("start_drill", {{"street", street}, {"user_seat", 0}}));
    auto started = c.next_json();
    ASSERT_TRUE(started);
    auto scene = proto::read_drill_scene((*started)["payload"]["scene"]);
    ASSERT_TRUE(scene.ok()) << scene.error();
    EXPECT_EQ(scene->street, street);
    EXPECT_EQ(scene->user_seat, 0);
    // The frame straight after the start must already be the user's legal set.
    auto turn = c.next_json();
    ASSERT_TRUE(turn);
    EXPECT_TRUE(proto::read_legal_set((*turn)["payload"]).ok());
  }
}

}  // namespace
