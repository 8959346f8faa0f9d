/*
 * Estimates how strong a hand is by dealing out the unseen cards many times, then uses that number
 * both to play a seat and to grade a decision. choose_action draws from the caller's generator, so
 * the number and order of its draws affect what that generator yields next. grade_action starts
 * its own generator from a seed, so the same spot, action and seed give the same grade. Both
 * compare strength with the price of a call, and neither changes the table or the spot.
 */
#include "policy.h"

#include <algorithm>
#include <cmath>

#include "solve/evaluator.h"

namespace standin {

double hand_strength(std::array<int, 2> hole, const std::vector<int>& board, int opponents, Rng& rng, int samples) {
  // Unknown hole cards (-1) or no samples give a neutral 0.5; this also keeps a negative index out
  // of used[] and a zero out of the final division.
  if (hole[0] < 0 || hole[1] < 0 || samples <= 0) return 0.5;
  opponents = std::clamp(opponents, 1, 8);
  bool used[52] = {};
  used[hole[0]] = used[hole[1]] = true;
  for (int c : board)
    if (c >= 0 && c < 52) used[c] = true;
  std::vector<int> rest;
  for (int c = 0; c < 52; ++c)
    if (!used[c]) rest.push_back(c);
  // Cards to draw per sample: on a flop against two opponents, 2 for the board and 4 for their
  // hands, so 6.
  const size_t need_board = 5 - std::min<size_t>(board.size(), 5);
  const size_t need = need_board + 2 * static_cast<size_t>(opponents);
  double won = 0;
  // Only the first need slots of rest are shuffled: the missing board cards come first, then two
  // cards per opponent. The deck keeps its order from the previous sample, which does not bias the
  // next shuffle.
  for (int s = 0; s < samples; ++s) {
    // Partial shuffle of the unseen cards.
    for (size_t k = 0; k < need && k < rest.size(); ++k) std::swap(rest[k], rest[k + rng.below(rest.size() - k)]);
    std::array<solve::CardCode, 7> mine{};
    size_t n = 0;
    for (int c : board) mine[n++] = static_cast<solve::CardCode>(c);
    for (size_t k = 0; k < need_board; ++k) mine[n++] = static_cast<solve::CardCode>(rest[k]);
    // Copied before the hole cards go in, so both hands share the board in slots 0 to 4 and differ
    // only in slots 5 and 6.
    std::array<solve::CardCode, 7> theirs = mine;
    mine[5] = static_cast<solve::CardCode>(hole[0]);
    mine[6] = static_cast<solve::CardCode>(hole[1]);
    const solve::HandValue me = solve::evaluate_seven_cards(mine);
    int ties = 0;
    bool lost = false;
    for (int o = 0; o < opponents && !lost; ++o) {
      theirs[5] = static_cast<solve::CardCode>(rest[need_board + 2 * o]);
      theirs[6] = static_cast<solve::CardCode>(rest[need_board + 2 * o + 1]);
      const solve::HandValue v = solve::evaluate_seven_cards(theirs);
      if (v > me) lost = true;
      else if (v == me) ++ties;
    }
    // A tie splits the pot: level with two opponents counts as 1/3, a sole win as 1, and one
    // better hand makes the sample count 0.
    if (!lost) won += 1.0 / (1 + ties);
  }
  return won / samples;
}

namespace {

// Rounds to the nearest multiple: 47 with step 10 gives 50. Targets of zero or less stop early,
// since a negative value must not be cast to unsigned.
uint64_t round_to_step(double chips, uint64_t step) {
  if (chips <= 0) return 0;
  return static_cast<uint64_t>(std::llround(chips / static_cast<double>(step))) * step;
}

Act sized(const Legal& l, double target) {
  uint64_t to = round_to_step(target, 10);
  // std::clamp needs its lower bound not above the upper one; the inner max ensures that, and
  // yields min_to when max_to is smaller.
  to = std::clamp(to, l.min_to, std::max(l.min_to, l.max_to));
  return {l.facing > 0 ? ActKind::RaiseTo : ActKind::BetTo, to};
}

}  // namespace

Act choose_action(const Table& t, int seat, Rng& rng) {
  const Legal l = t.legal(seat);
  const SeatState& s = t.seat(seat);
  const double strength = hand_strength(s.hole, t.board(), t.live_opponents(seat), rng, 120);
  const double pot = static_cast<double>(t.pot());
  // One draw serves the random conditions below, and it is taken on each call, whichever branch
  // follows.
  const double r = rng.unit();
  const bool may_raise = l.can_raise && t.raises_this_street() < 3;
  if (l.call_amt == 0) {
    if (may_raise && (strength > 0.65 || (strength > 0.45 && r < 0.25) || r < 0.05)) {
      const double base = l.facing > 0 ? static_cast<double>(l.facing) * 3.0 : pot * (0.5 + 0.25 * rng.unit());
      return sized(l, base);
    }
    return {ActKind::Check, 0};
  }
  const double call = static_cast<double>(l.call_amt);
  // Share of the final pot that the call pays: 50 into 100 gives 50/150 = 0.33, so the test below
  // calls from about 0.35 strength.
  const double odds = call / (pot + call);
  if (may_raise && (strength > 0.78 || (strength > 0.6 && r < 0.3))) return sized(l, static_cast<double>(l.facing) * 2.8);
  if (strength >= odds * 0.9 + 0.05 || r < 0.08) return {ActKind::Call, 0};
  return {ActKind::Fold, 0};
}

Grade grade_action(const Spot& spot, const Act& act, uint64_t seed) {
  Rng rng(seed);
  const double s = hand_strength(spot.hole, spot.board, spot.opponents, rng, 300);
  const Legal& l = spot.legal;
  const double bb = static_cast<double>(std::max<uint64_t>(spot.bb, 1));
  const double to_call = static_cast<double>(l.call_amt);
  const double pot = static_cast<double>(spot.pot);
  const double odds = to_call > 0 ? to_call / (pot + to_call) : 0.0;
  const double pot_bb = (pot + to_call) / bb;

  enum Cls { Fold, Passive, Aggressive };
  Cls base;
  // Strength of 0.7 without the right to raise falls through to the price test. With nothing to
  // call the baseline never folds.
  if (s >= 0.7 && l.can_raise) base = Aggressive;
  else if (to_call == 0 || s >= odds) base = Passive;
  else base = Fold;

  Grade g;
  Cls mine;
  switch (act.kind) {
    case ActKind::Fold: mine = Fold; g.act = "fold"; break;
    case ActKind::Check: mine = Passive; g.act = "check"; break;
    case ActKind::Call: mine = Passive; g.act = "call"; break;
    default: mine = Aggressive; g.act = l.facing > 0 ? "raise" : "bet"; break;
  }
  const double put_in_bb =
      (act.kind == ActKind::BetTo || act.kind == ActKind::RaiseTo) ? static_cast<double>(act.to) / bb : to_call / bb;

  double loss = 0;
  if (mine == base) {
    // The same class as the baseline costs at most 0.4, so it stays green whatever the size of the
    // bet.
    loss = std::min(0.4, 0.02 * pot_bb);
  } else if (mine == Fold) {
    // Folding when checking was free costs at least 0.6, so it is never green. Otherwise strength
    // 0.5 at odds 0.25 in a 10 bb pot costs 0.25 * 10 + 0.3 = 2.8, which is red.
    loss = to_call == 0 ? std::max(0.6, s * pot_bb) : (s - odds) * pot_bb + 0.3;
    g.leak = "over_fold";
  } else if (mine == Passive && base == Fold) {
    loss = (odds - s) * pot_bb * 2 + 0.2;
    g.leak = "over_call";
  } else if (mine == Passive) {
    loss = (s - 0.7) * pot_bb * 0.6 + 0.3;
    g.leak = l.facing > 0 && to_call > 0 ? "passive_line" : "missed_value";
  } else if (base == Passive) {
    loss = (0.7 - s) * put_in_bb * 0.5;
    g.leak = "over_aggression";
  } else {
    loss = (odds - s) * put_in_bb + 0.5;
    g.leak = "over_aggression";
  }
  // The lower bound matters when raising was not allowed: the baseline is then passive even above
  // 0.7, and the formula for over-aggression goes negative.
  loss = std::clamp(loss, 0.0, 50.0);
  // Rounded before the verdict so that number and colour agree: 0.504 becomes 0.5 and counts as
  // green.
  g.ev_loss_bb = std::round(loss * 100) / 100;
  if (g.ev_loss_bb <= 0.5) {
    g.verdict = "green";
    g.letter = 'g';
    g.leak.clear();
  } else if (g.ev_loss_bb <= 2.0) {
    g.verdict = "yellow";
    g.letter = 'y';
  } else {
    g.verdict = "red";
    g.letter = 'r';
  }
  // Confidence grows with the distance from an even hand: 0.6 at strength 0.5, 0.88 at 0.9, and
  // 0.95 at 0 or 1.
  if (spot.street > 0 && spot.opponents >= 3) g.confidence = 0.2;
  else g.confidence = std::round(std::min(0.95, 0.6 + 0.7 * std::fabs(s - 0.5)) * 100) / 100;
  return g;
}

}  // namespace standin
