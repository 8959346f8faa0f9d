#pragma once
// The running drill question: what the service sent, what the player
// answered and how it was graded, and the screens' requests for the next
// question or the end, which the page dispatch carries out after drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/clock.h"
#include "proto/drill_scene.h"
#include "proto/legal_set.h"
#include "proto/table_action.h"

namespace app::practice {

// An answer sent for the question: the action, what there was to call, its text.
struct SentAnswer {
  proto::TableAction action;
  uint64_t owed = 0;
  std::string text;
};

struct DrillState {
  std::string street;                    // street scope; replaced by the street "match_started" names
  std::optional<std::string> scenario;   // course scenario id
  std::optional<std::string> label;      // scenario label
  std::optional<proto::DrillScene> scene;
  std::optional<Instant> asked_at;       // arrival of the scene: drives the dealing animation
  std::optional<proto::LegalSet> legal;  // set at the player's turn until graded
  std::optional<std::string> answer;     // text of the last answer given
  // The answer is the service's own action, "过牌" or "弃牌" (none for another
  // action): its clock ran out, or it took none of the answers sent.
  bool answer_by_clock = false;
  std::vector<SentAnswer> sent;          // the answers sent, oldest first
  bool graded = false;
  std::optional<char> verdict;  // 'g', 'y', 'r'; none when the service did not grade
  std::optional<double> ev_loss_bb;
  bool next_requested = false;
  bool end_requested = false;
};

}  // namespace app::practice
