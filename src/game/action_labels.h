#pragma once
// The action words ("跟注 {}", "下注 {}", "加注至 {}", "全下"), written once for
// the action bar, both drill screens, the decision log and the seats' act texts.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace game {

inline constexpr std::string_view kAllInLabel = "全下";
inline constexpr uint64_t kNoCap = std::numeric_limits<uint64_t>::max();

// A call the player may make or made: "跟注 {}" with to_call, or "过牌" when
// there is nothing to call. The amount shown is at most `stack`: only the game
// table's button passes the player's stack (a short stack calls what it has);
// the drill screens and the decision log name the amount offered.
std::string call_label(uint64_t to_call, uint64_t stack = kNoCap);

// A bet or raise to `to` that the player may make or made: "全下" when
// `all_in`, else "加注至 {}" facing a bet, else "下注 {}". No amount goes with
// "全下". Each caller has its own test for all in: the action bar and the drill
// table's raise button at the top of the range (the drill's answer by the
// amount shown before the slider moved it), the decision log at seat 0's stack
// plus its street bet; the drill panel's amount buttons stay below the top.
std::string bet_label(uint64_t to, uint64_t facing, bool all_in);

// A seat's act text for an action the service reports, in the same words with
// what a taken action shows: an all-in seat names its street total
// ("全下 {}"), a call names what it paid even when that is 0, and bet or raise
// follows the action's kind rather than a faced bet.
std::string taken_call_text(uint64_t paid, uint64_t street_total, bool all_in);
std::string taken_bet_text(uint64_t to, bool raise, bool all_in);

}  // namespace game
