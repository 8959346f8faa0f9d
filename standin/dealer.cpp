/*
 * Plays hold'em hands at a table of two to nine seats and reports each step as JSON events.
 * start_hand posts blinds and deals from the caller's deck; act then checks one action against
 * legal, applies it and either passes the turn or closes the betting round. A closed round first
 * returns unmatched chips, after which advance deals on until someone must act or the hand ends.
 * finish pays the awards and allows the next hand. Bets are kept for each street, while invested
 * runs over the whole hand and makes up the pot.
 */
#include "dealer.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "solve/evaluator.h"

namespace standin {

using nlohmann::json;

const char* act_name(ActKind k) {
  switch (k) {
    case ActKind::Fold: return "Fold";
    case ActKind::Check: return "Check";
    case ActKind::Call: return "Call";
    case ActKind::BetTo: return "BetTo";
    case ActKind::RaiseTo: return "RaiseTo";
  }
  return "Fold";
}

json act_json(const Act& a) {
  json j = {{"t", act_name(a.kind)}};
  // The amount is the seat's total bet on this street, not the chips added: going from 100 to 300
  // is sent as 300.
  if (a.kind == ActKind::BetTo || a.kind == ActKind::RaiseTo) j["to"] = a.to;
  return j;
}

// Leaves out untouched when it returns false.
bool read_act(const json& j, Act& out) {
  if (!j.is_object() || !j.contains("t") || !j["t"].is_string()) return false;
  const std::string t = j["t"].get<std::string>();
  if (t == "Fold") out = {ActKind::Fold, 0};
  else if (t == "Check") out = {ActKind::Check, 0};
  else if (t == "Call") out = {ActKind::Call, 0};
  else if (t == "BetTo" || t == "RaiseTo") {
    // A negative or fractional amount is not an unsigned number and is refused here; the table's
    // limits are checked later by check_against.
    if (!j.contains("to") || !j["to"].is_number_unsigned()) return false;
    out = {t == "BetTo" ? ActKind::BetTo : ActKind::RaiseTo, j["to"].get<uint64_t>()};
  } else {
    return false;
  }
  return true;
}

std::string act_text(const Act& a) {
  std::string s = act_name(a.kind);
  if (a.kind == ActKind::BetTo || a.kind == ActKind::RaiseTo) s += "(" + std::to_string(a.to) + ")";
  return s;
}

json Legal::to_json() const {
  json j = {{"can_fold", can_fold}, {"can_check", can_check}, {"call_amt", call_amt}};
  // Missing keys carry meaning: no "facing" when there is no bet, no "range" when the seat may not
  // raise.
  if (facing > 0) j["facing"] = facing;
  if (can_raise) j["range"] = {{"min_to", min_to}, {"max_to", max_to}};
  return j;
}

const char* check_code(Check c) {
  switch (c) {
    case Check::Ok: return "ok";
    case Check::NotYourTurn: return "not_your_turn";
    case Check::IllegalAction: return "illegal_action";
    case Check::IllegalAmount: return "illegal_amount";
    case Check::NoHand: return "no_hand";
  }
  return "illegal_action";
}

// BetTo and RaiseTo pass the same test, so a client may use either name; act settles which one is
// recorded.
Check check_against(const Legal& l, const Act& a) {
  switch (a.kind) {
    case ActKind::Fold: return Check::Ok;  // folding is always allowed, even when a check is free
    case ActKind::Check: return l.call_amt == 0 ? Check::Ok : Check::IllegalAction;
    case ActKind::Call: return l.call_amt > 0 ? Check::Ok : Check::IllegalAction;
    case ActKind::BetTo:
    case ActKind::RaiseTo:
      if (!l.can_raise) return Check::IllegalAction;
      return (a.to >= l.min_to && a.to <= l.max_to) ? Check::Ok : Check::IllegalAmount;
  }
  return Check::IllegalAction;
}

// d counts dealt-in seats clockwise from the button. Three-handed tables have no list of their own
// and take SB and BB from the start of the nine-seat one.
std::string position_name(int size, int d) {
  if (d == 0) return "BTN";
  static const char* two[] = {"BB"};
  static const char* four[] = {"SB", "BB", "CO"};
  static const char* five[] = {"SB", "BB", "UTG", "CO"};
  static const char* six[] = {"SB", "BB", "UTG", "MP", "CO"};
  static const char* seven[] = {"SB", "BB", "UTG", "MP1", "HJ", "CO"};
  static const char* eight[] = {"SB", "BB", "UTG", "MP1", "MP2", "HJ", "CO"};
  static const char* nine[] = {"SB", "BB", "UTG", "MP1", "MP2", "MP3", "HJ", "CO"};
  if (size == 2 && d == 1) return two[0];
  if (size == 4 && d <= 3) return four[d - 1];
  if (size == 5 && d <= 4) return five[d - 1];
  if (size == 6 && d <= 5) return six[d - 1];
  if (size == 7 && d <= 6) return seven[d - 1];
  if (size == 8 && d <= 7) return eight[d - 1];
  if (d <= 8) return nine[d - 1];
  return "P" + std::to_string(d);
}

std::string position_label(int n, int button, int seat) {
  if (n <= 0) return {};
  // The second modulo handles seats numbered below the button: with n 6, button 4 and seat 1, -3
  // becomes 3, which is UTG.
  return position_name(n, ((seat - button) % n + n) % n);
}

std::string hand_class(int a, int b) {
  if (a < 0 || b < 0 || a > 51 || b > 51) return {};
  static const char* ranks = "23456789TJQKA";
  // A card code is rank times four plus suit. Codes 51 and 47 have ranks 12 and 11 and the same
  // suit 3, giving "AKs"; 50 and 47 give "AKo".
  int ra = a >> 2, rb = b >> 2;
  if (ra < rb) std::swap(ra, rb);
  std::string s{ranks[ra], ranks[rb]};
  if (ra == rb) return s;
  return s + (((a & 3) == (b & 3)) ? "s" : "o");
}

Table::Table(TableConfig cfg) : cfg_(cfg) {
  if (cfg_.seats < 2 || cfg_.seats > 9) throw std::invalid_argument("seats must be 2 to 9");
  seats_.resize(static_cast<size_t>(cfg_.seats));
  for (auto& s : seats_) s.stack = cfg_.starting_stack;
}

Table::Table(TableConfig cfg, const std::vector<uint64_t>& stacks) : cfg_(cfg) {
  // The number of stacks overrides the configured seat count, so the range check comes after this.
  cfg_.seats = static_cast<int>(stacks.size());
  if (cfg_.seats < 2 || cfg_.seats > 9) throw std::invalid_argument("seats must be 2 to 9");
  seats_.resize(stacks.size());
  for (size_t i = 0; i < stacks.size(); ++i) seats_[i].stack = stacks[i];
}

// Includes the bets of the current street and the chips of seats that have folded.
uint64_t Table::pot() const {
  uint64_t p = 0;
  for (const auto& s : seats_) p += s.invested;
  return p;
}

int Table::live_opponents(int seat) const {
  int n = 0;
  for (int i = 0; i < cfg_.seats; ++i)
    if (i != seat && seats_[i].in_hand && !seats_[i].folded) ++n;
  return n;
}

int Table::seats_with_chips() const {
  int n = 0;
  for (const auto& s : seats_)
    if (s.stack > 0) ++n;
  return n;
}

std::string Table::position(int seat) const {
  if (seat < 0 || seat >= cfg_.seats || !seats_[seat].in_hand) return {};
  // The seats dealt in form the table: one that sits out takes no place.
  int dealt = 0, d = 0;
  for (int k = 0; k < cfg_.seats; ++k) {
    const int i = (std::max(button_, 0) + k) % cfg_.seats;
    if (!seats_[i].in_hand) continue;
    if (i == seat) d = dealt;
    ++dealt;
  }
  return position_name(dealt, d);
}

// Searches clockwise and tries the starting seat last, so it can return from itself; -1 means that
// no seat fits.
int Table::next_seat(int from, bool (Table::*pred)(int) const) const {
  for (int k = 1; k <= cfg_.seats; ++k) {
    const int i = (from + k) % cfg_.seats;
    if ((this->*pred)(i)) return i;
  }
  return -1;
}

bool Table::needs_action(int i) const {
  // Posting a blind does not set acted, so the big blind still gets its turn when everyone has
  // just called.
  return is_actor(i) && (!seats_[i].acted || seats_[i].bet < current_bet_);
}

int Table::contenders() const {
  int n = 0;
  for (const auto& s : seats_)
    if (s.in_hand && !s.folded) ++n;
  return n;
}

bool Table::round_complete() const {
  std::vector<int> actors;
  for (int i = 0; i < cfg_.seats; ++i)
    if (is_actor(i)) actors.push_back(i);
  if (actors.empty()) return true;
  if (actors.size() == 1) {
    // A lone seat with chips has nobody to bet against once it has matched;
    // it still acts (a check) when part of its bet is uncalled, so that the
    // return travels with an action.
    const int a = actors[0];
    if (seats_[a].bet < current_bet_) return false;
    if (seats_[a].acted) return true;
    // If the lone seat has bet 100 and the next largest bet is 40, the round stays open for one
    // more action, and take_uncalled then returns 60.
    uint64_t second = 0;
    for (int k = 0; k < cfg_.seats; ++k)
      if (k != a) second = std::max(second, seats_[k].bet);
    return seats_[a].bet <= second;
  }
  for (int i : actors)
    if (needs_action(i)) return false;
  return true;
}

std::vector<json> Table::start_hand(const std::vector<int>& deck) {
  // All the refusals come before the first change, so a throw leaves the table as it was.
  if (running_) throw std::logic_error("a hand is running");
  if (seats_with_chips() < 2) throw std::logic_error("fewer than two seats have chips");
  // Deck places are fixed by seat, also for seats that sit out, so six seats always need 12 + 5 =
  // 17 cards.
  if (deck.size() < static_cast<size_t>(2 * cfg_.seats + 5)) throw std::invalid_argument("deck too short");
  deck_ = deck;
  ++hand_no_;
  if (button_ < 0) {
    // Without a configured button a six-seat table starts at 42 / 10 = seat 4, or at the next seat
    // with chips.
    const int first = cfg_.first_button >= 0 ? cfg_.first_button % cfg_.seats : (cfg_.seats * 7 / 10) % cfg_.seats;
    button_ = has_chips(first) ? first : next_seat(first, &Table::has_chips);
  } else {
    button_ = next_seat(button_, &Table::has_chips);
  }
  for (auto& s : seats_) {
    const uint64_t stack = s.stack;
    // Everything but the stack is reset, and a seat without chips starts as folded so that it is
    // passed over.
    s = SeatState{};
    s.stack = stack;
    s.in_hand = stack > 0;
    s.folded = !s.in_hand;
  }
  board_.clear();
  street_ = 0;
  action_seq_ = 0;
  raises_ = 0;
  full_raises_ = 0;
  min_raise_ = cfg_.bb;
  awards_.clear();
  running_ = true;

  int dealt = 0;
  for (const auto& s : seats_)
    if (s.in_hand) ++dealt;
  // With two players the button itself posts the small blind.
  const int sb = dealt == 2 ? button_ : next_seat(button_, &Table::in_hand);
  const int bb = next_seat(sb, &Table::in_hand);
  json blinds = json::array();
  for (auto [seat, amount] : {std::pair<int, uint64_t>{sb, cfg_.sb}, std::pair<int, uint64_t>{bb, cfg_.bb}}) {
    SeatState& s = seats_[seat];
    // A stack smaller than the blind posts what it has and is all-in.
    const uint64_t pay = std::min(s.stack, amount);
    s.stack -= pay;
    s.bet = s.invested = pay;
    if (s.stack == 0) s.all_in = true;
    blinds.push_back(json::array({seat, pay}));
  }
  // Takes the larger amount really posted: with a small blind of 50 and a big blind seat holding
  // 20, the bet to match is 50.
  current_bet_ = std::max(seats_[sb].bet, seats_[bb].bet);

  std::vector<json> events;
  events.push_back({{"type", "hand_started"}, {"hand_no", hand_no_}, {"button", button_}, {"blinds_posted", blinds}});
  json holes = json::array();
  for (int i = 0; i < cfg_.seats; ++i) {
    if (!seats_[i].in_hand) continue;
    seats_[i].hole = {deck_[2 * i], deck_[2 * i + 1]};
    // With a hero set, the event shows just that seat's cards; the others are still dealt and kept
    // in their seats.
    if (cfg_.hero < 0 || cfg_.hero == i) holes.push_back(json::array({i, json::array({seats_[i].hole[0], seats_[i].hole[1]})}));
  }
  events.push_back({{"type", "cards_dealt"}, {"hand_no", hand_no_}, {"holes", holes}});

  to_act_ = next_seat(bb, &Table::needs_action);
  // The blinds alone can leave nobody to act, in which case the board is run out before this call
  // returns.
  if (round_complete()) {
    to_act_ = -1;
    advance(events);
  }
  return events;
}

Legal Table::legal(int i) const {
  Legal l;
  if (!running_ || i < 0 || i >= cfg_.seats) return l;
  const SeatState& s = seats_[i];
  // The amounts are unsigned, so the comparison guards against wrapping round.
  const uint64_t to_call = current_bet_ > s.bet ? current_bet_ - s.bet : 0;
  l.call_amt = std::min(to_call, s.stack);
  l.can_check = to_call == 0;
  l.can_fold = to_call > 0;
  l.facing = current_bet_;
  bool others_can_act = false;
  for (int k = 0; k < cfg_.seats; ++k)
    if (k != i && is_actor(k)) others_can_act = true;
  // A seat that acted since the last full raise may not raise again
  // when only a short all-in has raised since.
  const bool reopened = s.acted_round != full_raises_;
  l.can_raise = s.stack > to_call && others_can_act && reopened;
  if (l.can_raise) {
    l.max_to = s.bet + s.stack;
    const uint64_t target = current_bet_ == 0 ? cfg_.bb : current_bet_ + min_raise_;
    // With 300 to match and a last raise of 200 the minimum is 500; a seat that can reach just 420
    // gets 420 for both limits, an all-in.
    l.min_to = std::min(target, l.max_to);
  }
  return l;
}

Table::Outcome Table::act(int i, const Act& a) {
  Outcome out;
  if (!running_) {
    out.check = Check::NoHand;
    return out;
  }
  if (i != to_act_) {
    out.check = Check::NotYourTurn;
    return out;
  }
  const Legal l = legal(i);
  // legal offers a raise only when the stack exceeds the call, so a total that passes is above
  // both the current bet and the seat's own bet. The subtractions below rely on that.
  out.check = check_against(l, a);
  if (out.check != Check::Ok) return out;

  SeatState& s = seats_[i];
  const uint64_t before = current_bet_;
  Act applied = a;
  switch (a.kind) {
    case ActKind::Fold:
      s.folded = true;
      break;
    case ActKind::Check:
      break;
    case ActKind::Call: {
      const uint64_t pay = std::min(s.stack, current_bet_ - s.bet);
      s.stack -= pay;
      s.bet += pay;
      s.invested += pay;
      break;
    }
    case ActKind::BetTo:
    case ActKind::RaiseTo: {
      const uint64_t pay = a.to - s.bet;
      s.stack -= pay;
      s.invested += pay;
      s.bet = a.to;
      const uint64_t increment = a.to - before;
      // The recorded name follows the table, not the request: a bet when nothing was bet on this
      // street, otherwise a raise.
      applied.kind = before == 0 ? ActKind::BetTo : ActKind::RaiseTo;
      // A full bet or raise sets the next minimum and re-opens the betting.
      if (increment >= min_raise_ || (before == 0 && a.to >= cfg_.bb)) {
        // Going from 100 to 300 makes 200 the next minimum raise; an all-in to 350 after that adds
        // just 50 and changes neither this nor full_raises_.
        min_raise_ = std::max(increment, cfg_.bb);
        ++full_raises_;
      }
      current_bet_ = a.to;
      ++raises_;
      // Everyone else must answer the new bet, so their acted marks are cleared.
      for (int k = 0; k < cfg_.seats; ++k)
        if (k != i) seats_[k].acted = false;
      break;
    }
  }
  if (s.stack == 0 && !s.folded) s.all_in = true;
  s.acted = true;
  // Set after the raise is counted, so a raiser's own raise does not give it the right to raise
  // again.
  s.acted_round = full_raises_;
  out.applied = applied;

  json ev = {{"type", "action_taken"},
             {"hand_no", hand_no_},
             {"seq", ++action_seq_},
             {"seat", i},
             {"street", street_ == 0 ? "preflop" : street_ == 1 ? "flop" : street_ == 2 ? "turn" : "river"},
             {"action", act_json(applied)},
             {"is_allin", s.all_in},
             {"uncalled_returned", nullptr},
             {"pot_after", 0}};
  const bool hand_over = contenders() <= 1;
  const bool round_over = hand_over || round_complete();
  // Runs after the event has recorded is_allin, which it may clear on the seat, and before
  // pot_after, which must not include returned chips.
  if (round_over) ev["uncalled_returned"] = take_uncalled();
  ev["pot_after"] = pot();
  out.events.push_back(std::move(ev));
  if (!round_over) {
    to_act_ = next_seat(i, &Table::needs_action);
    return out;
  }
  to_act_ = -1;
  if (hand_over) {
    // One seat is left, so it gets the whole pot and no cards are shown.
    for (int k = 0; k < cfg_.seats; ++k)
      if (seats_[k].in_hand && !seats_[k].folded) awards_.push_back({k, pot()});
    finish(out.events, nullptr);
    return out;
  }
  advance(out.events);
  return out;
}

// The part of the largest street bet that nobody matched goes back to its seat.
json Table::take_uncalled() {
  int top = -1;
  for (int k = 0; k < cfg_.seats; ++k)
    if (top < 0 || seats_[k].bet > seats_[top].bet) top = k;
  uint64_t second = 0;
  for (int k = 0; k < cfg_.seats; ++k)
    if (k != top) second = std::max(second, seats_[k].bet);
  // Folded seats count toward the second-largest bet: a raise to 500 over a folded 300 returns
  // 200. A tie for the top returns null.
  if (top < 0 || seats_[top].bet <= second) return nullptr;
  const uint64_t back = seats_[top].bet - second;
  SeatState& s = seats_[top];
  s.bet -= back;
  s.invested -= back;
  s.stack += back;
  // A seat that gets chips back is no longer all-in and may hold them for later streets.
  if (s.stack > 0) s.all_in = false;
  current_bet_ = second;
  return json::array({top, back});
}

// After a finished betting round: the next street, the run-out, or the showdown.
void Table::advance(std::vector<json>& events) {
  for (;;) {
    if (contenders() <= 1) {
      for (int k = 0; k < cfg_.seats; ++k)
        if (seats_[k].in_hand && !seats_[k].folded) awards_.push_back({k, pot()});
      finish(events, nullptr);
      return;
    }
    if (street_ == 3) {
      showdown(events);
      return;
    }
    for (auto& s : seats_) {
      s.bet = 0;
      s.acted = false;
      // -1 can never equal full_raises_, which restarts at 0, so acting on an earlier street does
      // not bar a raise on this one.
      s.acted_round = -1;
    }
    current_bet_ = 0;
    min_raise_ = cfg_.bb;
    full_raises_ = 0;
    raises_ = 0;
    // Must move on before deal_street, which picks the card count and name from street_.
    ++street_;
    deal_street(events);
    // With at most one seat able to act, all bets are 0 and the round counts as complete at once,
    // so the loop deals on to the river.
    if (!round_complete()) {
      to_act_ = next_seat(button_, &Table::needs_action);
      return;
    }
  }
}

void Table::deal_street(std::vector<json>& events) {
  static const char* names[] = {"preflop", "flop", "turn", "river"};
  const int cards = street_ == 1 ? 3 : 1;
  for (int c = 0; c < cards; ++c) {
    // Board cards follow the hole-card places with none burned: at six seats the flop is deck
    // cards 12 to 14, the turn 15 and the river 16.
    const int card = deck_[static_cast<size_t>(2 * cfg_.seats) + board_.size()];
    board_.push_back(card);
    events.push_back({{"type", "street_dealt"}, {"hand_no", hand_no_}, {"street", names[street_]}, {"card", card}});
  }
}

void Table::showdown(std::vector<json>& events) {
  std::map<int, solve::HandValue> value;
  json shown = json::array();
  for (int k = 0; k < cfg_.seats; ++k) {
    const SeatState& s = seats_[k];
    if (!s.in_hand || s.folded) continue;
    std::array<solve::CardCode, 7> cards{};
    cards[0] = static_cast<solve::CardCode>(s.hole[0]);
    cards[1] = static_cast<solve::CardCode>(s.hole[1]);
    for (size_t b = 0; b < 5; ++b) cards[2 + b] = static_cast<solve::CardCode>(board_.at(b));
    value[k] = solve::evaluate_seven_cards(cards);
    shown.push_back(json::array({k, json::array({s.hole[0], s.hole[1]}), value[k]}));
  }
  // Pots by the contenders' investment levels; chips above the last level
  // (folded money) go to the last pot.
  std::vector<uint64_t> levels;
  // Each distinct investment of a contender closes one pot. With contenders at 100, 300 and 300
  // and a folded 50, the levels are 100 and 300: the first pot takes 50 + 3 * 100 = 350, the
  // second 2 * 200 = 400.
  for (const auto& [k, v] : value) levels.push_back(seats_[k].invested);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  std::map<int, uint64_t> won;
  std::vector<int> order;  // seats in the order of their first award
  uint64_t prev = 0;
  for (size_t li = 0; li < levels.size(); ++li) {
    const uint64_t level = levels[li];
    const bool last = li + 1 == levels.size();
    uint64_t amount = 0;
    for (const auto& s : seats_) {
      // The last pot has no upper limit, so folded chips above the highest contender's investment
      // are still paid out.
      const uint64_t hi = last ? s.invested : std::min(s.invested, level);
      if (hi > prev) amount += hi - prev;
    }
    prev = level;
    if (amount == 0) continue;
    solve::HandValue best = 0;
    // A seat competes just for pots whose level it paid in full, so a short all-in cannot win the
    // side pot.
    for (const auto& [k, v] : value)
      if (seats_[k].invested >= level) best = std::max(best, v);
    std::vector<int> winners;
    // Clockwise from the seat after the button, so odd chips go there first.
    for (int d = 1; d <= cfg_.seats; ++d) {
      const int k = (button_ + d) % cfg_.seats;
      auto it = value.find(k);
      if (it != value.end() && seats_[k].invested >= level && it->second == best) winners.push_back(k);
    }
    const uint64_t share = amount / winners.size();
    // A pot of 101 split between two winners gives 51 to the first one clockwise from the button
    // and 50 to the other.
    uint64_t odd = amount % winners.size();
    for (int w : winners) {
      uint64_t get = share + (odd > 0 ? 1 : 0);
      if (odd > 0) --odd;
      if (!won.count(w)) order.push_back(w);
      won[w] += get;
    }
  }
  // Winnings are summed over the pots first, so a seat that takes several appears once in the
  // awards.
  for (int w : order) awards_.push_back({w, won[w]});
  finish(events, shown);
}

void Table::finish(std::vector<json>& events, json shown) {
  json awards = json::array();
  for (const auto& [seat, amount] : awards_) {
    // Awards reach the stacks here and nowhere else; shown is null when the hand ended without a
    // showdown.
    seats_[seat].stack += amount;
    awards.push_back(json::array({seat, amount}));
  }
  events.push_back({{"type", "hand_ended"}, {"hand_no", hand_no_}, {"showdown", shown}, {"awards", awards}});
  running_ = false;
  to_act_ = -1;
}

}  // namespace standin
