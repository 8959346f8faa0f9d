/*
 * Plays the service's game events onto a TableModel, one at a time through apply_game_event, which
 * picks the matching apply overload and then lets waiting decision records take what the table now
 * shows. Chips leave a seat's stack into `bet` for the street and `invested` for the hand, and
 * sweep_street moves the bets into pot_total when a street closes. A hand's start clears the seats
 * but keeps their stacks; its end pays the awards and freezes the outcome in a HandRec and a
 * HandResult. Seats must be in place before events arrive.
 */
#include "game/table_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <type_traits>

#include "game/action_labels.h"
#include "game/decision_log.h"
#include "game/texts.h"
#include "proto/positions.h"
#include "util/log.h"
#include "util/text.h"
#include "util/unicode.h"

namespace game {

namespace {

// make_default_seats repeats this length as its modulus, so the two change together.
constexpr std::string_view kOpponentNames[8] = {"老周", "K仔", "石头姐", "鱼哥", "阿豹", "铁山", "小跟", "阿肥"};

// The test subtracts from the maximum instead of adding first, so it cannot wrap itself.
uint64_t sat_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}
uint64_t sat_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }
// a - b as a signed number, saturated at the ends of int64_t.
int64_t signed_difference(uint64_t a, uint64_t b) {
  // Both branches clamp to kMax, so the lowest result is -kMax and the negation cannot overflow.
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (a >= b) return static_cast<int64_t>(std::min(a - b, kMax));
  return -static_cast<int64_t>(std::min(b - a, kMax));
}

// Seat indices from the service are checked before use: a seat outside the
// table is ignored rather than indexed.
SeatState* seat_at(TableModel& t, size_t i) { return i < t.seats.size() ? &t.seats[i] : nullptr; }

// "flop" 1, "turn" 2, "river"/"showdown" 3; anything else (preflop among it) unknown.
std::optional<uint8_t> street_index(std::string_view name) {
  // Comparing an empty optional with 0 gives false, so an unknown name passes through as empty
  // too.
  const std::optional<uint8_t> i = street_index_of(name);
  return i == 0 ? std::nullopt : i;
}

std::string actor_text(const SeatState& s) {
  if (s.is_user) return util::fill("你·{}", s.pos);
  return util::fill("{}·{}", s.name, s.pos);
}

// Leaves `invested` alone, so the hand's total does not change. A second call in a row adds
// nothing, as the bets are already zero.
void sweep_street(TableModel& t) {
  for (SeatState& s : t.seats) {
    t.pot_total = sat_add(t.pot_total, s.bet);
    s.bet = 0;
  }
  t.current_bet = 0;
}

// Sums whole-hand investments, so unlike pot_total it includes bets still in front of the seats
// and can be set beside the service's pot_after.
uint64_t local_pot(const TableModel& t) {
  uint64_t sum = 0;
  for (const SeatState& s : t.seats) sum = sat_add(sum, s.invested);
  return sum;
}

std::string dq_escaped(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Being set is what turns the trace on; the value is not compared with anything, it only has to be
// valid UTF-8.
bool pot_trace_on() {
  const char* v = std::getenv("VELMOR_POT_TRACE");
  return v != nullptr && util::is_valid_utf8(v);
}

// A missing EV counts as 0, so a record still waiting for its grade can be picked when nothing
// costlier exists. With losses 0.4, 1.2 and 1.2 the third record is returned.
std::optional<DecisionRec> worst_of_hand(const TableModel& t, uint32_t hand_no) {
  const DecisionRec* best = nullptr;
  for (const DecisionRec& d : t.decisions) {
    if (d.hand_no != hand_no || is_ungraded(d)) continue;
    // Ties go to the later record.
    if (!best || d.ev.value_or(0.0) >= best->ev.value_or(0.0)) best = &d;
  }
  if (!best) return std::nullopt;
  return *best;
}

// The costliest graded decision's verdict. A hand is never called green
// while one of its decisions has no grade (it never came), nor when the
// service graded none of its decisions: it reads 'n', as not graded.
void grade_hand_record(const TableModel& t, HandRec& rec) {
  rec.worst = worst_of_hand(t, rec.hand_no);
  // The record is held as saved: waiting for the table is the log's own state.
  if (rec.worst) rec.worst->awaiting_table = false;
  rec.verdict = rec.worst && rec.worst->verdict ? *rec.worst->verdict : U'g';
  // Only a green verdict can turn into 'n': a red or yellow one stands even while another decision
  // waits. One green and one 'n' record still read green, because the 'n' record counts here only
  // when no worst record was found.
  if (rec.verdict == U'g' && std::any_of(t.decisions.begin(), t.decisions.end(), [&](const DecisionRec& d) {
        return d.hand_no == rec.hand_no && (!d.verdict || (!rec.worst && is_ungraded(d)));
      }))
    rec.verdict = U'n';
  rec.ev = rec.worst ? rec.worst->ev.value_or(0.0) : 0.0;
}

// A post is named by its poster's label: a short big blind posting less than
// the small blind is still the big blind. Heads-up the button posts the small
// blind. Only a seat labelled neither is named by its amount.
const char* blind_pattern(std::string_view pos, bool heads_up, bool smallest) {
  if (pos == "SB" || (heads_up && pos == "BTN")) return "小盲 {}";
  if (pos == "BB") return "大盲 {}";
  return smallest ? "小盲 {}" : "大盲 {}";
}

// A value outside the enumerators leaves the switch and becomes None.
ActKind act_kind(proto::TableAction::Kind k) {
  using K = proto::TableAction::Kind;
  switch (k) {
    case K::Fold: return ActKind::Fold;
    case K::Check: return ActKind::Check;
    case K::Call: return ActKind::Call;
    case K::BetTo: return ActKind::Bet;
    case K::RaiseTo: return ActKind::Raise;
  }
  return ActKind::None;
}

// Stacks and names carry over from the previous hand; the rest of each seat's state is cleared.
// The labels have to be assigned before the blinds are logged, as both the actor text and the
// blind's name read them.
void apply(TableModel& t, const proto::HandStarted& e) {
  t.hand_no = e.hand_no;
  if (e.button < t.seats.size()) t.button = e.button;
  for (SeatState& s : t.seats) {
    s.act.clear();
    s.bet = 0;
    s.invested = 0;
    s.hole = {};
    s.folded = s.all_in = s.shown = s.winner = false;
  }
  t.board.clear();
  t.pot_total = 0;
  t.street = 0;
  t.current_bet = 0;
  t.legal.reset();
  t.hand_result.reset();
  t.to_act = -1;
  // Before the blinds: a seat all in on its blind was dealt in and keeps a label.
  assign_position_labels(t);

  StreetLog log{std::string(street_index_label(0)), {}, {}};
  std::optional<uint64_t> smallest, largest;
  for (const auto& b : e.blinds_posted) {
    if (b.seat >= t.seats.size()) continue;
    smallest = std::min(smallest.value_or(b.amount), b.amount);
    largest = std::max(largest.value_or(b.amount), b.amount);
  }
  // Counts labelled seats, not chairs: a six-seat table with two stacks left is heads-up.
  const bool heads_up =
      std::count_if(t.seats.begin(), t.seats.end(), [](const SeatState& s) { return !s.pos.empty(); }) == 2;
  for (const auto& b : e.blinds_posted) {
    SeatState* s = seat_at(t, b.seat);
    if (!s) continue;
    s->bet = b.amount;
    s->invested = b.amount;
    s->stack = sat_sub(s->stack, b.amount);
    // `smallest` holds a value here, because this seat passed the same range check in the loop
    // above.
    const char* pattern = blind_pattern(s->pos, heads_up, b.amount == *smallest);
    log.acts.push_back(ActEntry{actor_text(*s), util::fill(pattern, b.amount), s->is_user});
  }
  t.current_bet = largest.value_or(0);
  t.street_logs.clear();
  t.street_logs.push_back(std::move(log));
  t.status = "发牌中…";
}

void apply(TableModel& t, const proto::CardsDealt& e) {
  for (const auto& h : e.holes)
    if (SeatState* s = seat_at(t, h.seat)) s->hole = {h.cards[0], h.cards[1]};
  t.status = "发牌中…";
}

void apply(TableModel& t, const proto::StreetDealt& e) {
  uint8_t idx = street_index(e.street).value_or(0);
  // Each event carries one card, so a flop takes three. The first changes the index and sweeps the
  // preflop bets; the next two find it already equal and only add to the board.
  if (idx != t.street) {
    sweep_street(t);
    t.street = idx;
  }
  t.board.push_back(e.card);
  if (!t.street_logs.empty()) {
    std::string_view label = street_index_label(idx);
    // Later cards of a street update its open log instead of starting another. `cards` is the
    // whole board, so the turn's log holds four cards.
    if (t.street_logs.back().name == label)
      t.street_logs.back().cards = t.board;
    else
      t.street_logs.push_back(StreetLog{std::string(label), t.board, {}});
  }
  t.status = "发牌…";
}

// Moves the chips of one action and returns its display text. The pot is not touched here: the
// chips stay in `bet` until the street is swept.
std::string apply_action(TableModel& t, SeatState& s, const proto::TableAction& a) {
  using K = proto::TableAction::Kind;
  switch (a.kind) {
    case K::Fold:
      s.folded = true;
      return "弃牌";
    case K::Check:
      return "过牌";
    case K::Call: {
      // A call is capped by the stack. With stack 50, bet 20 and 100 to match, it pays 50, the bet
      // becomes 70 and the seat is all in.
      uint64_t pay = std::min(s.stack, sat_sub(t.current_bet, s.bet));
      s.stack -= pay;
      s.bet = sat_add(s.bet, pay);
      s.invested = sat_add(s.invested, pay);
      if (s.stack == 0) s.all_in = true;
      return taken_call_text(pay, s.bet, s.all_in);
    }
    case K::BetTo:
    case K::RaiseTo: {
      // `to` is the street total, not the chips added: going from a bet of 20 to 60 costs 40.
      uint64_t pay = sat_sub(a.to, s.bet);
      uint64_t before = s.stack;
      s.stack = sat_sub(s.stack, pay);
      s.invested = sat_add(s.invested, pay);
      s.bet = a.to;
      if (pay >= before) s.all_in = true;
      // An all-in for less than the bet to match leaves that bet as it was.
      if (a.to > t.current_bet) t.current_bet = a.to;
      return taken_bet_text(a.to, a.kind == K::RaiseTo, s.all_in);
    }
  }
  return {};
}

std::pair<uint64_t, uint64_t> apply(TableModel& t, const proto::ActionTaken& e) {
  // Moves forward only. If an action names a later street than the table's, the old bets are swept
  // first; otherwise a call would be priced against the previous street's bet.
  if (auto idx = street_index(e.street); idx && *idx > t.street) {
    sweep_street(t);
    t.street = *idx;
  }
  std::string act;
  if (SeatState* s = seat_at(t, e.seat)) {
    // The player's own record goes when the service took another action.
    if (s->is_user) settle_unapplied_decision(t, e.action);
    act = apply_action(t, *s, e.action);
    // This only adds the flag: an all-in worked out from the local stack is kept when the
    // service's flag is false.
    if (e.is_allin) s->all_in = true;
    s->act = act;
  }
  // Takes back the part of a bet nobody matched. If 100 is bet against an all-in of 60, 40 returns
  // to the stack, bet and investment both drop by 40, and the bet to match is taken again over all
  // seats as 60.
  if (e.uncalled_returned) {
    if (SeatState* r = seat_at(t, e.uncalled_returned->seat)) {
      uint64_t amount = e.uncalled_returned->amount;
      r->stack = sat_add(r->stack, amount);
      r->bet = sat_sub(r->bet, amount);
      r->invested = sat_sub(r->invested, amount);
      t.current_bet = 0;
      for (const SeatState& s : t.seats) t.current_bet = std::max(t.current_bet, s.bet);
    }
  }
  if (SeatState* s = seat_at(t, e.seat); s && !t.street_logs.empty())
    t.street_logs.back().acts.push_back(ActEntry{actor_text(*s), act, s->is_user, act_kind(e.action.kind)});
  // Summed after the return above, so the returned chips are not counted.
  uint64_t local = local_pot(t);
  if (pot_trace_on()) util::log_line(format_pot_trace(t, e.seat, e.action, act, e.pot_after, local));
  t.legal.reset();
  t.to_act = -1;
  if (const SeatState* s = seat_at(t, e.seat)) t.status = s->is_user ? "" : util::fill("等待 {} 行动", s->name);
  return {local, e.pot_after};
}

void apply(TableModel& t, const proto::HandEnded& e) {
  if (e.showdown)
    for (const auto& sd : *e.showdown)
      if (SeatState* s = seat_at(t, sd.seat)) {
        s->hole = {sd.cards[0], sd.cards[1]};
        s->shown = true;
      }
  // pot_bb below reads pot_total, so the last street's bets must be in it by then.
  sweep_street(t);

  uint64_t largest = 0;
  for (const auto& a : e.awards)
    if (a.seat < t.seats.size()) largest = std::max(largest, a.amount);
  for (const auto& a : e.awards) {
    SeatState* s = seat_at(t, a.seat);
    if (!s) continue;
    s->stack = sat_add(s->stack, a.amount);
    // Equal largest awards share the mark: 300, 300 and 80 give two winners, and the 80, such as a
    // side pot, gives none.
    if (a.amount != 0 && a.amount == largest) s->winner = true;
  }
  // Seat 0 is the player, as make_default_seats lays the table out. Without an award the result is
  // minus the chips invested; an award of 300 against 120 invested gives +180 chips, or 9.0 big
  // blinds.
  uint64_t award = 0;
  for (const auto& a : e.awards)
    if (a.seat == 0) {
      award = a.amount;
      break;
    }

  // Records graded ahead of the table stand on this hand's board now.
  place_awaiting_decisions(t, /*hand_over=*/true);
  const SeatState* hero = t.seats.empty() ? nullptr : &t.seats[0];
  HandRec rec;
  rec.hand_no = t.hand_no;
  if (hero) {
    rec.pos = hero->pos;
    for (const auto& c : hero->hole)
      if (c) rec.hole.push_back(*c);
  }
  rec.streets = t.street_logs;
  rec.pot_bb = chips_to_bb(static_cast<double>(t.pot_total));
  rec.result_chips = signed_difference(award, hero ? hero->invested : 0);
  rec.result_bb = chips_to_bb(static_cast<double>(*rec.result_chips));
  grade_hand_record(t, rec);
  // From this push on hand_in_progress reads false, because it compares the last record's number
  // with the current hand.
  t.hands.push_back(rec);

  HandResult r;
  r.worst = rec.worst;
  r.verdict = rec.verdict;
  r.result_bb = *rec.result_bb;
  r.board = t.board;
  // The rows copy each seat's winner mark and known cards, so both must be set before this.
  r.rows = build_winner_rows(e.awards, t.seats);
  r.hand_no = t.hand_no;
  // Read after the awards are paid, so a player who went all in and won chips back is not busted.
  r.busted = hero && hero->stack == 0;
  r.session_over = t.hand_no >= t.hand_limit || r.busted;
  // One revealed hand alone does not count as a showdown.
  r.showdown = e.showdown && e.showdown->size() >= 2;
  t.hand_result = std::move(r);

  t.status = "摊牌…";
  t.legal.reset();
  t.to_act = -1;
}

}  // namespace

// One big blind is 20 chips: 30 chips give 15 / 10 = 1.5. Halves round away from zero, so 45 chips
// give 2.3 and -45 give -2.3.
double chips_to_bb(double chips) { return std::round(chips * 0.5) / 10.0; }

std::optional<uint8_t> street_index_of(std::string_view name) {
  if (name == "preflop") return 0;
  if (name == "flop") return 1;
  if (name == "turn") return 2;
  if (name == "river" || name == "showdown") return 3;
  return std::nullopt;
}

void refresh_hand_record(TableModel& t, uint32_t hand_no) {
  for (HandRec& rec : t.hands) {
    if (rec.hand_no != hand_no) continue;
    grade_hand_record(t, rec);
    // The shown result may already belong to a later hand, so it changes only when the numbers
    // match.
    if (t.hand_result && t.hand_result->hand_no == hand_no) {
      t.hand_result->worst = rec.worst;
      t.hand_result->verdict = rec.verdict;
    }
  }
}

bool hand_in_progress(const TableModel& t) {
  // Every ended hand leaves its record.
  return t.hand_no != 0 && (t.hands.empty() || t.hands.back().hand_no != t.hand_no);
}

// Seat 0 is made the player, which the end of a hand relies on. Opponent names repeat after eight:
// seat 9 gets the name of seat 1.
std::vector<SeatState> make_default_seats(uint32_t count) {
  std::vector<SeatState> seats(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (i == 0) {
      seats[i].name = "你";
      seats[i].is_user = true;
    } else {
      seats[i].name = std::string(kOpponentNames[(i - 1) % 8]);
    }
  }
  return seats;
}

// Hands, decisions and the current hand's state are left as they are.
void reset_table(TableModel& t, uint8_t seat_count) {
  t.seat_count = seat_count;
  t.seats = make_default_seats(seat_count);
  t.hand_limit = kMatchHandLimit;
  // Whole-number form of the 0.7 rule: 6 seats give 42 / 10 = 4, and 9 give 6. Zero seats are
  // handled apart, as the remainder would divide by zero.
  t.button = seat_count == 0 ? 0 : static_cast<uint8_t>((seat_count * 7u / 10u) % seat_count);
}

void assign_position_labels(TableModel& t) {
  const size_t n = t.seats.size();
  unsigned dealt_in = 0;
  for (const SeatState& s : t.seats) dealt_in += s.stack > 0;
  // Counted from the button over the seats dealt in only: a seat that has
  // busted takes no place, so the blinds fall on the next seats with chips.
  unsigned distance = 0;
  // With six seats, the button on 4 and seat 5 out of chips, seat 4 has distance 0, seat 5 gets no
  // label and seat 0 has distance 1, all named as a table of five.
  for (size_t step = 0; step < n; ++step) {
    SeatState& s = t.seats[(t.button + step) % n];
    if (s.stack == 0) {
      s.pos.clear();
      continue;
    }
    s.pos = std::string(proto::position_name(dealt_in, distance++));
  }
}

// Gives one row per award, in the awards' order, including awards of zero.
std::vector<WinnerRow> build_winner_rows(const std::vector<proto::SeatAmount>& awards,
                                         const std::vector<SeatState>& seats) {
  std::vector<WinnerRow> rows;
  for (const auto& a : awards) {
    if (a.seat >= seats.size()) continue;
    const SeatState& s = seats[a.seat];
    rows.push_back(WinnerRow{s.is_user ? "你" : s.name, join_card_texts(card_text(s.hole)), "", s.winner, a.amount});
  }
  return rows;
}

std::string format_seat_amounts(const TableModel& t, bool invested) {
  std::string out = "[";
  for (size_t i = 0; i < t.seats.size(); ++i) {
    if (i) out += ", ";
    const SeatState& s = t.seats[i];
    out += util::fill("({}, {})", dq_escaped(s.pos), invested ? s.invested : s.bet);
  }
  out += "]";
  return out;
}

std::string format_pot_trace(const TableModel& t, uint8_t seat, const proto::TableAction& action,
                             const std::string& act_text, uint64_t pot_after, uint64_t local) {
  // `inv` lists the same investments that local_pot adds up, so a difference from pot_after can be
  // followed to a seat.
  return util::fill("[pot] h{} s{} seat{} {} to={} pot_after={} local={} inv={}", t.hand_no, t.street, seat,
                    proto::format_table_action_debug(action), dq_escaped(act_text), pot_after, local,
                    format_seat_amounts(t, true));
}

std::optional<std::pair<uint64_t, uint64_t>> apply_game_event(TableModel& t, const proto::GameEvent& ev) {
  // An event type without an apply overload fails to compile here. Only an action yields the pair
  // of pots.
  return std::visit(
      [&t](const auto& e) -> std::optional<std::pair<uint64_t, uint64_t>> {
        std::optional<std::pair<uint64_t, uint64_t>> pots;
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, proto::ActionTaken>) {
          pots = apply(t, e);
        } else {
          apply(t, e);
        }
        // Must follow the event, since the waiting records read the hand, cards and street it has
        // just put on the table.
        place_awaiting_decisions(t);
        return pots;
      },
      ev.data);
}

}  // namespace game
