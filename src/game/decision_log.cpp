#include "game/decision_log.h"

#include <cstddef>
#include <utility>

#include "game/texts.h"
#include "util/text.h"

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
    case DecisionKind::Call:
      if (legal.call_amt && *legal.call_amt != 0) return util::fill("跟注 {}", *legal.call_amt);
      return "过牌";
    case DecisionKind::BetOrRaise: {
      if (!t.seats.empty()) {
        const SeatState& hero = t.seats[0];
        uint64_t all = hero.stack + hero.bet;
        if (all < hero.stack) all = UINT64_MAX;
        if (amount >= all) return "全下";
      }
      if (legal.facing && *legal.facing != 0) return util::fill("加注至 {}", amount);
      return util::fill("下注 {}", amount);
    }
  }
  return "过牌";
}

}  // namespace

void log_user_decision(TableModel& t, const proto::LegalSet& legal, DecisionKind kind, uint64_t amount) {
  DecisionRec d = record_from_table(t);
  d.act_text = decision_act_text(t, legal, kind, amount);
  d.to_call = legal.call_amt.value_or(0);
  t.decisions.push_back(std::move(d));
  t.unapplied_decision = t.decisions.size() - 1;
  t.legal.reset();
  t.to_act = -1;
}

bool drop_unapplied_decision(TableModel& t) {
  const std::optional<size_t> index = std::exchange(t.unapplied_decision, std::nullopt);
  if (!index || *index >= t.decisions.size()) return false;
  const DecisionRec& d = t.decisions[*index];
  if (d.verdict || d.is_auto || d.hand_no != t.hand_no || d.street != t.street) return false;
  t.decisions.erase(t.decisions.begin() + static_cast<std::ptrdiff_t>(*index));
  return true;
}

void apply_decision_feedback(TableModel& t, char32_t verdict, std::optional<double> ev, std::optional<float> confidence) {
  for (auto it = t.decisions.rbegin(); it != t.decisions.rend(); ++it) {
    if (it->verdict) continue;
    it->verdict = verdict;
    if (ev) it->ev = ev;
    it->confidence = confidence;
    return;
  }
  DecisionRec d = record_from_table(t);
  d.act_text = "超时自动行动";
  d.to_call = 0;
  d.verdict = verdict;
  d.ev = ev;
  d.confidence = confidence;
  d.is_auto = true;
  t.decisions.push_back(std::move(d));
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
