#include "handhistory/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "handhistory/card_list.h"
#include "util/log.h"
#include "util/text.h"
#include "util/unicode.h"

namespace handhistory {

namespace {

constexpr std::string_view kNoHands =
    "未识别到 PokerStars 手牌记录:文本需以「PokerStars Hand #…」开头。请在 PokerStars 客户端「请求历史记录」后复制粘贴到此处。";
constexpr std::string_view kNoHandId = "手牌头缺少局号(PokerStars Hand #…:)";
constexpr std::string_view kNoStakes = "手牌头缺少盲注级别(如 ($0.05/$0.10 USD))";
constexpr std::string_view kNoHole =
    "未找到你的底牌行(需含「Dealt to 玩家名 [两张牌]」);请确认粘贴的是你本人参战的手牌";
constexpr std::string_view kNoHero = "未识别到「你」的玩家名";
constexpr std::string_view kTooLarge = "手牌金额超出可记录的范围";

std::string_view trim(std::string_view s) { return util::trim_white_space(s); }

// Trims trailing Unicode white space only.
std::string_view trim_end(std::string_view s) {
  std::string_view t = util::trim_white_space(s);
  if (t.empty()) return t;
  return s.substr(0, static_cast<size_t>(t.data() - s.data()) + t.size());
}

std::string_view trim_start(std::string_view s) {
  std::string_view t = util::trim_white_space(s);
  if (t.empty()) return t;
  return s.substr(static_cast<size_t>(t.data() - s.data()));
}

std::string_view first_word(std::string_view s) {
  auto words = util::split_white_space(s);
  return words.empty() ? std::string_view() : words.front();
}

double round_to(double v, double scale) { return std::round(v * scale) / scale; }


using Cards = std::vector<CardCode>;

struct HandReader {
  ImportedHand hand;
  bool has_hole = false;
  // Live money on the current street and on the streets before it: what later
  // blinds, bets, calls, raises and uncalled bets measure against.
  double stake_now = 0;
  double stake_before = 0;
  // Antes and the dead part of a blind posted out of turn: put in, never live.
  double dead = 0;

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

Step read_cards_into(std::string_view group, Cards& out) {
  auto r = parse_card_list(group);
  if (auto* msg = std::get_if<std::string>(&r)) return *msg;
  out = std::get<Cards>(std::move(r));
  return std::nullopt;
}

void table_line(HandReader& h, std::string_view line) {
  std::string_view w = first_word(line.substr(6));
  while (!w.empty() && w.front() == '\'') w.remove_prefix(1);
  while (!w.empty() && w.back() == '\'') w.remove_suffix(1);
  h.hand.table = std::string(w);
}

std::optional<uint32_t> read_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

void seat_line(HandReader& h, std::string_view line) {
  std::string_view body = line.substr(5);
  const size_t colon = body.find(':');
  if (colon == std::string_view::npos) return;
  ImportSeat seat;
  seat.no = read_u32(trim(body.substr(0, colon))).value_or(0);
  std::string_view rest = trim(body.substr(colon + 1));
  const size_t paren = rest.find('(');
  seat.name = std::string(trim(rest.substr(0, paren)));
  if (paren != std::string_view::npos)
    seat.chips = read_amount(trim_parentheses(first_word(rest.substr(paren)))).value_or(0);
  h.hand.seats.push_back(std::move(seat));
}

Step hole_line(HandReader& h, std::string_view line) {
  std::string_view body = line.substr(9);
  auto groups = extract_delimited_groups(body, '[', ']');
  Cards cards;
  if (auto msg = read_cards_into(groups.empty() ? std::string_view() : groups.front(), cards)) return msg;
  if (cards.size() != 2) return util::fill("底牌行应有 2 张牌,得到 {} 张", cards.size());
  h.hand.hero = std::string(trim(body.substr(0, body.find('['))));
  h.hand.hole = {cards[0], cards[1]};
  h.start_preflop_if_none();
  h.has_hole = true;
  return std::nullopt;
}

Step street_line(HandReader& h, std::string_view line) {
  Cards board;
  for (const std::string& g : extract_delimited_groups(line, '[', ']')) {
    Cards part;
    if (auto msg = read_cards_into(g, part)) return msg;
    board.insert(board.end(), part.begin(), part.end());
  }
  h.hand.board = board;
  h.stake_before += h.stake_now;
  h.stake_now = 0;
  std::string name = line.find("FLOP") != std::string_view::npos   ? "翻牌"
                     : line.find("TURN") != std::string_view::npos ? "转牌"
                                                                    : "河牌";
  h.hand.streets.push_back(ImportStreet{std::move(name), std::move(board), {}});
  return std::nullopt;
}

void uncalled_line(HandReader& h, std::string_view line) {
  std::string_view body = line.substr(std::string_view("Uncalled bet (").size());
  const double amount = read_amount(body.substr(0, body.find(')'))).value_or(0);
  constexpr std::string_view kTo = "returned to";
  std::string player;
  if (size_t at = body.find(kTo); at != std::string_view::npos) {
    std::string_view tail = body.substr(at + kTo.size());
    player = std::string(trim(tail.substr(0, tail.find(kTo))));
  }
  if (player == h.hand.hero) h.stake_now = std::max(h.stake_now - amount, 0.0);
}

Step board_line(HandReader& h, std::string_view line) {
  auto groups = extract_delimited_groups(line, '[', ']');
  if (groups.empty()) return std::nullopt;
  Cards cards;
  if (auto msg = read_cards_into(groups.front(), cards)) return msg;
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
  h.hand.collected.push_back(
      ImportCollected{std::string(trim(player)), parse_first_number(line.substr(at + kCollected.size()))});
}

double raise_target(std::string_view rest) {
  constexpr std::string_view kTo = " to ";
  if (size_t at = rest.find(kTo); at != std::string_view::npos) {
    std::string_view part = rest.substr(at + kTo.size());
    part = part.substr(0, part.find(kTo));
    if (auto v = read_amount(first_word(part))) return *v;
  }
  if (auto v = read_amount(first_word(rest))) return *v;
  return 0;
}

void action_line(HandReader& h, std::string_view line) {
  const size_t colon = line.find(':');
  std::string player(trim(line.substr(0, colon)));
  std::string_view rest = trim(line.substr(colon + 1));
  const bool hero = player == h.hand.hero;
  double& stake = h.stake_now;
  auto amount_text = [](double v) { return util::format_shortest(v); };

  if (rest.starts_with("posts small blind") || rest.starts_with("posts big blind")) {
    const double a = parse_last_number(rest);
    if (hero) stake = std::max(stake, a);
    h.add_act(std::move(player), (rest.starts_with("posts small blind") ? "小盲 " : "大盲 ") + amount_text(a));
  } else if (rest.starts_with("posts")) {
    const double a = parse_last_number(rest);
    if (hero) {
      if (rest.starts_with("posts the ante")) {
        h.dead += a;
      } else if (rest.starts_with("posts small & big blinds")) {
        // The big blind's worth plays; the small blind on top of it is dead.
        const double live = std::min(h.hand.bb, a);
        stake = std::max(stake, live);
        h.dead += a - live;
      } else {
        stake += a;
      }
    }
    h.add_act(std::move(player), "前注 " + amount_text(a));
  } else if (rest == "folds") {
    h.add_act(std::move(player), "弃牌");
  } else if (rest == "checks") {
    h.add_act(std::move(player), "过牌");
  } else if (rest.starts_with("calls ")) {
    const double a = parse_first_number(rest.substr(6));
    if (hero) stake += a;
    h.add_act(std::move(player), "跟注 " + amount_text(a));
  } else if (rest.starts_with("bets ")) {
    const double a = parse_first_number(rest.substr(5));
    if (hero) stake = a;
    h.add_act(std::move(player), "下注 " + amount_text(a));
  } else if (rest.starts_with("raises ")) {
    const double a = raise_target(rest.substr(7));
    if (hero) stake = a;
    h.add_act(std::move(player), "加注至 " + amount_text(a));
  } else if (rest == "is all-in") {
    h.add_act(std::move(player), "全下");
  } else if (rest.starts_with("shows")) {
    auto groups = extract_delimited_groups(rest, '[', ']');
    if (groups.empty()) return;
    auto r = parse_card_list(groups.front());
    const Cards* cards = std::get_if<Cards>(&r);
    if (!cards || cards->size() != 2) return;
    h.hand.showdown.push_back(ImportShowdown{std::move(player), {(*cards)[0], (*cards)[1]}, first_parenthesized_text(rest)});
  }
}

std::optional<std::string> hand_id_of(std::string_view header) {
  const size_t hash = header.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  std::string_view id = header.substr(hash + 1);
  id = id.substr(0, id.find('#'));
  id = id.substr(0, id.find(':'));
  id = trim(id);
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

std::optional<double> big_blind_of(std::string_view header) {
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
  return round_to(*v, 100);
}

std::variant<ImportedHand, std::string> read_hand(const std::vector<std::string_view>& lines) {
  const std::string_view header = trim(lines.front());
  HandReader h;
  auto id = hand_id_of(header);
  if (!id) return std::string(kNoHandId);
  h.hand.hand_id = std::move(*id);
  auto bb = big_blind_of(header);
  if (!bb) return std::string(kNoStakes);
  h.hand.bb = *bb;

  constexpr std::string_view kDealt = "Dealt to ";
  for (std::string_view raw : lines) {
    std::string_view t = trim(raw);
    if (t.starts_with(kDealt)) {
      std::string_view body = t.substr(kDealt.size());
      h.hand.hero = std::string(trim(body.substr(0, body.find('['))));
      break;
    }
  }

  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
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
      failed = street_line(h, line);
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

  if (!h.has_hole) return std::string(kNoHole);
  if (h.hand.hero.empty()) return std::string(kNoHero);
  double winnings = 0;
  for (const ImportCollected& c : h.hand.collected)
    if (c.name == h.hand.hero) winnings += c.amount;
  h.hand.hero_net = round_to(winnings - (h.dead + h.stake_before + h.stake_now), 10);
  // A sum past the double range could be neither saved nor read back.
  if (!std::isfinite(h.hand.hero_net)) return std::string(kTooLarge);
  return std::move(h.hand);
}

bool starts_hand(std::string_view line) {
  std::string_view t = trim_start(line);
  return t.starts_with("PokerStars Hand #") || t.starts_with("PokerStars Zoom Hand #");
}

}  // namespace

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
  std::string_view s = trim_currency_signs(word);
  // Only plain decimals: no "inf", "nan" or hex forms.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::string_view body = s;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (p != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  // Amounts are kept to cents: one whose cents overflow cannot be stored.
  if (!std::isfinite(v * 100)) return std::nullopt;
  return v;
}

double parse_first_number(std::string_view s) {
  auto words = util::split_white_space(s);
  if (words.empty()) return 0;
  return read_amount(words.front()).value_or(0);
}

double parse_last_number(std::string_view s) {
  auto words = util::split_white_space(s);
  if (words.empty()) return 0;
  return read_amount(words.back()).value_or(0);
}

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

std::variant<std::vector<ImportedHand>, std::string> parse_hand_history(std::string_view text) {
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

  std::vector<std::vector<std::string_view>> hands;
  for (std::string_view line : lines) {
    if (starts_hand(line)) hands.emplace_back();
    if (!hands.empty()) hands.back().push_back(line);
  }
  if (hands.empty()) return std::string(kNoHands);

  std::vector<ImportedHand> records;
  std::vector<std::string> failures;
  for (const auto& hand_lines : hands) {
    auto r = read_hand(hand_lines);
    if (auto* msg = std::get_if<std::string>(&r))
      failures.push_back(std::move(*msg));
    else
      records.push_back(std::get<ImportedHand>(std::move(r)));
  }
  if (records.empty()) return std::move(failures.front());
  if (!failures.empty()) {
    std::string joined;
    for (size_t i = 0; i < failures.size(); ++i) {
      if (i) joined += "; ";
      joined += failures[i];
    }
    util::log_line(util::fill("[handhistory] {} 手解析失败:{}", failures.size(), joined));
  }
  return records;
}

}  // namespace handhistory
