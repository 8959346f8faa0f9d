#include "handhistory/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "handhistory/card_list.h"
#include "util/log.h"
#include "util/text.h"
#include "util/unicode.h"

namespace handhistory {

namespace {

constexpr std::string_view kNoHands =
    "未识别到 PokerStars 手牌记录:文本需以「PokerStars Hand #…」开头。请在 PokerStars 客户端「请求历史记录」后复制粘贴到此处。";
constexpr std::string_view kNoStakes = "手牌头缺少盲注级别(如 ($0.05/$0.10 USD))";
constexpr std::string_view kNoHole =
    "未找到你的底牌行(需含「Dealt to 玩家名 [两张牌]」);请确认粘贴的是你本人参战的手牌";
constexpr std::string_view kNoHero = "未识别到「你」的玩家名";
constexpr std::string_view kTooLarge = "手牌金额超出可记录的范围";
constexpr std::string_view kUnsupportedHeader =
    "不支持的手牌头(仅支持「PokerStars Hand #」与「PokerStars Zoom Hand #」)";
constexpr std::string_view kNoSummary = "手牌记录不完整:缺少 *** SUMMARY ***";
constexpr std::string_view kNoTotalPot = "手牌记录不完整:*** SUMMARY *** 缺少 Total pot 行";
constexpr std::string_view kNoTable = "手牌记录不完整:缺少 Table 行";
constexpr std::string_view kNoButton = "手牌记录不完整:Table 行缺少 Seat #N is the button";
// A text whose lines say two things of one hand: the pieces of two hands
// joined (a copy cut short, the rest of another pasted after it).
constexpr std::string_view kContradiction = "手牌记录前后矛盾:{}";

// The section lines of a hand, in the order the client writes them. The lines
// of a board run twice ("*** FIRST FLOP ***", "*** SECOND SHOW DOWN ***") are
// none of them.
constexpr std::string_view kSections[] = {"*** HOLE CARDS ***", "*** FLOP ***",      "*** TURN ***",
                                          "*** RIVER ***",      "*** SHOW DOWN ***", "*** SUMMARY ***"};
constexpr int kSummarySection = 5;

std::string_view trim(std::string_view s) { return util::trim_white_space(s); }

// Trims trailing Unicode white space only.
std::string_view trim_end(std::string_view s) {
  std::string_view t = util::trim_white_space(s);
  if (t.empty()) return t;
  return s.substr(0, static_cast<size_t>(t.data() - s.data()) + t.size());
}

constexpr int kMaxFormWords = 4;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters compared without their case.
bool starts_with_any_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(s[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

bool equals_any_case(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_with_any_case(a, b); }

constexpr std::string_view kBrand = "PokerStars ";

// A word of letters that holds the brand's name, in any case.
bool has_brand(std::string_view word) {
  const std::string_view name = kBrand.substr(0, kBrand.size() - 1);
  for (size_t at = 0; at + name.size() <= word.size(); ++at)
    if (starts_with_any_case(word.substr(at), name)) return true;
  return false;
}

// The header that begins at s[0], if one does. Tracking tools write it in
// capitals ("POKERSTARS GAME #…:"): the case of the brand and of the form's
// words does not matter.
std::optional<HandHeader> header_at(std::string_view s) {
  if (!starts_with_any_case(s, kBrand)) return std::nullopt;
  size_t i = kBrand.size();
  // The form: one to four words of letters ("Home Game Hand" has three), one
  // space apart, up to " #". The bound keeps a line of many "PokerStars "
  // from being read again from each of them.
  for (int words = 1;; ++words) {
    const size_t word = i;
    while (i < s.size() && is_ascii_letter(s[i])) ++i;
    if (i == word || i + 1 >= s.size() || s[i] != ' ') return std::nullopt;
    // The brand again (a line cut after "PokerStars" or in a word, the next
    // file joined): the header starts there, not here.
    if (has_brand(s.substr(word, i - word))) return std::nullopt;
    if (s[i + 1] == '#') break;
    if (words == kMaxFormWords) return std::nullopt;
    ++i;
  }
  const std::string_view form = s.substr(kBrand.size(), i - kBrand.size());
  const size_t digits = i + 2;
  i = digits;
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  if (i == digits || i >= s.size() || s[i] != ':') return std::nullopt;
  return HandHeader{0, form, s.substr(digits, i - digits)};
}

// Characters that show nothing and are no white space: the byte-order mark a
// saved history file starts with, and the zero-width ones of a copy.
bool is_invisible(char32_t c) { return c == 0xFEFF || (c >= 0x200B && c <= 0x200D) || c == 0x2060; }

// The last "yyyy/mm/dd h:mm:ss" of a header as yyyymmddhhmmss: the ET time
// when the header gives the local time first and the ET time in brackets.
std::optional<uint64_t> header_time(std::string_view header) {
  // Digits read at `i`: between `least` and `most` of them, as a number.
  auto number = [&header](size_t& i, size_t least, size_t most) -> std::optional<uint64_t> {
    uint64_t v = 0;
    size_t n = 0;
    while (i < header.size() && n < most && is_ascii_digit(header[i])) v = v * 10 + static_cast<uint64_t>(header[i++] - '0'), ++n;
    if (n < least || (i < header.size() && is_ascii_digit(header[i]))) return std::nullopt;
    return v;
  };
  auto mark = [&header](size_t& i, char c) { return i < header.size() && header[i] == c && (++i, true); };
  std::optional<uint64_t> last;
  for (size_t at = 0; at < header.size(); ++at) {
    if (!is_ascii_digit(header[at]) || (at > 0 && is_ascii_digit(header[at - 1]))) continue;
    size_t i = at;
    const auto y = number(i, 4, 4);
    if (!y || !mark(i, '/')) continue;
    const auto mo = number(i, 1, 2);
    if (!mo || !mark(i, '/')) continue;
    const auto d = number(i, 1, 2);
    if (!d || !mark(i, ' ')) continue;
    const auto h = number(i, 1, 2);
    if (!h || !mark(i, ':')) continue;
    const auto mi = number(i, 2, 2);
    if (!mi || !mark(i, ':')) continue;
    const auto se = number(i, 2, 2);
    if (!se || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *se > 59) continue;
    last = ((((*y * 100 + *mo) * 100 + *d) * 100 + *h) * 100 + *mi) * 100 + *se;
  }
  return last;
}

bool is_read_form(std::string_view form) { return equals_any_case(form, "Hand") || equals_any_case(form, "Zoom Hand"); }

std::string_view first_word(std::string_view s) {
  auto words = util::split_white_space(s);
  return words.empty() ? std::string_view() : words.front();
}

double round_to(double v, double scale) { return std::round(v * scale) / scale; }

// Past 1e13 a double holds no hundredths to round to.
double round_to_the_cent(double v) { return std::abs(v) < 1e13 ? round_to(v, 100) : v; }

// An amount twice: as a binary double (act texts, saved values, and the net
// when exactness is lost), and exactly in hundredths when its text is a
// decimal of at most two places whose hundredths fit in 64 bits.
struct Money {
  double value = 0;
  std::optional<int64_t> cents = 0;
  // False once a word did not read: it counts as exactly 0 in the net, and
  // the amounts it is part of are no figure to hold the text's others to.
  bool read = true;
};

std::optional<int64_t> add_cents(std::optional<int64_t> a, std::optional<int64_t> b) {
  int64_t r = 0;
  if (!a || !b || __builtin_add_overflow(*a, *b, &r)) return std::nullopt;
  return r;
}

std::optional<int64_t> sub_cents(std::optional<int64_t> a, std::optional<int64_t> b) {
  int64_t r = 0;
  if (!a || !b || __builtin_sub_overflow(*a, *b, &r)) return std::nullopt;
  return r;
}

Money operator+(Money a, Money b) { return {a.value + b.value, add_cents(a.cents, b.cents), a.read && b.read}; }
Money operator-(Money a, Money b) { return {a.value - b.value, sub_cents(a.cents, b.cents), a.read && b.read}; }

Money max_of(Money a, Money b) {
  std::optional<int64_t> c;
  if (a.cents && b.cents) c = std::max(*a.cents, *b.cents);
  return {std::max(a.value, b.value), c, a.read && b.read};
}

Money min_of(Money a, Money b) {
  std::optional<int64_t> c;
  if (a.cents && b.cents) c = std::min(*a.cents, *b.cents);
  return {std::min(a.value, b.value), c, a.read && b.read};
}

// a - b, not below 0.
Money less_not_below_zero(Money a, Money b) {
  std::optional<int64_t> c = sub_cents(a.cents, b.cents);
  if (c) c = std::max<int64_t>(*c, 0);
  return {std::max(a.value - b.value, 0.0), c, a.read && b.read};
}

// Its hundredths, when it read and they are exact: what the money rules compare.
std::optional<int64_t> exact(const Money& m) { return m.read ? m.cents : std::nullopt; }

// The parts of a plain decimal (sign, digits with an optional point, optional
// exponent) after trimming currency signs; none when the text is not one.
struct DecimalText {
  bool negative = false;
  std::string_view int_digits;
  std::string_view frac_digits;
  std::string_view exponent;  // with its sign; empty when none
  std::string_view body;      // the number without a leading "+"
};

std::optional<DecimalText> scan_decimal(std::string_view word) {
  std::string_view s = trim_currency_signs(word);
  DecimalText d;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  const size_t int_at = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  d.int_digits = s.substr(int_at, i - int_at);
  if (i < s.size() && s[i] == '.') {
    const size_t frac_at = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    d.frac_digits = s.substr(frac_at, i - frac_at);
  }
  if (d.int_digits.empty() && d.frac_digits.empty()) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    const size_t exp_at = ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t digits_at = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits_at) return std::nullopt;
    d.exponent = s.substr(exp_at, i - exp_at);
  }
  if (i != s.size()) return std::nullopt;
  d.body = s.starts_with('+') ? s.substr(1) : s;
  return d;
}

// The exact value in hundredths; none when it has more than two decimal
// places or does not fit in 64 bits.
std::optional<int64_t> exact_cents(const DecimalText& d) {
  // Digits without the point, and the power of ten that scales them to hundredths.
  std::string digits = std::string(d.int_digits) + std::string(d.frac_digits);
  int64_t scale = 2 - static_cast<int64_t>(d.frac_digits.size());
  if (!d.exponent.empty()) {
    std::string_view e = d.exponent;
    const bool neg = e.front() == '-';
    if (e.front() == '+' || e.front() == '-') e.remove_prefix(1);
    int64_t exp = 0;
    // Far past any amount that fits: held there, the outcome is the same.
    for (char ch : e) exp = std::min<int64_t>(exp * 10 + (ch - '0'), 1000000);
    scale += neg ? -exp : exp;
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  digits.erase(0, first);
  while (scale < 0 && digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  if (scale < 0) return std::nullopt;
  int64_t v = 0;
  for (char ch : digits)
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, ch - '0', &v)) return std::nullopt;
  for (int64_t k = 0; k < scale; ++k)
    if (__builtin_mul_overflow(v, 10, &v)) return std::nullopt;
  return d.negative ? -v : v;
}

// A word read as an amount; an unreadable word is exactly 0.
Money read_money(std::string_view word) {
  auto v = read_amount(word);
  if (!v) return Money{0, 0, false};
  return {*v, exact_cents(*scan_decimal(word))};
}

// An amount from its exact hundredths, as the net is summed: it is then read
// through an integer that comparisons (and the fuzzer, which learns them) can
// meet. While a double holds the hundredths exactly, this is the nearest
// double to the text, as read; past that, the value as read.
double value_to_the_cent(const Money& m) {
  constexpr int64_t kExact = int64_t{1} << 53;
  if (m.cents && *m.cents >= -kExact && *m.cents <= kExact) return static_cast<double>(*m.cents) / 100.0;
  return m.value;
}

Money first_money(std::string_view s) {
  auto words = util::split_white_space(s);
  return words.empty() ? Money{0, 0, false} : read_money(words.front());
}

Money last_money(std::string_view s) {
  auto words = util::split_white_space(s);
  return words.empty() ? Money{0, 0, false} : read_money(words.back());
}

// A post's amount: its last word, or the word before a closing "and is all-in"
// (a player short of the blind or ante posts what he has left).
Money post_amount(std::string_view rest) {
  auto words = util::split_white_space(rest);
  size_t n = words.size();
  if (n >= 3 && words[n - 3] == "and" && words[n - 2] == "is" && words[n - 1] == "all-in") n -= 3;
  return n == 0 ? Money{0, 0, false} : read_money(words[n - 1]);
}


using Cards = std::vector<CardCode>;

// A seat line before the summary, with what the hand's lines say its player
// did: the money he put in is held to his stack and, with everyone's, to the
// summary's pot; his acts to his fold and to the summary's line of his seat.
struct TopSeat {
  ImportSeat seat;
  // His whole name: up to the stack's brackets, so it may hold "(" or ":"
  // ("Mira (K)"); the seat's name when the line gives no "in chips".
  std::string name;
  Money chips;  // not read when the line gives none
  Money put_in;    // antes, blinds, bets, calls and raises, before any return
  Money dead;      // of it, antes and a dead small blind: no bet to match
  Money returned;  // uncalled bets given back
  Money live;      // on the current street, what a raise's target includes
  bool all_in = false;  // a line of his ends "and is all-in"
  std::optional<int> folded_on;  // the street of his fold (0 preflop … 3 river)
  int last_street = -1;          // the last street he acted on, his fold included
  std::string first_bet;         // his first call, bet or raise ("跟注"); empty when none
};

struct HandReader {
  ImportedHand hand;
  bool has_hole = false;
  // The big blind as an amount (the split of a blind posted out of turn).
  Money bb;
  // Live money on the current street and on the streets before it: what later
  // blinds, bets, calls, raises and uncalled bets measure against.
  Money stake_now;
  Money stake_before;
  // Antes and the dead part of a blind posted out of turn: put in, never live.
  Money dead;
  // The exact hundredths of each entry of `collected`.
  std::vector<std::optional<int64_t>> collected_cents;

  // What the lines say of the hand, to hold each against the others.
  int section = -1;  // the index in kSections of the last section line
  bool in_summary = false;
  Cards dealt;                          // the board as the street lines dealt it
  std::vector<TopSeat> top_seats;       // the seat lines before the summary
  std::map<std::string, size_t, std::less<>> seat_of_name;  // by whole name, the first such seat
  bool has_table = false;               // a table line was read
  std::optional<uint32_t> button_seat;  // "Seat #N is the button"
  int street = 0;                       // 0 preflop, 1 flop, 2 turn, 3 river
  bool uncalled = false;                // an uncalled bet was returned to a seated player
  Money collected_total;                // what the seated players collected from the pots
  std::optional<Money> total_pot;       // the summary's "Total pot"
  // Cards shown (a "shows" line, a summary's "showed"/"mucked"), by player:
  // held to the hero's hole cards once the hand is read.
  std::vector<std::pair<std::string, Cards>> shown;
  std::optional<std::string> contradiction;  // the first thing two lines say otherwise

  void contradict(std::string what) {
    if (!contradiction) contradiction = util::fill(kContradiction, what);
  }

  void start_preflop_if_none() {
    if (hand.streets.empty()) hand.streets.push_back(ImportStreet{"翻前", {}, {}});
  }
  void add_act(std::string player, std::string text) {
    start_preflop_if_none();
    hand.streets.back().acts.emplace_back(std::move(player), std::move(text));
  }
};

// One failing hand's message, or none when the line was handled.
using Step = std::optional<std::string>;

// A line's bracket group left open (a text cut off mid-group): from its "["
// to the end, trimmed; none when every group is closed.
std::optional<std::string_view> open_bracket_group(std::string_view line) {
  std::vector<size_t> open;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '[') open.push_back(i);
    else if (line[i] == ']' && !open.empty()) open.pop_back();
  }
  if (open.empty()) return std::nullopt;
  return trim(line.substr(open.front()));
}

// A card line's groups, or the card-list message when one is left open: its
// cards, cut short, would read as fewer than the line held.
std::variant<std::vector<std::string>, std::string> card_groups(std::string_view line) {
  if (auto open = open_bracket_group(line)) return incomplete_cards_message(*open);
  return extract_delimited_groups(line, '[', ']');
}

Step read_cards_into(std::string_view group, Cards& out) {
  auto r = parse_card_list(group);
  if (auto* msg = std::get_if<std::string>(&r)) return *msg;
  out = std::get<Cards>(std::move(r));
  return std::nullopt;
}

std::optional<uint32_t> read_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

void table_line(HandReader& h, std::string_view line) {
  std::string_view w = first_word(line.substr(6));
  while (!w.empty() && w.front() == '\'') w.remove_prefix(1);
  while (!w.empty() && w.back() == '\'') w.remove_suffix(1);
  h.hand.table = std::string(w);
  h.has_table = true;
  // "Seat #5 is the button": the one seat the summary may call "(button)".
  constexpr std::string_view kButton = "Seat #";
  h.button_seat.reset();
  if (const size_t at = line.find(kButton); at != std::string_view::npos && line.find("is the button") != std::string_view::npos) {
    std::string_view digits = line.substr(at + kButton.size());
    h.button_seat = read_u32(digits.substr(0, digits.find_first_not_of("0123456789")));
  }
}

// Cards as the history writes them: "Ah Kd".
std::string cards_text(const Cards& cards) {
  constexpr std::string_view kRanks = "23456789TJQKA";
  constexpr std::string_view kSuits = "shdc";
  std::string out;
  for (CardCode c : cards) {
    if (!out.empty()) out += ' ';
    out += kRanks[c / 4 % kRanks.size()];
    out += kSuits[c % 4];
  }
  return out;
}

// Cards a player shows: the hero's must each be one he was dealt (a player
// may show one card of two). Held to the hole cards as they stand, and again
// once the hand is read (a show before the hole-card line, the hero renamed).
void check_shown(HandReader& h, const std::string& player, const Cards& cards) {
  if (!h.has_hole || player != h.hand.hero) return;
  const Cards hole{h.hand.hole[0], h.hand.hole[1]};
  for (CardCode c : cards) {
    if (c == hole[0] || c == hole[1]) continue;
    h.contradict(util::fill("你亮出的 [{}] 不是发给你的底牌 [{}]", cards_text(cards), cards_text(hole)));
    return;
  }
}

void show(HandReader& h, std::string player, Cards cards) {
  check_shown(h, player, cards);
  h.shown.emplace_back(std::move(player), std::move(cards));
}

// Whether the text after a summary line's "Seat N:" names the player `name`:
// it begins with the name, and the name ends there (the text ends, or white
// space or "(" follows: "Dan folded", "Dan (button) folded"). A line cut off
// inside the name names it as well.
bool names_player(std::string_view rest, std::string_view name) {
  if (name.starts_with(rest)) return true;
  if (!rest.starts_with(name)) return false;
  size_t i = name.size();
  return rest[i] == '(' || util::is_unicode_white_space(util::decode_utf8(rest, i));
}

constexpr std::string_view kStreetNames[] = {"翻前", "翻牌", "转牌", "河牌"};

std::string_view street_name(int street) { return kStreetNames[std::clamp(street, 0, 3)]; }

// What a summary's seat line says of the player's acts, against his lines:
// "folded before Flop" (or "on the Turn") allows no act on a later street,
// and "(didn't bet)" no call, bet or raise (antes and blinds are posts).
void summary_acts(HandReader& h, const TopSeat& top, std::string_view after, std::string_view line) {
  constexpr std::pair<std::string_view, int> kFolded[] = {
      {"folded before Flop", 0}, {"folded on the Flop", 1}, {"folded on the Turn", 2}, {"folded on the River", 3}};
  for (const auto& [words, street] : kFolded) {
    if (after.find(words) == std::string_view::npos || top.last_street <= street) continue;
    h.contradict(util::fill("总结的「{}」称 {} 在{}弃牌,他却在{}行动", line, top.name, street_name(street),
                            street_name(top.last_street)));
  }
  if (after.find("(didn't bet)") != std::string_view::npos && !top.first_bet.empty())
    h.contradict(util::fill("总结的「{}」称 {} 没有下注,他却已{}", line, top.name, top.first_bet));
}

// A summary's seat line against the seats at the top of the hand: the same
// player on the same seat, the button where the table line put it, and his
// acts. The cards it shows are kept.
void summary_seat_line(HandReader& h, uint32_t no, std::string_view rest, std::string_view line) {
  const auto top = std::find_if(h.top_seats.begin(), h.top_seats.end(), [no](const TopSeat& s) { return s.seat.no == no; });
  if (top == h.top_seats.end()) {
    h.contradict(util::fill("总结的「{}」在开头没有座位 {}", line, no));
    return;
  }
  const std::string& name = top->seat.name;
  // A top seat without a name (the text cut there) names no one.
  if (!names_player(rest, name)) {
    h.contradict(util::fill("总结的「{}」与开头的座位 {}「{}」不符", line, no, name));
    return;
  }
  const std::string_view after = trim(rest.substr(std::min(name.size(), rest.size())));
  if (after.starts_with("(button)") && h.button_seat && *h.button_seat != no)
    h.contradict(util::fill("总结的「{}」标为庄位,开头的庄位却是座位 {}", line, *h.button_seat));
  summary_acts(h, *top, after, line);
  for (std::string_view shown : {"showed [", "mucked ["}) {
    const size_t at = after.find(shown);
    if (at == std::string_view::npos) continue;
    const auto groups = extract_delimited_groups(after.substr(at), '[', ']');
    if (groups.empty()) continue;
    auto r = parse_card_list(groups.front());
    if (Cards* cards = std::get_if<Cards>(&r)) show(h, name, std::move(*cards));
  }
}

// A seat at the top with what its line says of the player: his whole name and
// stack from the brackets that hold "in chips" ("Mira (K) ($50 in chips) is
// sitting out"); without them, the seat's name and no stack.
TopSeat top_seat(ImportSeat seat, std::string_view rest) {
  TopSeat top;
  top.name = seat.name;
  top.chips = Money{0, 0, false};
  if (const size_t chips = rest.find(" in chips"); chips != std::string_view::npos) {
    const size_t open = rest.rfind('(', chips);
    if (open != std::string_view::npos) {
      top.name = std::string(trim(rest.substr(0, open)));
      top.chips = first_money(rest.substr(open + 1, chips - open - 1));
    }
  }
  top.seat = std::move(seat);
  return top;
}

void seat_line(HandReader& h, std::string_view line) {
  std::string_view body = line.substr(5);
  const size_t colon = body.find(':');
  if (colon == std::string_view::npos) return;
  ImportSeat seat;
  const std::optional<uint32_t> no = read_u32(trim(body.substr(0, colon)));
  seat.no = no.value_or(0);
  std::string_view rest = trim(body.substr(colon + 1));
  const size_t paren = rest.find('(');
  seat.name = std::string(trim(rest.substr(0, paren)));
  if (paren != std::string_view::npos)
    seat.chips = value_to_the_cent(read_money(trim_parentheses(first_word(rest.substr(paren)))));
  if (!h.in_summary) {
    h.top_seats.push_back(top_seat(seat, rest));
    // A seat cut off before its name names no one.
    if (!h.top_seats.back().name.empty()) h.seat_of_name.emplace(h.top_seats.back().name, h.top_seats.size() - 1);
  }
  else if (no) summary_seat_line(h, *no, rest, line);
  h.hand.seats.push_back(std::move(seat));
}

Step hole_line(HandReader& h, std::string_view line) {
  std::string_view body = line.substr(9);
  auto read = card_groups(body);
  if (auto* msg = std::get_if<std::string>(&read)) return std::move(*msg);
  const auto& groups = std::get<std::vector<std::string>>(read);
  Cards cards;
  if (auto msg = read_cards_into(groups.empty() ? std::string_view() : groups.front(), cards)) return msg;
  if (cards.size() != 2) return util::fill("底牌行应有 2 张牌,得到 {} 张", cards.size());
  std::string hero(trim(body.substr(0, body.find('['))));
  // The hero is dealt once: other cards for him are another hand's.
  if (h.has_hole && hero == h.hand.hero && !std::is_permutation(cards.begin(), cards.end(), h.hand.hole.begin()))
    h.contradict(util::fill("发给你的底牌先是 [{}],又是 [{}]", cards_text({h.hand.hole[0], h.hand.hole[1]}), cards_text(cards)));
  h.hand.hero = std::move(hero);
  h.hand.hole = {cards[0], cards[1]};
  h.start_preflop_if_none();
  h.has_hole = true;
  return std::nullopt;
}

Step street_line(HandReader& h, std::string_view line, std::string_view mark) {
  auto groups = card_groups(line);
  if (auto* msg = std::get_if<std::string>(&groups)) return std::move(*msg);
  Cards board;
  size_t last_group = 0;
  for (const std::string& g : std::get<std::vector<std::string>>(groups)) {
    Cards part;
    if (auto msg = read_cards_into(g, part)) return msg;
    board.insert(board.end(), part.begin(), part.end());
    last_group = part.size();
  }
  // The groups before the new cards repeat the board dealt so far.
  const Cards before(board.begin(), board.end() - static_cast<std::ptrdiff_t>(last_group));
  if (before != h.dealt)
    h.contradict(util::fill("{} 的 [{}] 与此前发出的 [{}] 不符", mark, cards_text(before), cards_text(h.dealt)));
  h.dealt = board;
  h.hand.board = board;
  h.stake_before = h.stake_before + h.stake_now;
  h.stake_now = Money{};
  h.street = line.find("FLOP") != std::string_view::npos ? 1 : line.find("TURN") != std::string_view::npos ? 2 : 3;
  for (TopSeat& s : h.top_seats) s.live = Money{};
  h.hand.streets.push_back(ImportStreet{std::string(street_name(h.street)), std::move(board), {}});
  return std::nullopt;
}

// The seat at the top whose whole name is `name`.
TopSeat* seat_named(HandReader& h, std::string_view name) {
  const auto it = h.seat_of_name.find(name);
  return it == h.seat_of_name.end() ? nullptr : &h.top_seats[it->second];
}

void uncalled_line(HandReader& h, std::string_view line) {
  std::string_view body = line.substr(std::string_view("Uncalled bet (").size());
  const Money amount = read_money(body.substr(0, body.find(')')));
  constexpr std::string_view kTo = "returned to";
  std::string player;
  if (size_t at = body.find(kTo); at != std::string_view::npos) {
    std::string_view tail = body.substr(at + kTo.size());
    player = std::string(trim(tail.substr(0, tail.find(kTo))));
  }
  if (player == h.hand.hero) h.stake_now = less_not_below_zero(h.stake_now, amount);
  if (TopSeat* s = seat_named(h, player)) {
    s->returned = s->returned + amount;
    s->live = s->live - amount;
    h.uncalled = true;
  }
}

Step board_line(HandReader& h, std::string_view line) {
  auto read = card_groups(line);
  if (auto* msg = std::get_if<std::string>(&read)) return std::move(*msg);
  const auto& groups = std::get<std::vector<std::string>>(read);
  if (groups.empty()) return std::nullopt;
  Cards cards;
  if (auto msg = read_cards_into(groups.front(), cards)) return msg;
  if (h.in_summary && cards != h.dealt)
    h.contradict(util::fill("总结的牌面 [{}] 与各街发出的 [{}] 不符", cards_text(cards), cards_text(h.dealt)));
  h.hand.board = std::move(cards);
  return std::nullopt;
}

// "pot", or a numbered side pot such as "pot-1".
bool is_pot_word(std::string_view w) {
  if (w == "pot") return true;
  if (!w.starts_with("pot-") || w.size() == 4) return false;
  return std::all_of(w.begin() + 4, w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_collected_line(std::string_view line) {
  if (line.find(" collected ") == std::string_view::npos) return false;
  auto words = util::split_white_space(line);
  return !words.empty() && is_pot_word(words.back());
}

void collected_line(HandReader& h, std::string_view line) {
  constexpr std::string_view kCollected = " collected ";
  const size_t at = line.find(kCollected);
  std::string_view player = line.substr(0, at);
  while (!player.empty() && player.back() == ':') player.remove_suffix(1);
  const Money amount = first_money(line.substr(at + kCollected.size()));
  h.hand.collected.push_back(ImportCollected{std::string(trim(player)), amount.value});
  h.collected_cents.push_back(amount.cents);
  if (seat_named(h, trim(player))) h.collected_total = h.collected_total + amount;
}

Money raise_target(std::string_view rest) {
  constexpr std::string_view kTo = " to ";
  if (size_t at = rest.find(kTo); at != std::string_view::npos) {
    std::string_view part = rest.substr(at + kTo.size());
    part = part.substr(0, part.find(kTo));
    if (read_amount(first_word(part))) return read_money(first_word(part));
  }
  return read_money(first_word(rest));
}

// What the text after an action line's "Name:" does.
enum class ActKind {
  kNone,
  kSmallBlind,
  kBigBlind,
  kAnte,
  kBothBlinds,
  kPost,
  kFold,
  kFoldShowing,
  kCheck,
  kCall,
  kBet,
  kRaise,
  kAllIn,
  kShows,
};

struct Act {
  ActKind kind = ActKind::kNone;
  Money amount;         // a post, call or bet; a raise's target
  bool all_in = false;  // the line ends "and is all-in"
};

Act read_act(std::string_view rest) {
  Act a;
  a.all_in = rest.ends_with(" and is all-in");
  if (rest.starts_with("posts small blind")) a.kind = ActKind::kSmallBlind, a.amount = post_amount(rest);
  else if (rest.starts_with("posts big blind")) a.kind = ActKind::kBigBlind, a.amount = post_amount(rest);
  else if (rest.starts_with("posts the ante")) a.kind = ActKind::kAnte, a.amount = post_amount(rest);
  else if (rest.starts_with("posts small & big blinds")) a.kind = ActKind::kBothBlinds, a.amount = post_amount(rest);
  else if (rest.starts_with("posts")) a.kind = ActKind::kPost, a.amount = post_amount(rest);
  else if (rest == "folds") a.kind = ActKind::kFold;
  // The hero's fold may show his cards ("folds [Ah Kd]"): a fold, no act.
  else if (rest.starts_with("folds ")) a.kind = ActKind::kFoldShowing;
  else if (rest == "checks") a.kind = ActKind::kCheck;
  else if (rest.starts_with("calls ")) a.kind = ActKind::kCall, a.amount = first_money(rest.substr(6));
  else if (rest.starts_with("bets ")) a.kind = ActKind::kBet, a.amount = first_money(rest.substr(5));
  else if (rest.starts_with("raises ")) a.kind = ActKind::kRaise, a.amount = raise_target(rest.substr(7));
  else if (rest == "is all-in") a.kind = ActKind::kAllIn;
  else if (rest.starts_with("shows")) a.kind = ActKind::kShows;
  return a;
}

// The act as recorded, and the hero's stake.
void record_act(HandReader& h, std::string player, std::string_view rest, const Act& act) {
  const bool hero = player == h.hand.hero;
  Money& stake = h.stake_now;
  const Money& a = act.amount;
  const std::string amount = util::format_shortest(a.value);
  switch (act.kind) {
    case ActKind::kSmallBlind:
    case ActKind::kBigBlind:
      if (hero) stake = max_of(stake, a);
      h.add_act(std::move(player), (act.kind == ActKind::kSmallBlind ? "小盲 " : "大盲 ") + amount);
      break;
    case ActKind::kAnte:
    case ActKind::kBothBlinds:
    case ActKind::kPost:
      if (hero) {
        if (act.kind == ActKind::kAnte) {
          h.dead = h.dead + a;
        } else if (act.kind == ActKind::kBothBlinds) {
          // The big blind's worth plays; the small blind on top of it is dead.
          const Money live = min_of(h.bb, a);
          stake = max_of(stake, live);
          h.dead = h.dead + (a - live);
        } else {
          stake = stake + a;
        }
      }
      h.add_act(std::move(player), "前注 " + amount);
      break;
    case ActKind::kFold: h.add_act(std::move(player), "弃牌"); break;
    case ActKind::kCheck: h.add_act(std::move(player), "过牌"); break;
    case ActKind::kCall:
      if (hero) stake = stake + a;
      h.add_act(std::move(player), "跟注 " + amount);
      break;
    case ActKind::kBet:
      if (hero) stake = a;
      h.add_act(std::move(player), "下注 " + amount);
      break;
    case ActKind::kRaise:
      if (hero) stake = a;
      h.add_act(std::move(player), "加注至 " + amount);
      break;
    case ActKind::kAllIn: h.add_act(std::move(player), "全下"); break;
    case ActKind::kShows: {
      auto groups = extract_delimited_groups(rest, '[', ']');
      if (groups.empty()) return;
      auto r = parse_card_list(groups.front());
      const Cards* cards = std::get_if<Cards>(&r);
      if (!cards) return;
      show(h, player, *cards);
      if (cards->size() != 2) return;
      h.hand.showdown.push_back(ImportShowdown{std::move(player), {(*cards)[0], (*cards)[1]}, first_parenthesized_text(rest)});
      break;
    }
    case ActKind::kNone:
    case ActKind::kFoldShowing: break;
  }
}

// The money a seated player puts in, and his acts against his fold.
void count_act(HandReader& h, TopSeat& s, const Act& act, std::string_view line) {
  const Money& a = act.amount;
  switch (act.kind) {
    case ActKind::kAnte:
      s.put_in = s.put_in + a;
      s.dead = s.dead + a;
      break;
    case ActKind::kSmallBlind:
    case ActKind::kBigBlind:
      s.put_in = s.put_in + a;
      s.live = max_of(s.live, a);
      break;
    case ActKind::kBothBlinds: {
      // As the hero's stake: the dead small blind is not part of what he matched.
      const Money live = min_of(h.bb, a);
      s.put_in = s.put_in + a;
      s.dead = s.dead + (a - live);
      s.live = max_of(s.live, live);
      break;
    }
    case ActKind::kPost:
    case ActKind::kCall:
    case ActKind::kBet:
      s.put_in = s.put_in + a;
      s.live = s.live + a;
      break;
    case ActKind::kRaise:
      // "raises 40 to 60": the street's money becomes 60, blinds included.
      s.put_in = s.put_in + (a - s.live);
      s.live = a;
      break;
    case ActKind::kFold:
    case ActKind::kFoldShowing:
      if (!s.folded_on) s.folded_on = h.street;
      s.last_street = std::max(s.last_street, h.street);
      break;
    default: break;
  }
  if (act.all_in) s.all_in = true;
  const std::string_view verb = act.kind == ActKind::kCheck  ? "过牌"
                                : act.kind == ActKind::kCall ? "跟注"
                                : act.kind == ActKind::kBet  ? "下注"
                                : act.kind == ActKind::kRaise ? "加注"
                                                              : "";
  if (verb.empty()) return;
  // Shows, mucks, chat and time-outs are no acts: a folded player may still write them.
  if (s.folded_on) h.contradict(util::fill("{} 在{}弃牌,之后又「{}」", s.name, street_name(*s.folded_on), line));
  s.last_street = std::max(s.last_street, h.street);
  if (act.kind != ActKind::kCheck && s.first_bet.empty()) s.first_bet = verb;
}

// The seat at the top an action line is by: the longest whole name the line
// starts with, then ":" ("Mr:X: calls 5" is Mr:X's). `rest` becomes the text
// after that ":".
TopSeat* seat_of_line(HandReader& h, std::string_view line, std::string_view& rest) {
  for (size_t colon = line.rfind(':'); colon != std::string_view::npos && colon > 0; colon = line.rfind(':', colon - 1)) {
    if (TopSeat* s = seat_named(h, trim(line.substr(0, colon)))) {
      rest = trim(line.substr(colon + 1));
      return s;
    }
  }
  return nullptr;
}

void action_line(HandReader& h, std::string_view line) {
  const size_t colon = line.find(':');
  std::string player(trim(line.substr(0, colon)));
  const std::string_view rest = trim(line.substr(colon + 1));
  const Act act = read_act(rest);
  record_act(h, std::move(player), rest, act);
  // Before the summary, a seated player's money and acts count.
  if (h.in_summary) return;
  std::string_view own = rest;
  if (TopSeat* s = seat_of_line(h, line, own)) count_act(h, *s, own == rest ? act : read_act(own), line);
}

std::string money_text(int64_t cents) { return util::format_shortest(value_to_the_cent(Money{0, cents})); }

// The money the seated players put in, against their stacks and the
// summary's pot. Amounts that do not read hold nothing to anything.
void check_money(HandReader& h) {
  for (const TopSeat& s : h.top_seats) {
    const auto in = exact(s.put_in), chips = exact(s.chips);
    if (!in || !chips || *in <= 0) continue;
    if (*in > *chips)
      h.contradict(util::fill("{} 共投入 {},多于座位行的 {}", s.name, money_text(*in), money_text(*chips)));
    else if (s.all_in && *in != *chips)
      h.contradict(util::fill("{} 标为全下,共投入 {},座位行却是 {}", s.name, money_text(*in), money_text(*chips)));
  }
  const auto pot = h.total_pot ? exact(*h.total_pot) : std::nullopt;
  if (!pot) return;
  // What went in and stayed in. Older texts return no uncalled bet by a line
  // and leave it out of the pot: the largest bet's excess over the next
  // (antes and dead blinds are no bets: a short stack's dead blind is no excess).
  std::optional<int64_t> in = 0;
  int64_t largest = 0, next = 0;
  for (const TopSeat& s : h.top_seats) {
    const auto stayed = exact(s.put_in - s.returned);
    const auto bet = exact(s.put_in - s.returned - s.dead);
    in = add_cents(in, stayed);
    if (!in || !bet) {
      in.reset();
      break;
    }
    if (*bet > largest) next = std::exchange(largest, *bet);
    else if (*bet > next) next = *bet;
  }
  if (in && !h.uncalled) in = sub_cents(in, largest - next);
  if (in && *in != *pot)
    h.contradict(util::fill("各家投入共 {},与总结的 Total pot {} 不符", money_text(*in), money_text(*pot)));
  if (const auto won = exact(h.collected_total); won && *won > *pot)
    h.contradict(util::fill("各池分得共 {},多于总结的 Total pot {}", money_text(*won), money_text(*pot)));
}

// The stakes in the header's first brackets, "(sb/bb" then anything.
struct Stakes {
  Money bb;
  std::optional<double> sb;
};

std::optional<Stakes> stakes_of(std::string_view header) {
  const size_t open = header.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = header.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view word = first_word(header.substr(open + 1, close - open - 1));
  if (word.empty()) return std::nullopt;
  const size_t slash = word.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto v = read_amount(word.substr(slash + 1));
  if (!v || !(*v > 0)) return std::nullopt;
  Stakes s;
  // Exact only when no rounding happened.
  s.bb = Money{round_to(*v, 100), read_money(word.substr(slash + 1)).cents};
  // Not always half the big blind ($0.02/$0.05): kept as written when it reads.
  if (auto sb = read_amount(word.substr(0, slash)); sb && *sb > 0 && *sb <= *v) s.sb = round_to(*sb, 100);
  return s;
}

// A hand's lines, its header's first.
struct HandLines {
  HandHeader header;
  std::vector<std::string_view> lines;
};

std::variant<ImportedHand, std::string> read_hand(const HandLines& hand) {
  const std::vector<std::string_view>& lines = hand.lines;
  const std::string_view header = trim(lines.front());
  // Other forms are laid out otherwise (older clients, home games): not read.
  if (!is_read_form(hand.header.form)) return std::string(kUnsupportedHeader);
  HandReader h;
  h.hand.hand_id = std::string(hand.header.id);
  auto stakes = stakes_of(header);
  if (!stakes) return std::string(kNoStakes);
  h.hand.bb = stakes->bb.value;
  h.hand.sb = stakes->sb;
  h.bb = stakes->bb;

  constexpr std::string_view kDealt = "Dealt to ";
  for (std::string_view raw : lines) {
    std::string_view t = trim(raw);
    if (t.starts_with(kDealt)) {
      std::string_view body = t.substr(kDealt.size());
      h.hand.hero = std::string(trim(body.substr(0, body.find('['))));
      break;
    }
  }

  // A hand is whole once its summary gives the pot: a text cut off before it
  // (a file cut short, a copy that missed the bottom) would give a result its
  // lines never gave.
  bool total_pot = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    // Each section once, in its order: a copy cut short and joined to the
    // rest of another hand deals or shows down again.
    const auto section = std::find_if(std::begin(kSections), std::end(kSections),
                                      [line](std::string_view mark) { return line.starts_with(mark); });
    if (section != std::end(kSections)) {
      const int at = static_cast<int>(section - std::begin(kSections));
      if (at == h.section) h.contradict(util::fill("{} 出现两次", *section));
      else if (at < h.section) h.contradict(util::fill("{} 出现在 {} 之后", *section, kSections[h.section]));
      h.section = at;
      if (at == kSummarySection) h.in_summary = true;
    } else if (h.in_summary && line.starts_with("Total pot")) {
      total_pot = true;
      // "Total pot $7.40 Main pot $2.85. Side pot-1 $4.18. | Rake $0.37": the
      // first figure is the whole, rake included; the pots split it.
      if (!h.total_pot) h.total_pot = first_money(line.substr(9));
    }
    Step failed;
    if (line.starts_with("Table ")) {
      table_line(h, line);
    } else if (line.starts_with("Seat ")) {
      seat_line(h, line);
    } else if (line.starts_with(kDealt)) {
      failed = hole_line(h, line);
    } else if (line.starts_with("*** HOLE CARDS ***")) {
      h.start_preflop_if_none();
    } else if (line.starts_with("*** FLOP ***") || line.starts_with("*** TURN ***") ||
               line.starts_with("*** RIVER ***")) {
      failed = street_line(h, line, *section);
    } else if (line.starts_with("***")) {
    } else if (line.starts_with("Uncalled bet (")) {
      uncalled_line(h, line);
    } else if (line.starts_with("Board [")) {
      failed = board_line(h, line);
    } else if (is_collected_line(line)) {
      collected_line(h, line);
    } else if (line.find(':') != std::string_view::npos) {
      action_line(h, line);
    }
    if (failed) return std::move(*failed);
  }

  if (!h.in_summary) return std::string(kNoSummary);
  if (!total_pot) return std::string(kNoTotalPot);
  // The button opens every hand's table line: a text without it was cut
  // there, and its summary's seats have no button to hold theirs to.
  if (!h.has_table) return std::string(kNoTable);
  if (!h.button_seat) return std::string(kNoButton);
  if (!h.has_hole) return std::string(kNoHole);
  if (h.hand.hero.empty()) return std::string(kNoHero);
  for (const auto& [player, cards] : h.shown) check_shown(h, player, cards);
  check_money(h);
  if (h.contradiction) return std::move(*h.contradiction);
  Money winnings;
  for (size_t i = 0; i < h.hand.collected.size(); ++i)
    if (h.hand.collected[i].name == h.hand.hero) winnings = winnings + Money{h.hand.collected[i].amount, h.collected_cents[i]};
  const Money net = winnings - (h.dead + h.stake_before + h.stake_now);
  // Exact to the cent (and so to the chip): summed in hundredths when every
  // amount allows it, else the binary sum to its nearest hundredth. Only the
  // pages round, and only what they show.
  h.hand.hero_net = net.cents ? value_to_the_cent(net) : round_to_the_cent(net.value);
  // A sum past the double range could be neither saved nor read back.
  if (!std::isfinite(h.hand.hero_net)) return std::string(kTooLarge);
  return std::move(h.hand);
}

}  // namespace

std::optional<HandHeader> find_hand_header(std::string_view text, size_t from) {
  // Each place is tried once, and a try reads at most the brand and four
  // words past it: linear in the text.
  for (size_t at = text.find_first_of("Pp", from); at != std::string_view::npos; at = text.find_first_of("Pp", at + 1)) {
    if (auto header = header_at(text.substr(at))) {
      header->at = at;
      return header;
    }
  }
  return std::nullopt;
}

namespace {

// The header a line starts with, after white space and invisible characters.
std::optional<HandHeader> header_of_line(std::string_view line) {
  auto header = find_hand_header(line);
  if (!header) return std::nullopt;
  const std::string_view before = line.substr(0, header->at);
  for (size_t i = 0; i < before.size();) {
    const char32_t c = util::decode_utf8(before, i);
    if (!util::is_unicode_white_space(c) && !is_invisible(c)) return std::nullopt;
  }
  return header;
}

}  // namespace

bool is_hand_header(std::string_view line) { return header_of_line(line).has_value(); }

size_t chat_quote_at(std::string_view line) {
  constexpr std::string_view kSaid = " said, \"";
  const size_t said = line.find(kSaid);
  if (said == std::string_view::npos || !line.ends_with('"')) return std::string_view::npos;
  const size_t quote = said + kSaid.size();
  return quote < line.size() ? quote : std::string_view::npos;
}

bool starts_hand(std::string_view line) {
  const auto header = header_of_line(line);
  return header && is_read_form(header->form);
}

std::string_view trim_currency_signs(std::string_view s) {
  for (;;) {
    if (s.starts_with("$")) s.remove_prefix(1);
    else if (s.starts_with("¥")) s.remove_prefix(std::string_view("¥").size());
    else break;
  }
  for (;;) {
    if (s.ends_with("$")) s.remove_suffix(1);
    else if (s.ends_with("¥")) s.remove_suffix(std::string_view("¥").size());
    else break;
  }
  return s;
}

std::string_view trim_parentheses(std::string_view s) {
  while (!s.empty() && (s.front() == '(' || s.front() == ')')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '(' || s.back() == ')')) s.remove_suffix(1);
  return s;
}

std::optional<double> read_amount(std::string_view word) {
  // Only plain decimals: no "inf", "nan" or hex forms.
  const auto d = scan_decimal(word);
  if (!d) return std::nullopt;
  const std::string_view body = d->body;
  double v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (p != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  // Amounts are kept to cents: one whose cents overflow cannot be stored.
  if (!std::isfinite(v * 100)) return std::nullopt;
  return v;
}

double parse_first_number(std::string_view s) { return first_money(s).value; }

double parse_last_number(std::string_view s) { return last_money(s).value; }

std::vector<std::string> extract_delimited_groups(std::string_view s, char open, char close) {
  std::vector<std::string> groups;
  int depth = 0;
  std::string buffer;
  for (char c : s) {
    if (c == open) {
      ++depth;
      buffer.clear();
    } else if (c == close && depth > 0) {
      groups.emplace_back(trim(buffer));
      --depth;
    } else if (depth > 0) {
      buffer += c;
    }
  }
  return groups;
}

std::string first_parenthesized_text(std::string_view s) {
  auto groups = extract_delimited_groups(s, '(', ')');
  return groups.empty() ? std::string() : groups.front();
}

std::variant<ReadHistory, std::string> parse_hand_history(std::string_view text) {
  // Pasted text is not checked on its way in. Bytes that are not UTF-8 read
  // as U+FFFD, as the hand files write them: a hand then reads back from its
  // file as it was imported, and its file name can be listed and pruned.
  if (!util::is_valid_utf8(text)) return parse_hand_history(util::to_valid_utf8(text));
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(trim_end(text.substr(start, nl - start)));
    start = nl + 1;
  }

  // Every header ends the hand before it, also one of a form not read, and
  // one inside a line (a file cut off mid-line and joined to the next): a
  // hand never takes another's lines. The text before a header inside a line
  // stays with the hand before.
  std::vector<HandLines> hands;
  for (std::string_view line : lines) {
    size_t from = 0;
    const size_t quoted = chat_quote_at(line);
    for (auto header = find_hand_header(line); header && header->at < quoted;
         header = find_hand_header(line, header->at + 1)) {
      if (header->at > from && !hands.empty()) hands.back().lines.push_back(trim_end(line.substr(from, header->at - from)));
      from = header->at;
      hands.push_back(HandLines{*header, {}});
    }
    if (!hands.empty()) hands.back().lines.push_back(line.substr(from));
  }
  if (hands.empty()) return std::string(kNoHands);

  ReadHistory read;
  for (const HandLines& hand : hands) {
    auto r = read_hand(hand);
    if (auto* msg = std::get_if<std::string>(&r)) {
      read.failed.push_back(FailedHand{std::string(hand.header.id), std::move(*msg)});
    } else {
      read.hands.push_back(std::get<ImportedHand>(std::move(r)));
      read.played_at.push_back(header_time(trim(hand.lines.front())));
    }
  }
  if (read.hands.empty()) return std::move(read.failed.front().message);
  if (!read.failed.empty()) {
    std::string joined;
    for (size_t i = 0; i < read.failed.size(); ++i) {
      if (i) joined += "; ";
      joined += read.failed[i].message;
    }
    util::log_line(util::fill("[handhistory] {} 手解析失败:{}", read.failed.size(), joined));
  }
  return read;
}

}  // namespace handhistory
