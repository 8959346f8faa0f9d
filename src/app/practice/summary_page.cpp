/*
 * Turns a session's hand log, summary and app state into the texts, colours, widths and click
 * actions of a summary page. build_summary_findings does the largest share: it groups losses by
 * street, picks the costliest hand and counts leak categories, passing its partial sums through
 * collect_street_averages and format_leak_counts. Losses are held as positive numbers and get
 * their minus sign only when written out. The rows of costly decisions rest on one lookup,
 * top_decision_hand_index, which decides both whether a row can open and which hand a click opens.
 * No state is kept here: each function works from its arguments, and only the two click handlers
 * change the app.
 */
#include "app/practice/summary_page.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/shell/api_triggers.h"
#include "app/shell/page_rules.h"
#include "game/texts.h"
#include "util/text.h"

namespace app::practice {

using namespace palette;

// The three widths add up to the available width less both gaps. With 1000 available and a spacing
// of 10 the share is 980, the base 326 and the rest 2, so the tiles are 327, 327 and 326.
std::array<float, 3> summary_tile_widths(float available, float spacing) {
  constexpr float kMinTile = 166.0f;
  const float share = available - 2.0f * spacing;
  const float base = std::floor(share / 3.0f);
  // Written as a negated comparison so that a NaN width also ends at the minimum.
  if (!(base >= kMinTile)) return {kMinTile, kMinTile, kMinTile};
  const float extra = share - 3.0f * base;  // below 3
  const float first = base + (extra >= 1.0f ? 1.0f : 0.0f);
  const float second = base + (extra >= 2.0f ? 1.0f : 0.0f);
  // The last tile takes the remainder instead of the base, so a fractional part of the available
  // width is not lost.
  return {first, second, share - first - second};
}

std::string plain_number(double v) {
  if (v == 0.0) return "0";  // negative zero too
  return util::format_shortest(v);
}

std::string bb100_text(double bb100) {
  if (bb100 > 0.0) return "+" + plain_number(bb100);
  return plain_number(bb100);
}

Rgba bb100_colour(double bb100) { return bb100 >= 0.0 ? kGreen : kRed; }

std::string ev_total_text(double ev_total, bool has_ev) { return has_ev ? plain_number(ev_total) : std::string(); }

// Each entry holds a loss total and the number of hands behind it. The result follows the map's
// order, by street name, which later settles ties between equal averages.
std::vector<StreetAverage> collect_street_averages(const std::map<std::string, std::pair<double, uint32_t>>& sums) {
  std::vector<StreetAverage> out;
  for (const auto& [street, sc] : sums) {
    if (sc.second == 0) continue;  // nothing counted: no average to show
    out.push_back({street, sc.first / static_cast<double>(sc.second), sc.second});
  }
  return out;
}

std::vector<std::string> format_leak_counts(const std::map<std::string, uint32_t>& counts) {
  std::vector<std::string> out;
  for (const auto& [cat, n] : counts) out.push_back(util::fill("{}×{}", cat, n));
  return out;
}

std::vector<std::string> build_summary_findings(const std::vector<game::HandRec>& hand_log,
                                                const std::optional<game::SessionSummary>& summary) {
  std::vector<std::string> lines;
  if (hand_log.empty()) return lines;

  std::map<std::string, std::pair<double, uint32_t>> sums;
  for (const auto& h : hand_log) {
    // A hand without a worst decision has no street to be booked under, yet it still competes for
    // the costliest hand further down.
    if (!h.worst) continue;
    auto& s = sums[h.worst->street_name];
    s.first += h.ev;
    s.second += 1;
  }
  std::vector<StreetAverage> avgs = collect_street_averages(sums);
  if (avgs.size() >= 2) {
    // Costliest street first, so front() is the one to practise and back() the one played best.
    // With averages of 0.4 and 1.5 the street at 1.5 leads; equal averages keep the map's order.
    std::stable_sort(avgs.begin(), avgs.end(),
                     [](const StreetAverage& a, const StreetAverage& b) { return a.average > b.average; });
  }

  const game::HandRec* worst = &hand_log.front();
  for (const auto& h : hand_log) {
    if (h.ev >= worst->ev) worst = &h;  // the later hand wins a tie
  }
  if (worst->ev > 0.0) {
    lines.push_back(util::fill("① 最大的坑:{}(单手 -{}bb)——下面的复盘里有完整讲解",
                               util::join_known({util::fill("第 {} 手", worst->hand_no), game::position_text(worst->pos)}, " "),
                               util::format_fixed(worst->ev, 1)));
  } else {
    lines.push_back("① 今天的决策都在基线附近——保持这个节奏");
  }

  if (avgs.size() >= 2) {
    lines.push_back(util::fill("② 最费钱的街:{}(平均 -{}bb/决策)——明天优先练这条街", avgs.front().street,
                               util::format_fixed(avgs.front().average, 1)));
    lines.push_back(util::fill("③ 做得好的:{} 的平均损失最小,把这里的节奏带到别的街", avgs.back().street));
  } else if (avgs.size() == 1) {
    // One street alone gives nothing to compare, so it is named without a best street beside it.
    // When no hand had a worst decision neither branch runs, and the first finding stands without
    // a second or third.
    lines.push_back(util::fill("② 本局损失集中在 {}——复盘后用专项题库巩固", avgs.front().street));
    lines.push_back("③ 明日处方:完成 1 局对局 + 10 题专项,诊断会给出下一个最值得练的弱点");
  }

  if (summary) {
    std::map<std::string, uint32_t> counts;
    const size_t n = std::min<size_t>(3, summary->top.size());
    // Decisions of the same category fall together: three entries of which two share a category
    // give one count of 2 and one of 1. A shorter list is read only to its end.
    for (size_t i = 0; i < n; ++i) counts[std::string(game::classify_action_leak(summary->top[i].act_text))] += 1;
    if (!counts.empty()) {
      std::string joined;
      for (const auto& t : format_leak_counts(counts)) {
        if (!joined.empty()) joined += " · ";
        joined += t;
      }
      lines.push_back(util::fill("Top3 归因:{}", joined));
    }
  }
  return lines;
}

std::string baseline_hover_text(const api::BaselineMeta& meta) {
  return util::fill(
      "{}\nA/B 判定门:损失 ≤{}bb 为 A,≤{}bb 为 B;未覆盖街的决策不计入段位。\n(口径由服务端基准元数据下发,非文案写死)",
      meta.method, meta.a_max, meta.b_max);
}

std::string verdict_bar_hover_text(uint32_t total) {
  return util::fill(
      "占比条:本节 {} 个评价决策的构成——绿=稳健(符合基线)/ 黄=可优化 / 红=显著偏离;段位由红黄绿的分布驱动,不由输赢驱动。",
      total);
}

// Segments lie end to end from x = 0, and a zero count leaves no entry, so the result may hold
// fewer than three. Counts 3, 1, 0 over a width of 200 give green 0 to 150 and amber 150 to 200.
std::vector<BarSegment> verdict_bar_segments(uint32_t g, uint32_t y, uint32_t r, float width) {
  std::vector<BarSegment> out;
  // Summed in 64 bits, as three 32-bit counts could wrap around.
  const uint64_t total = uint64_t{g} + y + r;
  if (total == 0) return out;
  float x = 0.0f;
  const std::pair<uint32_t, Rgba> parts[] = {{g, kGreen}, {y, kAmber}, {r, kRed}};
  for (const auto& [count, colour] : parts) {
    if (count == 0) continue;
    const float w = static_cast<float>(count) * width / static_cast<float>(total);
    out.push_back({x, x + w, colour});
    x += w;
  }
  return out;
}

std::optional<size_t> hand_index_of(const std::vector<game::HandRec>& hands, uint32_t hand_no) {
  for (size_t i = 0; i < hands.size(); ++i) {
    if (hands[i].hand_no == hand_no) return i;
  }
  return std::nullopt;
}

std::optional<size_t> top_decision_hand_index(const AppState& app, const game::DecisionRec& d) {
  return hand_index_of(shell::page_hands(app, shell::Page::of(shell::PageKind::Summary)), d.hand_no);
}

bool top_decision_opens(const AppState& app, const game::DecisionRec& d) {
  return top_decision_hand_index(app, d).has_value();
}

std::optional<std::string_view> grades_missing_line(const game::SessionSummary& summary) {
  if (!summary.grades_incomplete) return std::nullopt;
  return kGradesMayBeMissingText;
}

std::optional<std::string> previous_match_line(const AppState& app) {
  // A drill leaves no match running; a finished match takes its handle out.
  if (!app.summary || !app.session || app.drill) return std::nullopt;
  return util::fill("上一局小结 · {} 手 · 当前对局进行中", app.summary->hands);
}

// A missing verdict shares amber with 'y', and any letter other than 'y', 'g' and 'n' falls
// through to red, so a new verdict letter would show as red until it gets a case here.
Rgba decision_grade_colour(const std::optional<char32_t>& verdict) {
  if (!verdict || *verdict == U'y') return kAmber;
  if (*verdict == U'g') return kGreen;
  if (*verdict == U'n') return kMuted;
  return kRed;
}

// A record of the clock saved before its table dealt the hand knows no
// position or cards: what is not known is left out.
std::string top_decision_title(const game::DecisionRec& d) {
  return util::fill("#{} · {} · {}", d.hand_no, d.street_name,
                    util::join_known({game::position_text(d.pos), d.act_text}, " "));
}

std::string top_decision_cards(const game::DecisionRec& d) {
  // Without hole cards the board stands alone, with no leading dot to separate it from anything.
  if (d.hole_str.empty()) return d.board_str;
  const std::string board = d.board_str.empty() ? std::string() : util::fill("· {}", d.board_str);
  return util::fill("{} {}", d.hole_str, board);
}

std::optional<std::string> top_decision_ev(const game::DecisionRec& d) {
  // No figure gives no text at all, which the caller can tell apart from a loss of zero.
  if (!d.ev) return std::nullopt;
  return util::fill("-{}bb", plain_number(*d.ev));
}

void open_decision_from_summary(AppState& app, const game::DecisionRec& d) {
  // The index is looked up again at the click, so a hand that is not in the summary's list makes
  // the click do nothing.
  if (const std::optional<size_t> index = top_decision_hand_index(app, d))
    shell::open_decision_page(app, *index, false, d);
}

void summary_go_home(AppState& app) {
  shell::refresh_overview(app);
  app.page = shell::Page::home();
}

}  // namespace app::practice
