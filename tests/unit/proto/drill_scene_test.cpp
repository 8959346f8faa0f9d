/*
 * Checks how a drill scene is read from JSON and how seats get their position names. A scene or a
 * seat may come as an object with named keys or as an array in fixed order, and both forms end in
 * the same structs. "hole" is the one key a scene can't do without; what else is missing keeps its
 * default, while a present value of the wrong type or size fails the whole read.
 */
#include <gtest/gtest.h>

#include "proto/drill_scene.h"

using proto::DrillScene;
using proto::DrillSeat;
using util::Json;

TEST(DrillScene, OnlyHole) {
  auto r = proto::read_drill_scene(Json::parse(R"({"hole":[0,51]})"));
  ASSERT_TRUE(r.ok()) << r.error();
  DrillScene want;
  want.hole = {0, 51};
  EXPECT_EQ(r.value(), want);
}

TEST(DrillScene, FullObjectAndArrayForms) {
  // The two seat forms are mixed in one list on purpose. The unknown key "note" is skipped with
  // all its nesting, and card code 200 passes because it fits a byte.
  auto r = proto::read_drill_scene(Json::parse(R"({"hand_no":7,"street":"flop","button":4,"seats":6,"user_seat":0,
      "hole":[12,200],"board":[1,2,3],"pot":150,"bb":20,"sb":10,"note":{"deep":[1,{"x":null}]},
      "players":[{"seat":3,"stack":1950,"bet":40,"folded":false,"allin":true},[4,100]]})"));
  ASSERT_TRUE(r.ok()) << r.error();
  const DrillScene& s = r.value();
  EXPECT_EQ(s.hand_no, 7u);
  EXPECT_EQ(s.street, "flop");
  EXPECT_EQ(s.hole, (std::array<proto::CardCode, 2>{12, 200}));
  EXPECT_EQ(s.board, (std::vector<proto::CardCode>{1, 2, 3}));
  EXPECT_EQ(s.pot, 150u);
  ASSERT_EQ(s.players.size(), 2u);
  EXPECT_EQ(s.players[0], (DrillSeat{3, 1950, 40, false, true}));
  // The short form [4,100] gives seat and stack; bet and both flags keep their defaults.
  EXPECT_EQ(s.players[1], (DrillSeat{4, 100, 0, false, false}));

  // The array form goes by position, with the cards as the sixth element. Later elements may be
  // left out.
  auto a = proto::read_drill_scene(Json::parse(R"([1,"turn",2,6,0,[5,6]])"));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->street, "turn");
  EXPECT_EQ(a->seats, 6);
  auto seat = proto::read_drill_seat(Json::parse("[3,1950,40,false,false]"));
  ASSERT_TRUE(seat.ok());
  EXPECT_EQ(seat.value(), (DrillSeat{3, 1950, 40, false, false}));
}

TEST(DrillScene, Rejects) {
  // Whole numbers written as 150.0 are refused, 256 is one too many for a byte, and null doesn't
  // stand for a missing key. The last array has twelve elements, one more than the form allows.
  const char* bad[] = {
      R"({})",
      R"({"hole":[12]})",
      R"({"hole":[12,13,14]})",
      R"({"hole":[12,256]})",
      R"({"hole":[0,1],"board":null})",
      R"({"hole":[0,1],"pot":150.0})",
      R"({"hole":[0,1],"seats":256})",
      R"({"hole":[0,1],"seats":-1})",
      R"({"hole":[0,1],"street":null})",
      R"({"hole":[0,1],"players":[{"seat":3,"folded":1}]})",
      R"({"hole":[0,1],"players":[[1,2,3,false,false,9]]})",
      R"([1,"turn",2,6,0])",
      R"([1,"turn",2,6,0,[5,6],[],0,0,0,[],"extra"])",
      R"(null)",
      R"("scene")",
  };
  for (const char* text : bad) EXPECT_FALSE(proto::read_drill_scene(Json::parse(text)).ok()) << text;
}

TEST(DrillScene, PositionNames) {
  // players is filled with blank seats, because the seat count falls back to its size when seats
  // is 0.
  auto scene = [](uint8_t seats, uint8_t button, size_t players) {
    DrillScene s;
    s.seats = seats;
    s.button = button;
    s.players.resize(players);
    return s;
  };
  // Names follow the distance from the button, wrapping round the table. With 6 seats and the
  // button at 4, seat 5 is SB, seat 0 is BB, seat 1 is UTG, and seat 3, just before the button, is
  // CO. With two players the button is called BTN and no seat is SB.
  struct Case {
    DrillScene s;
    std::vector<std::string> names;  // seats 0..n-1
  } cases[] = {
      {scene(6, 4, 0), {"BB", "UTG", "MP", "CO", "BTN", "SB"}},
      {scene(2, 1, 0), {"BB", "BTN"}},
      {scene(3, 0, 0), {"BTN", "SB", "BB"}},
      {scene(4, 0, 0), {"BTN", "SB", "BB", "CO"}},
      {scene(5, 0, 0), {"BTN", "SB", "BB", "UTG", "CO"}},
      {scene(7, 0, 0), {"BTN", "SB", "BB", "UTG", "MP1", "HJ", "CO"}},
      {scene(8, 0, 0), {"BTN", "SB", "BB", "UTG", "MP1", "MP2", "HJ", "CO"}},
      {scene(9, 0, 0), {"BTN", "SB", "BB", "UTG", "MP1", "MP2", "MP3", "HJ", "CO"}},
      {scene(0, 0, 4), {"BTN", "SB", "BB", "CO"}},
      {scene(0, 1, 2), {"BB", "BTN"}},
  };
  for (auto& c : cases)
    for (size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(proto::seat_position_name(c.s, static_cast<uint8_t>(i)), c.names[i])
          << "seats " << int(c.s.seats) << " seat " << i;
  // Outside any defined table: still some text.
  EXPECT_FALSE(proto::seat_position_name(scene(12, 0, 0), 11).empty());
  // Button 200 and seat 250 both lie outside a six-seat table.
  EXPECT_FALSE(proto::seat_position_name(scene(6, 200, 0), 250).empty());
}
