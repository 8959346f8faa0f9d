#pragma once
// Pasted PokerStars hand-history text to imported hand records. Pure: reads
// no file, keeps no state; the text is untrusted and only ever read.
#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <variant>
#include <vector>

#include "handhistory/imported_hand.h"

namespace handhistory {

// A hand of the text that could not be read: the id its header gives and why.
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
  // Per hand of `hands`: when it was played, its header's last date and time
  // ("2024/01/01 10:00:00", the ET one when two are given) as the number
  // 20240101100000; none when the header gives none.
  std::vector<std::optional<uint64_t>> played_at;
};

// The hands read, or one message when none could be: the first failed hand's,
// or the no-hands message when the text holds no header line.
std::variant<ReadHistory, std::string> parse_hand_history(std::string_view text);

// A hand's header, of any form the client writes: "PokerStars ", the form (one
// to four words of ASCII letters, one space apart: "Hand", "Zoom Hand",
// "Game", "Home Game Hand"), " #", the hand's digits and ":". A tournament
// hand's "PokerStars Hand #208: Tournament #77, …" is one; a tournament
// summary's "PokerStars Tournament #77, …" and a chat line's "PokerStars Fan
// said, "table #2"" are none.
struct HandHeader {
  size_t at = 0;          // where "PokerStars" begins in the text searched
  std::string_view form;  // "Hand", "Zoom Hand", …
  std::string_view id;    // the digits
};
// The first header that begins at or after `from`, wherever it stands in a
// line, in any letter case: each one starts a hand and ends the hand before
// it, unless a whole chat line quotes it (chat_quote_at).
std::optional<HandHeader> find_hand_header(std::string_view text, size_t from = 0);
// A line that starts with a header, after white space and the characters that
// show nothing (U+FEFF, U+200B-U+200D, U+2060).
bool is_hand_header(std::string_view line);
// Where the quote of a whole chat line ('{name} said, "…"', its closing
// quote ending the line, white space trimmed from its end) begins: a header
// quoted there is no header. A chat line cut off in its quote and joined to
// the next file has no closing quote at its end, and the joined header
// counts. npos when the line is no such chat line.
size_t chat_quote_at(std::string_view line);
// Such a line whose header is of a form read: "Hand" or "Zoom Hand". Hands
// under other headers fail on their own.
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
