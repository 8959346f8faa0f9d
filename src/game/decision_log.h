#pragma once
// The player's decisions and the service's grades.
#include <cstdint>
#include <optional>
#include <string_view>

#include "game/table_model.h"
#include "proto/legal_set.h"
#include "proto/table_action.h"

namespace game {

// Appends a waiting record for the player's action, then clears `legal` and `to_act`.
// `amount` is the target street total for BetOrRaise, ignored otherwise. The
// record becomes the unapplied one, and a time-out's grade still due is
// forgotten: "timeout_fired" withdraws the offered set, so a decision logged
// after it answers a later turn, and the next grade is this decision's.
void log_user_decision(TableModel& t, const proto::LegalSet& legal, DecisionKind kind, uint64_t amount);
// The rules below touch only the unapplied record (`TableModel::unapplied_decision`),
// never an older waiting one, and forget its index once they have run. None
// of them removes a graded record: a grade the service sent stays counted.
//
// At the first turn offered after a resume: when it is offered in the hand and
// street of the newest waiting record and no action of the player has been
// applied since that record was written, the service never took its action,
// and the record goes (its grade would otherwise be the next time-out's).
// True when a record went.
bool drop_unapplied_decision(TableModel& t);
// "action_rejected" (any code) answered the player's action, or the action
// never reached the service: it was never taken, and its record goes. True
// when a record went.
bool drop_refused_decision(TableModel& t);
// An "action_taken" of the player's seat, as it is applied: when the unapplied
// record holds another action, the service took that one instead (its clock
// acted for the player, say while the connection was down) and the record
// goes, unless it is graded (a click that crossed "timeout_fired" on the wire
// is taken, and graded, on the player's next turn). An equal action keeps the
// record, without a verdict when its grade was lost with a drop. A call counts
// as a check when the record's turn had nothing to call (its `to_call` is 0).
// True when a record went.
bool settle_unapplied_decision(TableModel& t, const proto::TableAction& applied);
// An "action_taken" of the player's seat as it arrives, while no
// "timeout_fired" came for it (as when it was lost with a connection): when
// the unapplied record holds another action, the service took its own (its
// clock's) and never received the player's. The record takes the service's
// act, is marked automatic, and waits for the grade that follows. True when
// the record changed.
bool take_services_action(TableModel& t, const proto::TableAction& taken);
// An "action_taken" of the player's seat at the table as it arrives, ahead of
// the paced table. With no "timeout_fired" before it (`clock_action_due`) and
// the unapplied record holding this action, it is the player's own, and the
// record is settled; holding another, the record takes it
// (`take_services_action`). Otherwise the service's clock took it for the
// player: it has one record, "超时自动行动" on the hand and street the event
// names, made by whichever of the action and its grade arrives first (a grade
// that came first is in `clock_grades_ahead`), the other filling it. A
// crossed click's unapplied record stays, for the turn it may yet answer.
void receive_players_seat_action(TableModel& t, const proto::ActionTaken& a);
// An action by the decision log's kinds: BetTo and RaiseTo are one kind with
// their amount, and a call with nothing to call (`owed` 0) is a check.
DecisionAct decision_act_of(const proto::TableAction& action, uint64_t owed);
// Where the service says it made a grade; each part none when it did not say.
struct GradePlace {
  std::optional<uint32_t> hand_no;
  std::optional<uint8_t> street;  // 0 preflop .. 3 river
  std::optional<bool> is_auto;    // its clock made the decision
};
// Grades the newest waiting record, or appends a "超时自动行动" record when none
// waits. The clock's grade (one that says so, or, when it says nothing, one
// that finds `timeout_grade_due` set, which it consumes) grades the newest
// waiting record of an action the service took for the player, on the
// grade's hand and street when it names them, leaving the player's waiting
// records alone; the player's grades the newest waiting record of the player,
// never the clock's. An appended record stands on the hand and street the
// grade names (the table's when it names none), placed as the table shows
// them (`place_awaiting_decisions`); the clock's grade that appends one notes
// it in `clock_grades_ahead` for the action still to come. A hand whose
// record was built already has it taken again.
void apply_decision_feedback(TableModel& t, char32_t verdict, std::optional<double> ev, std::optional<float> confidence,
                             const GradePlace& place = {});
// Records made ahead of the table (`awaiting_table`) take, from the table,
// their position and cards once it has dealt their hand's cards to the player
// and their board once it has dealt their street of their hand (or the hand
// is over), or all three from their hand's record once the table has moved
// past it. `hand_over`: the table's hand is ending now.
void place_awaiting_decisions(TableModel& t, bool hand_over = false);
void mark_deal_requested(TableModel& t);
// 'g' for "green", 'r' for "red", 'y' otherwise; 'n' when confidence is present and below 0.3.
char verdict_letter(std::string_view verdict, std::optional<float> confidence);

}  // namespace game
