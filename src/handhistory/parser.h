#pragma once
// Pasted PokerStars hand-history text to imported hand records. Pure: reads
// no file, keeps no state; the text is untrusted and only ever read.
#include <string>
#include <string_view>
#include <optional>
#include <variant>
#include <vector>

#include "handhistory/imported_hand.h"

namespace handhistory {

// A hand of the text that could not be read: the id its header gives (empty
// when none) and why.
struct FailedHand {
  std::string hand_id;
  std::string message;
  bool operator==(const FailedHand&) const = default;
};

// What a text gave: the hands the player took part in (never empty) and the
// hands that failed, each in text order.
struct ReadHistory {
  std::vector<ImportedHand> hands;
  std::vector<FailedHand> failed;
};

// The hands read, or one message when none could be: the first failed hand's,
// or the no-hands message when the text holds no header line.
std::variant<ReadHistory, std::string> parse_hand_history(std::string_view text);

// A header line of any form the client writes ("PokerStars Game #…", "PokerStars
// Home Game Hand #…"): "PokerStars " at its start (after white space) and " #"
// before its first ":". It ends the hand before it.
bool is_hand_header(std::string_view line);
// A header of the forms read: "PokerStars Hand #" or "PokerStars Zoom Hand #".
// Hands under other headers fail on their own.
bool starts_hand(std::string_view line);

// Helpers, exposed for tests.
std::string_view trim_currency_signs(std::string_view s);
std::string_view trim_parentheses(std::string_view s);
// A plain decimal number (sign, digits, point, exponent) after trimming
// currency signs; none when the word does not read that way or is so large
// that its value in cents overflows.
std::optional<double> read_amount(std::string_view word);
double parse_first_number(std::string_view s);
double parse_last_number(std::string_view s);
std::vector<std::string> extract_delimited_groups(std::string_view s, char open, char close);
std::string first_parenthesized_text(std::string_view s);

}  // namespace handhistory
