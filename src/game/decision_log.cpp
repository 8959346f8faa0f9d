#include "game/decision_log.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>
#include <utility>

#include "game/action_labels.h"
#include "game/texts.h"

namespace game {

namespace {

// The fields every record takes from the table at the moment it is made.
DecisionRec record_from_table(const TableModel& t) {
  DecisionRec d;
  d.hand_no = t.hand_no;
  d.street = t.street;
  d.street_name = std::string(street_index_label(t.street));
  if (!t.seats.empty()) {
    d.pos = t.seats[0].pos;
    d.hole_str = seat_hole_text(t.seats[0]);
  }
  d.board_str = join_card_texts(card_text_list(t.board));
  return d;
}

std::string decision_act_text(const TableModel& t, const proto::LegalSet& legal, DecisionKind kind,
                              uint64_t amount) {
  switch (kind) {
    case DecisionKind::Fold: return "弃牌";
    case DecisionKind::Check: return "过牌";
    case DecisionKind::Call: return call_label(legal.call_amt.value_or(0));
    case DecisionKind::BetOrRaise: {
      bool all_in = false;
      if (!t.seats.empty()) {
        const SeatState& hero = t.seats[0];
        uint64_t all = hero.stack + hero.bet;
        if (all < hero.stack) all = UINT64_MAX;
        all_in = amount >= all;
      }
      return bet_label(amount, legal.facing.value_or(0), all_in);
    }
  }
  return "过牌";
}

// Removes the unapplied record, whose action the service never took, and
// forgets its index. A graded record stays: its grade is one the service
// gave, whatever turn it took the action for. True when a record went.
bool erase_unapplied_decision(TableModel& t) {
  const std::optional<UnappliedDecision> u = std::exchange(t.unapplied_decision, std::nullopt);
  if (!u || u->index >= t.decisions.size() || t.decisions[u->index].verdict) return false;
  t.decisions.erase(t.decisions.begin() + static_cast<std::ptrdiff_t>(u->index));
  return true;
}

// The act text of an action the service took for the player, by the
// decision log's words.
std::string service_act_text(const proto::TableAction& action, uint64_t owed) {
  using K = proto::TableAction::Kind;
  switch (action.kind) {
    case K::Fold: return "弃牌";
    case K::Check: return "过牌";
    case K::Call: return call_label(owed);
    case K::BetTo: return bet_label(action.to, 0, false);
    case K::RaiseTo: return bet_label(action.to, 1, false);
  }
  return "弃牌";
}

// Where a record of the clock stands: the hand and street named (0..3), or
// none when they were not named.
using ClockPlace = std::optional<std::pair<uint32_t, uint8_t>>;

// Appends a "超时自动行动" record of the service's clock, without a grade, on
// the hand and street named (the table's when none is), placed as far as the
// table has shown them.
DecisionRec& append_clock_record(TableModel& t, const ClockPlace& at) {
  DecisionRec d = record_from_table(t);
  if (at) {
    d.hand_no = at->first;
    d.street = at->second;
    d.street_name = std::string(street_index_label(at->second));
    // The table may show another hand: its seat and cards are taken once it shows this one.
    d.pos.clear();
    d.hole_str.clear();
    d.board_str.clear();
    d.awaiting_table = true;
  }
  d.act_text = "超时自动行动";
  d.to_call = 0;
  d.is_auto = true;
  t.decisions.push_back(std::move(d));
  place_awaiting_decisions(t);
  return t.decisions.back();
}

}  // namespace

DecisionAct decision_act_of(const proto::TableAction& action, uint64_t owed) {
  using K = proto::TableAction::Kind;
  switch (action.kind) {
    case K::Fold: return {DecisionKind::Fold, 0};
    case K::Check: return {DecisionKind::Check, 0};
    case K::Call: return {owed == 0 ? DecisionKind::Check : DecisionKind::Call, 0};
    case K::BetTo:
    case K::RaiseTo: return {DecisionKind::BetOrRaise, action.to};
  }
  return {DecisionKind::Fold, 0};
}

void log_user_decision(TableModel& t, const proto::LegalSet& legal, DecisionKind kind, uint64_t amount) {
  DecisionRec d = record_from_table(t);
  d.act_text = decision_act_text(t, legal, kind, amount);
  d.to_call = legal.call_amt.value_or(0);
  t.decisions.push_back(std::move(d));
  DecisionAct act{kind, 0};
  if (kind == DecisionKind::Call && legal.call_amt.value_or(0) == 0) act.kind = DecisionKind::Check;
  if (kind == DecisionKind::BetOrRaise) act.to = amount;
  t.unapplied_decision = UnappliedDecision{t.decisions.size() - 1, act};
  t.timeout_grade_due = false;
  t.clock_action_due = false;
  t.legal.reset();
  t.to_act = -1;
}

bool drop_unapplied_decision(TableModel& t) {
  if (!t.unapplied_decision || t.unapplied_decision->index >= t.decisions.size()) {
    t.unapplied_decision.reset();
    return false;
  }
  const DecisionRec& d = t.decisions[t.unapplied_decision->index];
  if (d.verdict || d.is_auto || d.hand_no != t.hand_no || d.street != t.street) {
    t.unapplied_decision.reset();
    return false;
  }
  return erase_unapplied_decision(t);
}

bool drop_refused_decision(TableModel& t) { return erase_unapplied_decision(t); }

bool settle_unapplied_decision(TableModel& t, const proto::TableAction& applied) {
  const std::optional<UnappliedDecision>& u = t.unapplied_decision;
  if (u && u->index < t.decisions.size() &&
      u->act != decision_act_of(applied, t.decisions[u->index].to_call))
    return erase_unapplied_decision(t);
  t.unapplied_decision.reset();
  return false;
}

bool take_services_action(TableModel& t, const proto::TableAction& taken) {
  const std::optional<UnappliedDecision>& u = t.unapplied_decision;
  if (!u || u->index >= t.decisions.size()) return false;
  DecisionRec& d = t.decisions[u->index];
  if (d.verdict || u->act == decision_act_of(taken, d.to_call)) return false;
  d.act_text = service_act_text(taken, d.to_call);
  d.is_auto = true;
  t.unapplied_decision.reset();  // settled: the service's action is this record's
  return true;
}

void receive_players_seat_action(TableModel& t, const proto::ActionTaken& a) {
  const bool timed_out = std::exchange(t.clock_action_due, false);
  if (!timed_out) {
    if (take_services_action(t, a.action)) return;  // the player's record holds the clock's action now
    const std::optional<UnappliedDecision>& u = t.unapplied_decision;
    if (u && u->index < t.decisions.size() && u->act == decision_act_of(a.action, t.decisions[u->index].to_call)) {
      // The player's own: settled now, so that a later action of the seat,
      // arriving before this one is applied, is not taken for it.
      t.unapplied_decision.reset();
      return;
    }
  }
  // The clock's: one record, made by whichever of the action and its grade comes first.
  const std::optional<uint8_t> street = street_index_of(a.street);
  const ClockPlace at = street ? ClockPlace(std::pair{a.hand_no, *street}) : std::nullopt;
  auto& ahead = t.clock_grades_ahead;
  // Actions arrive in order: a grade of an earlier hand waits for none now.
  std::erase_if(ahead, [&](const ClockPlace& g) { return g && at && g->first < at->first; });
  const auto graded = std::find_if(ahead.begin(), ahead.end(), [&](const ClockPlace& g) { return !g || !at || g == at; });
  if (graded != ahead.end()) {
    ahead.erase(graded);
    return;
  }
  const uint32_t hand_no = append_clock_record(t, at).hand_no;
  refresh_hand_record(t, hand_no);
}

void apply_decision_feedback(TableModel& t, char32_t verdict, std::optional<double> ev, std::optional<float> confidence,
                             const GradePlace& place) {
  // The automatic action's grade belongs to no record the player wrote. A
  // grade that says whose it is needs no guess.
  const bool due = std::exchange(t.timeout_grade_due, false);
  const bool clocks = place.is_auto ? *place.is_auto : due;
  const bool placed = place.hand_no && place.street && *place.street <= 3;
  auto takes = [&](const DecisionRec& d) {
    if (d.verdict) return false;
    // The clock's grade goes to a record of an action the service took for
    // the player (its clock's, or one in place of the player's), in its place.
    if (clocks) return d.is_auto && (!placed || (d.hand_no == *place.hand_no && d.street == *place.street));
    if (!place.is_auto) return true;  // as the service said nothing: the newest waiting record
    return !d.is_auto;  // the player's grade never takes the clock's record
  };
  for (auto it = t.decisions.rbegin(); it != t.decisions.rend(); ++it) {
    if (!takes(*it)) continue;
    it->verdict = verdict;
    if (ev) it->ev = ev;
    it->confidence = confidence;
    refresh_hand_record(t, it->hand_no);
    return;
  }
  // No record waits for it: a grade ahead of its action, or one whose record went.
  const ClockPlace at = placed ? ClockPlace(std::pair{*place.hand_no, *place.street}) : std::nullopt;
  DecisionRec& d = append_clock_record(t, at);
  d.verdict = verdict;
  d.ev = ev;
  d.confidence = confidence;
  const uint32_t hand_no = d.hand_no;
  // The clock's action, when it arrives, finds its record made.
  if (clocks) t.clock_grades_ahead.push_back(at);
  refresh_hand_record(t, hand_no);
}

void place_awaiting_decisions(TableModel& t, bool hand_over) {
  // Board cards dealt by each street.
  static constexpr size_t kBoardCards[4] = {0, 3, 4, 5};
  const bool table_hand_over = hand_over || (!t.hands.empty() && t.hands.back().hand_no == t.hand_no);
  for (DecisionRec& d : t.decisions) {
    if (!d.awaiting_table || d.street > 3) continue;
    const size_t cards = kBoardCards[d.street];
    if (d.hand_no == t.hand_no) {
      // The seat's position and cards once the hand's cards are dealt to the
      // player, whatever street the record waits for.
      const bool dealt = !t.seats.empty() && (t.seats[0].hole[0] || t.seats[0].hole[1]);
      if (dealt || table_hand_over) {
        const DecisionRec at = record_from_table(t);
        d.pos = at.pos;
        d.hole_str = at.hole_str;
      }
      if ((!dealt || t.board.size() < cards) && !table_hand_over) continue;  // still to come
      const size_t n = std::min(cards, t.board.size());
      d.board_str = join_card_texts(card_text_list(std::span<const CardCode>(t.board.data(), n)));
      d.awaiting_table = false;
      continue;
    }
    const auto rec = std::find_if(t.hands.begin(), t.hands.end(), [&](const HandRec& h) { return h.hand_no == d.hand_no; });
    if (rec == t.hands.end()) continue;  // a hand the table has not shown yet
    d.pos = rec->pos;
    d.hole_str = join_card_texts(card_text_list(rec->hole));
    std::vector<CardCode> board = rec->streets.empty() ? std::vector<CardCode>{} : rec->streets.back().cards;
    board.resize(std::min(cards, board.size()));
    d.board_str = join_card_texts(card_text_list(board));
    d.awaiting_table = false;
  }
}

void mark_deal_requested(TableModel& t) {
  t.hand_result.reset();
  t.status = "请求发牌…";
}

char verdict_letter(std::string_view verdict, std::optional<float> confidence) {
  if (confidence && *confidence < 0.3f) return 'n';
  if (verdict == "green") return 'g';
  if (verdict == "red") return 'r';
  return 'y';
}

}  // namespace game
