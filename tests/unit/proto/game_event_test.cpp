/*
 * Checks how game events and table actions are read from JSON, and how actions are written back.
 * An event's "type" picks which struct ends up in its data variant, and the other keys fill that
 * struct or leave its defaults. Reading is lenient about missing and unknown keys but strict about
 * the type and range of those present. The action inside "action_taken" follows the rules of
 * decode_action, and its error text comes through unchanged.
 */
#include <gtest/gtest.h>

#include "proto/game_event.h"
#include "proto/table_action.h"

using proto::GameEvent;
using proto::TableAction;
using util::Json;

namespace {
Json J(const char* text) { return Json::parse(text); }
}  // namespace

TEST(GameEvent, DefaultsForMissingKeys) {
  auto hs = proto::read_game_event(J(R"({"type":"hand_started"})"));
  ASSERT_TRUE(hs.ok()) << hs.error();
  // With nothing but a type, the result equals a default-constructed struct, so this follows any
  // change to the defaults.
  EXPECT_EQ(std::get<proto::HandStarted>(hs->data), proto::HandStarted{});
  EXPECT_EQ(hs->type(), "hand_started");

  auto cd = proto::read_game_event(J(R"({"type":"cards_dealt"})"));
  ASSERT_TRUE(cd.ok());
  EXPECT_TRUE(std::get<proto::CardsDealt>(cd->data).holes.empty());

  auto sd = proto::read_game_event(J(R"({"type":"street_dealt"})"));
  ASSERT_TRUE(sd.ok());
  EXPECT_EQ(std::get<proto::StreetDealt>(sd->data).card, 0);
  EXPECT_EQ(std::get<proto::StreetDealt>(sd->data).street, "");

  // "action" is the exception to the defaults: an action_taken without it is refused, as
  // RejectsBadPayloads shows.
  auto at = proto::read_game_event(J(R"({"type":"action_taken","action":{"t":"Check"}})"));
  ASSERT_TRUE(at.ok());
  proto::ActionTaken want;
  want.action = TableAction::check();
  EXPECT_EQ(std::get<proto::ActionTaken>(at->data), want);
}

TEST(GameEvent, ReadsFullEvents) {
  // "ts" is not a field of this event and is skipped.
  auto hs = proto::read_game_event(
      J(R"({"type":"hand_started","hand_no":3,"button":4,"blinds_posted":[[5,10],[0,20]],"ts":123})"));
  ASSERT_TRUE(hs.ok()) << hs.error();
  // std::get throws if the variant holds another type. The reference points into hs, which has to
  // outlive it.
  auto& h = std::get<proto::HandStarted>(hs->data);
  EXPECT_EQ(h.hand_no, 3u);
  EXPECT_EQ(h.button, 4);
  EXPECT_EQ(h.blinds_posted, (std::vector<proto::SeatAmount>{{5, 10}, {0, 20}}));

  // Each entry is a seat followed by its two cards; 255 is the largest code that fits.
  auto cd = proto::read_game_event(J(R"({"type":"cards_dealt","holes":[[0,[51,255]]]})"));
  ASSERT_TRUE(cd.ok()) << cd.error();
  EXPECT_EQ(std::get<proto::CardsDealt>(cd->data).holes, (std::vector<proto::HoleEntry>{{0, {51, 255}}}));

  // The nested action is decoded into a TableAction, and the two-element array becomes a seat and
  // an amount.
  auto at = proto::read_game_event(J(R"({"type":"action_taken","hand_no":1,"seq":9,"seat":2,"street":"flop",
      "action":{"t":"RaiseTo","to":120},"is_allin":true,"uncalled_returned":[2,40],"pot_after":1500})"));
  ASSERT_TRUE(at.ok()) << at.error();
  auto& a = std::get<proto::ActionTaken>(at->data);
  EXPECT_EQ(a.seq, 9u);
  EXPECT_EQ(a.action, TableAction::raise_to(120));
  EXPECT_TRUE(a.is_allin);
  EXPECT_EQ(a.uncalled_returned, (proto::SeatAmount{2, 40}));
  EXPECT_EQ(a.pot_after, 1500u);

  auto he = proto::read_game_event(
      J(R"({"type":"hand_ended","hand_no":1,"showdown":[[0,[1,2],7],[3,[4,5],9]],"awards":[[0,300]]})"));
  ASSERT_TRUE(he.ok()) << he.error();
  auto& e = std::get<proto::HandEnded>(he->data);
  ASSERT_TRUE(e.showdown.has_value());
  EXPECT_EQ(e.showdown->size(), 2u);
  // A showdown entry has three parts with the cards as an inner array: [3,[4,5],9] reads as seat
  // 3, cards 4 and 5, and 9.
  EXPECT_EQ((*e.showdown)[1], (proto::ShowdownEntry{3, {4, 5}, 9}));
  EXPECT_EQ(e.awards, (std::vector<proto::SeatAmount>{{0, 300}}));
}

// These two fields are optionals, so null is a valid way to say "none". For "seat", "street" or
// "blinds_posted" a null is an error, as the next test shows.
TEST(GameEvent, NullMeansNoneOnlyForTwoFields) {
  auto a = proto::read_game_event(
      J(R"({"type":"action_taken","action":{"t":"Fold"},"uncalled_returned":null})"));
  ASSERT_TRUE(a.ok());
  EXPECT_FALSE(std::get<proto::ActionTaken>(a->data).uncalled_returned.has_value());
  auto e = proto::read_game_event(J(R"({"type":"hand_ended","showdown":null})"));
  ASSERT_TRUE(e.ok());
  EXPECT_FALSE(std::get<proto::HandEnded>(e->data).showdown.has_value());
}

TEST(GameEvent, RejectsBadPayloads) {
  // Type names are matched by exact case. 1500.0, 20.0 and 1e1 are whole in value but written as
  // floating point, so they are refused. 256 is one above a byte and 4294967296 one above 32 bits.
  // Inner arrays need their exact length: [0,10,5] is too long for a seat and an amount, [0] too
  // short.
  const char* bad[] = {
      R"([1,2])",
      R"({"hand_no":1})",
      R"({"type":3})",
      R"({"type":"Hand_Started"})",
      R"({"type":"action_taken"})",
      R"({"type":"action_taken","action":{"t":"Fold"},"pot_after":1500.0})",
      R"({"type":"action_taken","action":{"t":"Fold"},"seat":256})",
      R"({"type":"action_taken","action":{"t":"Fold"},"seat":"3"})",
      R"({"type":"action_taken","action":{"t":"Fold"},"seat":null})",
      R"({"type":"action_taken","action":{"t":"Fold"},"is_allin":1})",
      R"({"type":"action_taken","action":{"t":"Fold"},"uncalled_returned":[1,2,3]})",
      R"({"type":"hand_started","hand_no":-1})",
      R"({"type":"hand_started","hand_no":4294967296})",
      R"({"type":"hand_started","button":20.0})",
      R"({"type":"hand_started","blinds_posted":[[0,10,5]]})",
      R"({"type":"hand_started","blinds_posted":null})",
      R"({"type":"cards_dealt","holes":[[0,1,2]]})",
      R"({"type":"cards_dealt","holes":[[0,[1,256]]]})",
      R"({"type":"street_dealt","street":null})",
      R"({"type":"street_dealt","card":1e1})",
      R"({"type":"hand_ended","showdown":[[0,[1,2]]]})",
      R"({"type":"hand_ended","awards":[[0]]})",
  };
  for (const char* text : bad) {
    auto r = proto::read_game_event(J(text));
    EXPECT_FALSE(r.ok()) << text;
    // A failure must also carry a text, since the reason is of use to whoever reads the log.
    EXPECT_FALSE(r.error().empty()) << text;
  }
}

TEST(GameEvent, ActionErrorsPassThrough) {
  auto r = proto::read_game_event(J(R"({"type":"action_taken","action":{"t":"fold"}})"));
  ASSERT_FALSE(r.ok());
  // The lower-case "fold" is not a known action, and the message names the text as it was
  // received.
  EXPECT_EQ(r.error(), "未知动作类型:fold");
}

TEST(TableAction, Decode) {
  // An empty want marks a row that must fail, and error is compared in those rows alone. A
  // missing, negative, fractional, null or quoted "to" all give the same message, while a "to" on
  // Fold is ignored.
  struct Case {
    const char* json;
    std::optional<TableAction> want;
    const char* error;
  } cases[] = {
      {R"({"t":"Fold","to":40})", TableAction::fold(), ""},
      {R"({"t":"Check"})", TableAction::check(), ""},
      {R"({"t":"Call","x":1})", TableAction::call(), ""},
      {R"({"t":"BetTo","to":0})", TableAction::bet_to(0), ""},
      {R"({"t":"RaiseTo","to":18446744073709551615})", TableAction::raise_to(UINT64_MAX), ""},
      {R"({"t":"BetTo"})", std::nullopt, "BetTo 缺少 to"},
      {R"({"t":"BetTo","to":-5})", std::nullopt, "BetTo 缺少 to"},
      {R"({"t":"BetTo","to":2.5})", std::nullopt, "BetTo 缺少 to"},
      {R"({"t":"BetTo","to":null})", std::nullopt, "BetTo 缺少 to"},
      {R"({"t":"RaiseTo","to":"60"})", std::nullopt, "RaiseTo 缺少 to"},
      {R"({"t":"fold"})", std::nullopt, "未知动作类型:fold"},
      {R"("Fold")", std::nullopt, "action 缺少 t 字段"},
      {R"({"to":5})", std::nullopt, "action 缺少 t 字段"},
      {R"({"t":1})", std::nullopt, "action 缺少 t 字段"},
  };
  for (auto& c : cases) {
    // The largest amount, 18446744073709551615, has to come through exactly, which it would not if
    // it passed through a signed integer or a double.
    auto r = proto::decode_action(J(c.json));
    if (c.want) {
      ASSERT_TRUE(r.ok()) << c.json;
      EXPECT_EQ(r.value(), *c.want) << c.json;
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error(), c.error) << c.json;
    }
  }
}

TEST(TableAction, EncodeAndShortText) {
  EXPECT_EQ(proto::encode_action(TableAction::fold()).dump(), R"({"t":"Fold"})");
  // A zero amount is still written out, because a BetTo without "to" would be refused when read
  // back.
  EXPECT_EQ(proto::encode_action(TableAction::bet_to(0)).dump(), R"({"t":"BetTo","to":0})");
  EXPECT_EQ(proto::encode_action(TableAction::raise_to(60)).dump(), R"({"t":"RaiseTo","to":60})");
  EXPECT_EQ(proto::format_table_action_debug(TableAction::bet_to(2000)), "BetTo(2000)");
  EXPECT_EQ(proto::format_table_action_debug(TableAction::check()), "Check");
  // The round trip covers actions with and without an amount.
  for (auto a : {TableAction::fold(), TableAction::call(), TableAction::raise_to(77)})
    EXPECT_EQ(proto::decode_action(proto::encode_action(a)).value(), a);
}
