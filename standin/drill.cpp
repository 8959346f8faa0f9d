/*
 * Builds one poker decision by writing the table directly rather than playing a hand through the
 * dealer. make_drill picks the street, deals cards, sets button, stacks and bets for one of four
 * spots (preflop or later, facing a bet or not), then derives pot, opponents and legal actions
 * from the finished seats. scene_json turns the result into JSON. The draws from rng come in a
 * fixed order, so adding or moving one changes every later card or bet from the same generator
 * state.
 */
#include "drill.h"

#include <algorithm>

namespace standin {

using nlohmann::json;

bool is_street_key(const std::string& s) { return s == "preflop" || s == "flop" || s == "turn" || s == "river"; }

json DrillQuestion::scene_json() const {
  json players_j = json::array();
  for (const auto& p : players)
    players_j.push_back({{"seat", p.seat}, {"stack", p.stack}, {"bet", p.bet}, {"folded", p.folded}, {"allin", p.allin}});
  return {{"hand_no", 1},
          {"street", street},
          {"button", button},
          {"seats", seats},
          {"user_seat", hero},
          {"hole", json::array({hole[0], hole[1]})},
          {"board", board},
          {"pot", pot},
          {"bb", 20},
          {"sb", 10},
          {"players", players_j}};
}

const DrillQuestion::Player& DrillQuestion::hero_player() const {
  for (const auto& p : players)
    if (p.seat == hero) return p;
  // Reached when no seat matches hero; players must not be empty.
  return players.front();
}

std::optional<DrillQuestion> make_drill(const std::string& street_in, const ScenarioDef* sc, int hero, Rng& rng) {
  // A scenario's own street wins over the argument.
  const std::string street = sc ? sc->street : street_in;
  if (!is_street_key(street)) return std::nullopt;
  DrillQuestion q;
  q.street = street;
  q.street_idx = street == "preflop" ? 0 : street == "flop" ? 1 : street == "turn" ? 2 : 3;
  q.seats = sc ? sc->seats : 6;
  q.hero = std::clamp(hero, 0, q.seats - 1);
  q.scenario = sc ? sc->id : "";
  const bool facing = sc ? sc->facing_bet : rng.below(2) == 1;
  const int n = q.seats;
  const uint64_t stack = 2000;

  // Cards: a shuffled deck, hole cards first, then the board so far.
  std::vector<int> deck(52);
  for (int c = 0; c < 52; ++c) deck[c] = c;
  // Seven swaps of a partial Fisher-Yates shuffle suffice: two hole cards and at most five for the
  // board.
  for (int k = 0; k < 7; ++k) std::swap(deck[k], deck[k + rng.below(52 - k)]);
  q.hole = {deck[0], deck[1]};
  // Index 1, 2 or 3 gives 3, 4 or 5 cards.
  const int board_cards = q.street_idx == 0 ? 0 : q.street_idx + 2;
  q.board.assign(deck.begin() + 2, deck.begin() + 2 + board_cards);

  std::vector<DrillQuestion::Player> players(static_cast<size_t>(n));
  for (int s = 0; s < n; ++s) players[s] = {s, stack, 0, true, false};
  // Reads q.button at call time, so each branch sets the button before calling it.
  auto seat_at = [&](int d) { return ((q.button + d) % n + n) % n; };
  auto& me = players[q.hero];
  me.folded = false;

  if (q.street_idx == 0) {
    if (!facing) {
      // Folded round to the player on the button; the blinds are in.
      q.button = q.hero;
      // Heads-up, the button itself posts the small blind.
      const int sb = n == 2 ? q.button : seat_at(1), bb = n == 2 ? seat_at(1) : seat_at(2);
      players[sb] = {sb, stack - 10, 10, false, false};
      players[bb] = {bb, stack - 20, 20, false, false};
      if (n == 2) players[q.hero] = {q.hero, stack - 10, 10, false, false};
    } else {
      // The button raised to 50; the player defends the big blind.
      q.button = n == 2 ? (q.hero + 1) % n : ((q.hero - 2) % n + n) % n;
      const int btn = q.button;
      const int sb = n == 2 ? btn : seat_at(1);
      if (n != 2) players[sb] = {sb, stack - 10, 10, true, false};
      players[btn] = {btn, stack - 50, 50, false, false};
      players[q.hero] = {q.hero, stack - 20, 20, false, false};
    }
  } else {
    // A single-raised pot: button against big blind, 2.5 bb called.
    const bool hero_on_button = !facing;
    q.button = hero_on_button ? q.hero : (n == 2 ? (q.hero + 1) % n : ((q.hero - 2) % n + n) % n);
    const int villain = hero_on_button ? (n == 2 ? seat_at(1) : seat_at(2)) : q.button;
    uint64_t pot = n == 2 ? 100 : 110;  // 50 + 50 (+ the small blind's 10)
    uint64_t invested = 50;
    for (int s = 1; s < q.street_idx; ++s) {
      // 55% of the pot, rounded down to a multiple of 5. From 110 the flop bet is 60 (pot 230) and
      // the turn bet 125 (pot 480), leaving 235 invested each by the river.
      const uint64_t bet = (pot * 55 / 100) / 5 * 5;
      pot += 2 * bet;
      invested += bet;
    }
    q.pot = pot;  // the earlier streets; this street's bets are added below
    for (auto& p : players) {
      // The folded small blind's 10 is already in the pot, so only its stack shows it.
      if (p.folded && n != 2 && p.seat == seat_at(1)) p.stack = stack - 10;
    }
    players[q.hero] = {q.hero, stack - invested, 0, false, false};
    players[villain] = {villain, stack - invested, 0, false, false};
    if (facing) {
      const uint64_t bet = std::max<uint64_t>(20, (pot * (50 + rng.below(26)) / 100) / 5 * 5);
      players[villain].stack -= bet;
      players[villain].bet = bet;
    }
  }
  q.players = players;
  // Preflop the pot starts at zero, so this sum is the whole pot, folded blinds included.
  for (const auto& p : q.players) q.pot += p.bet;

  const auto& mine = q.hero_player();
  uint64_t top = 0;
  int live = 0;
  for (const auto& p : q.players) {
    top = std::max(top, p.bet);
    if (p.seat != q.hero && !p.folded) ++live;
  }
  q.opponents = std::max(live, 1);
  Legal& l = q.legal;
  const uint64_t to_call = top > mine.bet ? top - mine.bet : 0;
  l.call_amt = std::min(to_call, mine.stack);
  l.can_check = to_call == 0;
  l.can_fold = to_call > 0;
  l.facing = top;
  l.can_raise = mine.stack > to_call;
  if (l.can_raise) {
    l.max_to = mine.bet + mine.stack;
    // Preflop the last raise is measured from the big blind: facing 50 it is 30, so the minimum
    // total is 80. Later streets open from zero, so a bet of 55 gives 110.
    const uint64_t raise_by = q.street_idx == 0 ? std::max<uint64_t>(top - 20, 20) : top;
    l.min_to = std::min(top == 0 ? 20 : top + std::max<uint64_t>(raise_by, 20), l.max_to);
  }
  return q;
}

}  // namespace standin
