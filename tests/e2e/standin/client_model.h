/*
 * Replays the service's events into per-seat chip counts and, after each action, stores its own
 * pot total next to the one the event reports. Callers compare those pairs and the final stacks
 * themselves. Events must be applied in order from the stacks given at construction, because
 * stacks carry over from hand to hand. The stored pairs are never cleared, so they pile up over a
 * whole match.
 */
#pragma once
// The client's table arithmetic (chips only), advanced by the service's game
// events, to check the stand-in against what the client will compute.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin_test {

using nlohmann::json;

// The client's picture of the table, advanced by the service's events.
struct ClientModel {
  struct Seat {
    // The bet covers the current street, while invested covers the whole hand and is what the pot
    // is summed from.
    uint64_t stack, bet = 0, invested = 0;
  };
  std::vector<Seat> seats;
  uint64_t current_bet = 0;
  int street = 0;
  std::vector<std::pair<uint64_t, uint64_t>> pots;  // (local, pot_after) per action

  explicit ClientModel(const std::vector<uint64_t>& stacks) {
    for (auto s : stacks) seats.push_back({s});
  }
  void sweep() {
    for (auto& s : seats) s.bet = 0;
    current_bet = 0;
  }
  void apply(const json& e) {
    const std::string type = e["type"];
    if (type == "hand_started") {
      for (auto& s : seats) s.bet = s.invested = 0;
      current_bet = 0;
      street = 0;
      for (const auto& b : e["blinds_posted"]) {
        auto& s = seats[b[0].get<int>()];
        const uint64_t a = b[1];
        s.bet = s.invested = a;
        s.stack -= std::min(s.stack, a);
        current_bet = std::max(current_bet, a);
      }
    } else if (type == "street_dealt") {
      const std::string st = e["street"];
      const int idx = st == "flop" ? 1 : st == "turn" ? 2 : st == "river" ? 3 : 0;
      // A flop can arrive as several events, one per card, so bets are swept only when the street
      // changes.
      if (idx != street) {
        sweep();
        street = idx;
      }
    } else if (type == "action_taken") {
      auto& s = seats[e["seat"].get<int>()];
      const std::string t = e["action"]["t"];
      if (t == "Call") {
        // A call is capped by the stack: with 480 behind, 20 bet and 2000 to match, it pays 480.
        // The comparison first keeps the unsigned subtraction from wrapping.
        const uint64_t pay = std::min(s.stack, current_bet > s.bet ? current_bet - s.bet : 0);
        s.stack -= pay;
        s.bet += pay;
        s.invested += pay;
      } else if (t == "BetTo" || t == "RaiseTo") {
        const uint64_t to = e["action"]["to"];
        // The target is the seat's total for the street: with 10 already bet, a raise to 60 pays
        // 50.
        const uint64_t pay = to > s.bet ? to - s.bet : 0;
        EXPECT_LE(pay, s.stack) << "a target beyond the seat's bet plus stack: " << e.dump();
        s.stack -= std::min(pay, s.stack);
        s.invested += pay;
        s.bet = to;
        current_bet = std::max(current_bet, to);
      }
      if (!e["uncalled_returned"].is_null()) {
        auto& r = seats[e["uncalled_returned"][0].get<int>()];
        const uint64_t a = e["uncalled_returned"][1];
        r.stack += a;
        r.bet -= std::min(r.bet, a);
        r.invested -= std::min(r.invested, a);
        // Rebuilt from the bets that remain, since the returned chips may have set the old
        // maximum.
        current_bet = 0;
        for (auto& x : seats) current_bet = std::max(current_bet, x.bet);
      }
      // Summed after any return, so the pot excludes uncalled chips: a raise to 60 folded to by a
      // 20 blind leaves 20 + 20 = 40.
      uint64_t local = 0;
      for (auto& x : seats) local += x.invested;
      pots.push_back({local, e["pot_after"].get<uint64_t>()});
    } else if (type == "hand_ended") {
      sweep();
      for (const auto& a : e["awards"]) seats[a[0].get<int>()].stack += a[1].get<uint64_t>();
    }
  }
};


}  // namespace standin_test
