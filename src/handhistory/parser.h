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

// The hands the player took part in, in text order (never empty), or the
// message of the first failed hand when none could be read.
std::variant<std::vector<ImportedHand>, std::string> parse_hand_history(std::string_view text);

// Helpers, exposed for tests.
// A hand's header line: where the next hand begins.
bool starts_hand(std::string_view line);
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
