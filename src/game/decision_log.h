#pragma once
// The player's decisions and the service's grades.
#include <cstdint>
#include <optional>
#include <string_view>

#include "game/table_model.h"
#include "proto/legal_set.h"

namespace game {

enum class DecisionKind : uint8_t { Fold = 0, Check = 1, Call = 2, BetOrRaise = 3 };

// Appends a waiting record for the player's action, then clears `legal` and `to_act`.
// `amount` is the target street total for BetOrRaise, ignored otherwise.
void log_user_decision(TableModel& t, const proto::LegalSet& legal, DecisionKind kind, uint64_t amount);
// At the first turn offered after a resume: when it is offered in the hand and
// street of the newest waiting record and no action of the player has been
// applied since that record was written, the service never took its action,
// and the record goes (its grade would otherwise be the next time-out's).
// True when a record went.
bool drop_unapplied_decision(TableModel& t);
// Grades the newest waiting record, or appends a "超时自动行动" record when none waits.
void apply_decision_feedback(TableModel& t, char32_t verdict, std::optional<double> ev, std::optional<float> confidence);
void mark_deal_requested(TableModel& t);
// 'g' for "green", 'r' for "red", 'y' otherwise; 'n' when confidence is present and below 0.3.
char verdict_letter(std::string_view verdict, std::optional<float> confidence);

}  // namespace game
