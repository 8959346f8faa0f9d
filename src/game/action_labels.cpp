/*
 * Chooses the wording for an offered or taken action and leaves amounts to three shared helpers,
 * so both kinds read alike.
 */
#include "game/action_labels.h"

#include <algorithm>

#include "util/text.h"

namespace game {

namespace {

std::string call_words(uint64_t amount) { return util::fill("跟注 {}", amount); }
std::string bet_words(uint64_t to, bool raise) { return util::fill(raise ? "加注至 {}" : "下注 {}", to); }
std::string all_in_words(uint64_t street_total) { return util::fill("{} {}", kAllInLabel, street_total); }

}  // namespace

std::string call_label(uint64_t to_call, uint64_t stack) {
  if (to_call == 0) return "过牌";
  // With 500 to call and a stack of 300 this shows 300.
  return call_words(std::min(to_call, stack));
}

std::string bet_label(uint64_t to, uint64_t facing, bool all_in) {
  if (all_in) return std::string(kAllInLabel);
  // Only zero or nonzero counts: the decision log passes 1 to get the raise words.
  return bet_words(to, facing != 0);
}

std::string taken_call_text(uint64_t paid, uint64_t street_total, bool all_in) {
  // `paid` goes unused when all in.
  return all_in ? all_in_words(street_total) : call_words(paid);
}

std::string taken_bet_text(uint64_t to, bool raise, bool all_in) {
  return all_in ? all_in_words(to) : bet_words(to, raise);
}

}  // namespace game
