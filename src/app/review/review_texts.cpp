/*
 * Turns hand, decision and range records into the texts, colours and bar fractions that the review
 * pages draw. Only drilldown_rows reads AppState; the other functions work from their arguments,
 * and none keeps state. A verdict character selects both colour and grade text, and a character no
 * case names falls through to the red, worst one. The drill-down list sorts indexes rather than
 * records, then maps each to the record its click opens. The written review is assembled line by
 * line from the same number and result helpers as the rows.
 */
#include "app/review/review_texts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/app_state.h"
#include "app/cards.h"
#include "app/shell/page_rules.h"
#include "game/texts.h"
#include "util/text.h"

namespace app::review {

using namespace palette;

Rgba verdict_colour(char32_t verdict) {
  switch (verdict) {
    case U'g': return kGreen;
    case U'y': return kAmber;
    case U'n': return kMuted;
    default: return kRed;
  }
}

VpipBand vpip_band(std::string_view pos) {
  struct Entry {
    std::string_view pos;
    VpipBand band;
  };
  static constexpr Entry table[] = {
      {"UTG", {14, 20}}, {"MP", {18, 24}}, {"MP1", {16, 22}}, {"MP2", {18, 24}}, {"MP3", {20, 26}},
      {"HJ", {22, 28}},  {"CO", {24, 30}}, {"BTN", {38, 46}}, {"SB", {30, 40}},  {"BB", {45, 60}},
  };
  for (const Entry& e : table)
    if (e.pos == pos) return e.band;
  // Labels are matched exactly, so one that is not in the table, "btn" included, gets the struct's
  // default band of 20 to 30.
  return VpipBand{};
}

VpipVerdict vpip_verdict(const game::RangeRow& row) {
  const VpipBand b = vpip_band(row.pos);
  if (row.n < 2) return {"样本少", kAmber};
  // The band has one point of slack on each side: for BTN (38 to 46), 36 reads tight, 37 and 47
  // pass, and 48 reads loose. The signed widening keeps the subtraction from wrapping, as b.low is
  // unsigned.
  if (static_cast<int64_t>(row.vpip) < static_cast<int64_t>(b.low) - 1) return {"偏紧", kAmber};
  if (row.vpip > b.high + 1) return {"偏松", kRed};
  return {"√", kGreen};
}

VpipBar vpip_bar(const game::RangeRow& row) {
  const VpipBand b = vpip_band(row.pos);
  VpipBar bar;
  bar.band_from = static_cast<float>(b.low) / 60.0f;
  bar.band_to = std::min(static_cast<float>(b.high) / 60.0f, 1.0f);
  // A VPIP above 60 pins the mark to the right end instead of running off the bar; 30 lands at
  // 0.5.
  bar.mark = std::min(static_cast<float>(row.vpip) / 60.0f, 1.0f);
  return bar;
}

StreetEvBar street_ev_bar(double value) {
  StreetEvBar bar;
  // Length ignores the sign and is full at 3.5, so 1.75 and -1.75 both fill half the bar.
  double f = std::fabs(value) / 3.5;
  // Written as a negated >= because every comparison with NaN is false: a plain f < 0.04 would let
  // NaN through both clamps.
  if (!(f >= 0.04)) f = 0.04;  // NaN too
  if (f > 1) f = 1;
  bar.fraction = static_cast<float>(f);
  // The colour uses the signed value, unlike the length: 1.5 is already red, while -2 stays amber.
  bar.colour = value >= 1.5 ? kRed : kAmber;
  return bar;
}

std::string shortest_number(double v) {
  if (v == 0) return "0";
  return util::format_shortest(v);
}

std::vector<size_t> drilldown_order(const std::vector<game::HandRec>& hands) {
  std::vector<size_t> order(hands.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // The strict comparison together with the stable sort keeps equal losses in playing order:
  // losses 1, 3, 1 give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return hands[a].ev > hands[b].ev; });
  return order;
}

size_t drilldown_index(const std::vector<game::HandRec>& hands, size_t i) {
  // i must be a valid index. The scan stops before i, so a record without an earlier namesake
  // opens itself; with hand numbers 7, 8, 7, index 2 opens 0.
  for (size_t j = 0; j < hands.size() && j < i; ++j)
    if (hands[j].hand_no == hands[i].hand_no) return j;
  return i;
}

std::vector<DrilldownRow> drilldown_rows(const AppState& app) {
  const std::vector<game::HandRec>& hands = shell::page_hands(app, shell::Page::of(shell::PageKind::Review));
  std::vector<DrilldownRow> rows;
  rows.reserve(hands.size());
  // The stored index refers to the page's playing-order list, not to the row's place in the sorted
  // result. Each row holds its own copy of the record.
  for (size_t i : drilldown_order(hands)) rows.push_back({drilldown_index(hands, i), hands[i]});
  return rows;
}

std::string drilldown_title(const game::HandRec& hand) {
  return util::join_known({util::fill("#{}", hand.hand_no), game::position_text(hand.pos),
                           util::fill("终池 {}bb", shortest_number(hand.pot_bb))},
                          " · ");
}

std::string hole_cards_text(const std::vector<proto::CardCode>& hole) {
  std::string out;
  for (size_t i = 0; i < hole.size(); ++i) {
    if (i) out += ' ';
    out += card_label(hole[i]);
  }
  return out;
}

std::optional<std::string> drilldown_result_text(const game::HandRec& hand) {
  if (!hand.result_bb) return std::nullopt;
  const double v = *hand.result_bb;
  // A loss brings its minus sign with the formatted number, so only a gain needs one added, and
  // zero gets neither.
  return util::fill("{}{}bb", v > 0 ? "+" : "", shortest_number(v));
}

std::string drilldown_ev_text(const game::HandRec& hand) { return util::fill("-{}bb", shortest_number(hand.ev)); }

GradeText decision_grade(char32_t verdict) {
  switch (verdict) {
    case U'g': return {"A · 符合基线", kGreen};
    case U'n': return {"— · 基准未覆盖", kMuted};
    case U'y': return {"B · 可优化", kAmber};
    default: return {"C · 显著偏离", kRed};
  }
}

GradeText hand_grade(const std::optional<game::DecisionRec>& worst, char32_t verdict) {
  // Without a key decision a hand reads 'n' only when the service declined
  // to grade each of its decisions (one without a grade would be its key).
  if (!worst) return verdict == U'n' ? decision_grade(U'n') : GradeText{kNoKeyDecision, kGreen};
  // The hand's 'n' can hide a missing grade on another decision. A worst decision of 'y' under a
  // hand verdict of 'n' therefore reads as not received, while 'n' under 'n' is a genuine "not
  // covered".
  const bool lost = !worst->verdict || (verdict == U'n' && *worst->verdict != U'n');
  if (lost) return {kNoGradeReceived, kMuted};
  return decision_grade(verdict);
}

GradeText hand_grade(const game::HandRec& hand) { return hand_grade(hand.worst, hand.verdict); }

ConfidenceLine confidence_line(float confidence) {
  // The rounded percentage is for display only; the threshold tests the raw value, so 0.296 shows
  // as 30% and still takes the amber "not covered" text.
  const uint32_t p = util::saturate_cast<uint32_t>(std::round(100.0 * static_cast<double>(confidence)));
  if (confidence >= 0.3f) return {util::fill("基准置信 {}%", p), kMuted};
  return {util::fill("基准未覆盖(置信 {}%)· 不计入段位", p), kAmber};
}

std::string_view solver_scope_for_street(std::string_view street_name) {
  if (street_name == "翻前" || street_name == "翻牌") return "flop_turn_river";
  if (street_name == "转牌") return "turn_river";
  // The river and any unrecognised street name both end here.
  return "river";
}

namespace {

std::string result_text(const game::HandRec& hand) {
  if (auto t = drilldown_result_text(hand)) return *t;
  return "—";
}

std::string_view play_tip(const game::DecisionRec& d) {
  enum class Kind { BetRaise, Call, Check, Other };
  const std::string& a = d.act_text;
  // Kinds are found by substring, so sizes around the action word do not matter. The order decides
  // when several words occur: bet or raise wins over call, and call over check.
  const Kind kind = (a.find("加注") != std::string::npos || a.find("下注") != std::string::npos) ? Kind::BetRaise
                    : a.find("跟注") != std::string::npos                                       ? Kind::Call
                    : a.find("过牌") != std::string::npos                                       ? Kind::Check
                                                                                                : Kind::Other;
  const bool preflop = d.street_name.find("前") != std::string::npos;
  static constexpr std::string_view kPreflopCheck =
      "通用打法:低于位置门槛的牌直接弃——翻前纪律是单位训练时间回报最高的环节;想反击用有阻断牌的牌 3bet,别用弱牌平跟。";
  switch (kind) {
    case Kind::BetRaise:
      if (preflop)
        return "通用打法:位置合格+牌力过线就主动加注入池,尺度 2.2–2.5bb;被 3bet 后回到「谁能统治谁」重新判断,不机械跟。";
      // With nothing to call the action opens the betting; otherwise it is a raise against a bet,
      // which needs the stricter advice below.
      if (d.to_call == 0)
        return "通用打法:主动权在手时,强牌下注收价值、听牌下注半诈唬、空气大多过牌;尺度保持半池到 ⅔ 池一致。";
      return "通用打法:面对下注,加注只属于强牌与高 equity 听牌(半诈唬);中等牌力跟注控池,弱牌弃。";
    case Kind::Call:
      if (preflop)
        return "通用打法:防守跟注只留有潜力牌(对子/同花连张/高张同花);被统治的杂色高张是最贵的跟注,默认弃。";
      return "通用打法:跟注前先算底池赔率:需要的赢率 ≈ 跟注额/(底池+跟注额);赔率够+牌力中游就跟,面对二次大注没有改进就放手。";
    case Kind::Check:
      if (preflop) return kPreflopCheck;
      return "通用打法:没有下注面对时,弱牌过牌是最便宜的防守;但强牌默认别免费放行——除非计划过牌-加注。";
    case Kind::Other:
      if (preflop) return kPreflopCheck;
      return "通用打法:面对大注弃掉中等牌不可耻——「省下的 bb」和「赢下的 bb」同样计入你的曲线;只在赔率明显够时防守。";
  }
  return kPreflopCheck;
}

}  // namespace

std::vector<std::string> build_hand_review_lines(const game::HandRec& hand) {
  std::vector<std::string> lines;
  // Without hole cards the join receives an empty string, not a label with nothing after it.
  const std::string hole = hand.hole.empty() ? std::string() : util::fill("底牌 {}", hole_cards_text(hand.hole));
  lines.push_back("本手回顾:" + util::join_known({game::position_text(hand.pos), hole,
                                                 util::fill("终池 {}bb", shortest_number(hand.pot_bb)),
                                                 util::fill("结果 {}", result_text(hand))},
                                                " · "));
  // Makes the same split as hand_grade without a key decision, so the written review and the grade
  // agree; change both together.
  if (!hand.worst && hand.verdict == U'n') {
    // Only decisions the service did not grade: nothing to read into them.
    lines.emplace_back("关键决策:本手决策基准未覆盖 · 暂不评分。");
  } else if (!hand.worst) {
    lines.emplace_back("关键决策:本手没有值得改进的决策点。");
    lines.emplace_back("评价解读:A = 全程与基线策略一致,保持当前打法。");
  } else {
    const game::DecisionRec& d = *hand.worst;
    // A missing EV counts as 0 and so gives the "no gap" wording.
    const double ev = d.ev.value_or(0.0);
    const std::string gap =
        ev > 0 ? util::fill("较基线最优动作多损失 {}bb", shortest_number(ev)) : std::string("与基线最优动作的 EV 差距为 0");
    lines.push_back(util::fill("关键决策:{} · {}({})", d.street_name, d.act_text, gap));
    // The decision's own verdict comes first; the hand's stands in only when the decision has
    // none.
    const char32_t v = d.verdict.value_or(hand.verdict);
    switch (v) {
      case U'g': lines.emplace_back("评价解读:A = 与基线策略一致,保持当前打法。"); break;
      case U'y':
        lines.emplace_back("评价解读:B = 方向可行,但存在期望值更高的动作;留意同类场景的下注尺度与跟注边界。");
        break;
      // Not graded by the service: no reading, the card already says it is not covered.
      case U'n': break;
      default: lines.emplace_back("评价解读:C = 显著偏离基线,这类场景是当前主要失分点,优先复盘。");
    }
  }
  lines.emplace_back("下一步:在「数据洞察」跟踪该街 EV 变化,或在「专项训练」重练同场景。");
  // The tip needs an action and a street, hence a key decision. A graded one gives five lines in
  // all, an 'n' one four because its reading is left out.
  if (hand.worst) lines.emplace_back(play_tip(*hand.worst));
  return lines;
}

}  // namespace app::review
