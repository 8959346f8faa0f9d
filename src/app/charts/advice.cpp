/*
 * Turns chart frequencies and the player's own statistics into the texts, cell states and bar
 * heights of the chart page. hand_advice joins much of it for the selected hand: it looks up the
 * spot, words the frequencies and adds notes, a class reason and the player's own line.
 * matrix_cell and matrix_mix_text start from hand_shares for external spots, while own_line and
 * is_deviation both go through hand_stats. No function here keeps state between calls.
 */
#include "app/charts/advice.h"

#include <algorithm>
#include <cmath>

#include "app/charts/page_state.h"
#include "app/charts/spots.h"
#include "util/text.h"

namespace app::charts {

namespace {

using util::Json;

std::string pct0(double v) { return util::format_fixed(v, 0); }

// Whole numbers as the statistics carry them: unsigned or non-negative.
std::optional<uint64_t> whole(const Json& v) {
  // The value may be held as signed or unsigned; a negative one or a fraction such as 3.5 gives
  // none.
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

uint64_t whole_member(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return 0;
  return whole(*it).value_or(0);
}

double number_member(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return 0.0;
  return it->get<double>();
}

}  // namespace

// Cuts instead of rounding, so 0.849 gives 84 and 0.009 gives 0; the advice sentences choose their
// wording by this number.
int32_t truncated_percent(float f) { return util::saturate_cast<int32_t>(std::trunc(f * 100.0f)); }

std::string rfi_advice_sentence(std::string_view hand, std::string_view position, float f) {
  const int32_t p = truncated_percent(f);
  // 85 and up reads as a standard open, 1 to 84 as a mixed hand. A frequency below one percent
  // gets the fold sentence even though it is above zero.
  if (p > 84) return util::fill("{} 在 {} 是标准开池(口径 {}% 加注)。", hand, position, p);
  if (p > 0) return util::fill("{} 在 {} 是边界混合牌:约 {}% 开池、其余弃牌——两手准备都合理。", hand, position, p);
  return util::fill("{} 在 {} 不进开池范围,标准动作是弃牌。", hand, position);
}

std::string defense_advice_sentence(float threebet, float call) {
  // Both shares are tested after truncation: 0.004 and 0.5 give 0 and 50, so the hand reads as a
  // plain call and not as a mix.
  const int32_t pm = truncated_percent(threebet), pt = truncated_percent(call);
  if (pm > 0 && pt > 0) return util::fill("混合防守:约 {}% 3bet、{}% 跟注——两种打法都在平衡策略里。", pm, pt);
  if (pm > 0) return util::fill("标准 3bet(口径 {}%)。", pm);
  if (pt > 0) return util::fill("标准跟注(口径 {}%)。", pt);
  return "这手牌不在防守范围里,面对这个开池直接弃牌。";
}

std::string rfi_stat_line(float f) { return util::fill("开池 {}%", pct0(f * 100.0)); }

std::string defense_stat_line(float threebet, float call) {
  return util::fill("3bet {}% · 跟注 {}%", pct0(threebet * 100.0), pct0(call * 100.0));
}

// Walks charts, then spot, then hand, and gives null at the first step that is absent or not an
// object. The result points into stats, so it is valid only while that value lives unchanged.
const Json* hand_stats(const std::optional<Json>& stats, std::string_view spot, std::string_view hand) {
  if (!stats || !stats->is_object()) return nullptr;
  auto charts = stats->find("charts");
  if (charts == stats->end() || !charts->is_object()) return nullptr;
  auto s = charts->find(spot);
  if (s == charts->end() || !s->is_object()) return nullptr;
  auto h = s->find(hand);
  if (h == s->end() || !h->is_object()) return nullptr;
  auto n = h->find("n");
  if (n == h->end()) return nullptr;
  const auto count = whole(*n);
  if (!count || *count < 3) return nullptr;
  return &*h;
}

std::optional<OwnLine> own_line(const std::optional<Json>& stats, std::string_view spot, std::string_view hand) {
  const Json* h = hand_stats(stats, spot, hand);
  if (!h) return std::nullopt;
  const double ev = number_member(*h, "ev_loss");
  OwnLine line;
  line.leaking = ev >= 0.5;
  line.text = util::fill("你的实际:{} 手 · 加注 {} · 跟注 {} · 弃牌 {} · 累计 -{}bb{}", whole_member(*h, "n"),
                         whole_member(*h, "raise"), whole_member(*h, "call"), whole_member(*h, "fold"),
                         util::format_fixed(ev, 1), line.leaking ? "(这格在漏钱)" : "");
  return line;
}

bool is_deviation(const std::optional<Json>& stats, std::string_view spot, std::string_view hand, bool defence,
                  double chart_value) {
  const Json* h = hand_stats(stats, spot, hand);
  if (!h) return false;
  // hand_stats lets through only entries with n of 3 or more, so the division below never meets
  // zero.
  const double n = static_cast<double>(whole_member(*h, "n"));
  double p = number_member(*h, "raise");
  if (defence) p += number_member(*h, "call");
  // With n 10, raise 3 and call 4, a defence spot plays 0.7; against a chart value of 0.4 that is
  // 0.3 off and counts. An open spot with the same counts uses raise alone, 0.3, and does not.
  return std::fabs(p / n - chart_value) > 0.25;
}

std::string builtin_cell_label(std::string_view hand, ChartTier tier, float shown) {
  // Only the full tier has the number line. It rounds, so 0.706 shows 71 where truncated_percent
  // would give 70.
  if (tier != ChartTier::Full) return std::string(hand);
  return util::fill("{}\n{}", hand, util::saturate_cast<int64_t>(std::round(shown * 100.0)));
}

std::string builtin_hover_text(std::string_view hand, bool defence, std::pair<float, float> bars) {
  const auto [first, second] = bars;
  if (!defence) {
    if (first > 0.0f) return util::fill("{}\n开池 {}%", hand, pct0(first * 100.0));
    return util::fill("{}\n不进开池范围(弃牌)", hand);
  }
  if (first > 0.0f && second > 0.0f)
    return util::fill("{}\n3bet {}% · 跟注 {}%", hand, pct0(first * 100.0), pct0(second * 100.0));
  if (first > 0.0f) return util::fill("{}\n3bet {}%", hand, pct0(first * 100.0));
  if (second > 0.0f) return util::fill("{}\n跟注 {}%", hand, pct0(second * 100.0));
  return util::fill("{}\n不在防守范围(弃牌)", hand);
}

MatrixCell matrix_cell(const MatrixSpot& spot, std::string_view hand, ChartTier tier) {
  MatrixCell c;
  const HandShares s = hand_shares(spot, hand);
  if (!s.in_range) return c;
  c.in_range = true;
  c.a = s.allin;
  c.e = std::min(s.raise, 1.0f);
  c.g = std::min(s.call, 1.0f);
  // Simple shows one full bar or none, raise tested first; the other tiers show the larger share
  // at its own height, a tie going to raise. Raise 0.5 and call 0.5 is a fold cell in Simple and
  // an open cell of 0.5 otherwise.
  if (tier == ChartTier::Simple) {
    if (c.e >= 0.6f) {
      c.action = ChartAction::Open;
      c.f = 1.0f;
    } else if (c.g >= 0.7f) {
      c.action = ChartAction::Call;
      c.f = 1.0f;
    }
  } else if (c.e > 0.0f && c.g <= c.e) {
    c.action = ChartAction::Open;
    c.f = c.e;
  } else if (c.g > 0.0f) {
    c.action = ChartAction::Call;
    c.f = c.g;
  }
  return c;
}

std::string matrix_cell_label(std::string_view hand, ChartTier tier, const MatrixCell& cell) {
  if (tier == ChartTier::Full && cell.in_range && cell.action != ChartAction::Fold)
    return util::fill("{}\n{}", hand, util::saturate_cast<int64_t>(std::round(cell.f * 100.0)));
  return std::string(hand);
}

std::string matrix_hover_text(std::string_view hand, const MatrixCell& c) {
  if (!c.in_range) return util::fill("{}\n不在到达范围(本口径下已弃)", hand);
  // The raise share already contains the all-in part, so the all-in figure is shown inside it and
  // not added. At one percent or less it is left out.
  if (c.a > 0.01f)
    return util::fill("{}\n加注 {}%(含全下 {}%) · 跟注 {}%", hand, pct0(c.e * 100.0), pct0(c.a * 100.0),
                      pct0(c.g * 100.0));
  if (c.e > 0.0f && c.g > 0.0f) return util::fill("{}\n加注 {}% · 跟注 {}%", hand, pct0(c.e * 100.0), pct0(c.g * 100.0));
  if (c.e > 0.0f) return util::fill("{}\n加注 {}%", hand, pct0(c.e * 100.0));
  if (c.g > 0.0f) return util::fill("{}\n跟注 {}%", hand, pct0(c.g * 100.0));
  return util::fill("{}\n弃牌", hand);
}

std::string matrix_rate_text(const MatrixSpot& spot) {
  if (spot.open_pct) return util::fill("开池率 {}%", util::format_fixed(*spot.open_pct, 1));
  if (spot.continue_pct) return util::fill("继续率 {}%", util::format_fixed(*spot.continue_pct, 1));
  return {};
}

std::string matrix_mix_text(const MatrixSpot& spot, std::string_view hand) {
  const HandShares s = hand_shares(spot, hand);
  if (!s.in_range) return "不在到达范围(弃牌)";
  const double r = s.raise, c = s.call;
  // Fold is what raise and call leave, held at zero when they sum past 1: 0.7 and 0.2 leave 10%.
  return util::fill("加注 {}% · 跟注 {}% · 弃牌 {}%", pct0(r * 100.0), pct0(c * 100.0),
                    pct0(std::max(0.0, 1.0 - r - c) * 100.0));
}

float single_bar_height(float h, float fraction) {
  // Written as a negated test so that NaN also gives no bar.
  if (!(fraction > 0.0f)) return 0.0f;
  // A frequency above zero stays visible: at height 40, 0.01 rounds to 0 pixels and is lifted to
  // 2.
  return std::max(std::round(h * std::min(fraction, 1.0f)), 2.0f);
}

StackedBars stacked_bars(float h, float raise, float call) {
  StackedBars b;
  b.raise = std::round(std::min(raise, 1.0f) * h);
  b.call = std::round(std::min(call, 1.0f) * h);
  // Here a thin bar is dropped, not lifted: at height 40, 0.04 rounds to 2 pixels and is drawn,
  // 0.03 rounds to 1 and is not.
  b.draw_raise = b.raise >= 2.0f;
  b.draw_call = b.call >= 2.0f;
  return b;
}

std::optional<HandAdvice> hand_advice(const Asset& asset, const ChartPageState& page,
                                      const std::vector<std::string>& matchups, const std::optional<Json>& stats) {
  if (!page.selected_hand) return std::nullopt;
  const std::string& h = *page.selected_hand;
  const std::string spot = format_spot_name(page, matchups);
  HandAdvice a;
  a.hand = h;
  std::string stat;
  // Mode 1 is defence, where spot is looked up as a matchup; otherwise it is looked up as a
  // position. A spot the data set lacks gives 0, which words the hand as a fold.
  if (page.mode == 1) {
    auto it = asset.defense.find(spot);
    const float m = it == asset.defense.end() ? 0.0f : freq_of(it->second.threebet, h);
    const float t = it == asset.defense.end() ? 0.0f : freq_of(it->second.call, h);
    stat = defense_stat_line(m, t);
    a.sentence = defense_advice_sentence(m, t);
    if (auto n = asset.rationales.defense_notes.find(spot); n != asset.rationales.defense_notes.end()) a.note = n->second;
    a.summary = asset.rationales.takeaway.defense;
    a.heading = util::fill("{} · {}", matchup_display(spot), stat);
  } else {
    auto it = asset.rfi.find(spot);
    const float f = it == asset.rfi.end() ? 0.0f : freq_of(it->second, h);
    stat = rfi_stat_line(f);
    a.sentence = rfi_advice_sentence(h, spot, f);
    if (auto n = asset.rationales.spot_notes.find(spot); n != asset.rationales.spot_notes.end()) a.note = n->second;
    a.summary = asset.rationales.takeaway.rfi;
    a.heading = util::fill("{} · {}", spot, stat);
  }
  std::string group = "junk";
  if (auto g = asset.rationales.hand_class.find(h); g != asset.rationales.hand_class.end()) group = g->second;
  if (auto info = asset.rationales.classes.find(group); info != asset.rationales.classes.end())
    a.reason = util::fill("手牌类别:{}。{}", info->second.label, info->second.why);
  a.own = own_line(stats, spot, h);
  return a;
}

std::optional<ChartTier> tier_for_level(const std::optional<std::string>& level) {
  // An empty optional equals neither text, so an absent level and an unknown one both end in none.
  if (level == "new") return ChartTier::Simple;
  if (level == "reg") return ChartTier::Standard;
  return std::nullopt;
}

// The length stands here and in the header's declaration, and both must change with a new term; a
// length larger than the list would leave null pointers at the end.
const std::array<GlossaryEntry, 23> kGlossary = {{
    {"3bet", "第二次加注(翻前):有人加注后你再反加。代表强牌或施压。"},
    {"开池", "全桌第一个主动加注入池(RFI)。没有人加注过,你先动手。"},
    {"加注", "把注额抬高的进攻动作。翻前用「加注」通常指开池或 3bet。"},
    {"跟注", "匹配对方的下注额但不加。花最少的钱看下一张牌。"},
    {"弃牌", "放弃本手,已投入的筹码不再追回。省钱也是一种赢。"},
    {"阻断牌", "你手里拿着的牌让对手拿到某些强牌的概率下降。"},
    {"统治", "对方牌几乎总是压你一头(如 AK vs AQ):赢时赢小,输时输大。"},
    {"位置权益", "每条街都后行动的信息优势。位置越靠后,同样两张牌越值得打。"},
    {"暗三", "口袋对子与公共牌凑成三条——隐蔽且极强,俗称 set。"},
    {"同花连张", "花色相同且点数相邻的牌(如 76s),能成同花/顺子。"},
    {"踢脚", "顶对时手里的大单张,决定同点数对局的胜负。"},
    {"顶对", "一张底牌与公共牌最高张成对。"},
    {"诈唬", "用弱牌下注/加注,逼更强的牌弃掉。3bet 诈唬常配阻断牌。"},
    {"极化", "下注范围只放很强和很弱的牌,中等牌不上不下。"},
    {"底池", "本手到目前为止全部筹码的总和,决定赔率。"},
    {"EV", "期望值:长期平均每手赢/亏的 bb 数。EV 损失=相对最优打法的代价。"},
    {"bb", "大盲注(Big Blind)单位。筹码与损益都折成 bb,跨桌可比。"},
    {"入池率", "VPIP:翻前主动投钱入池的手数占比,衡量松紧的第一指标。"},
    {"GTO", "博弈论最优策略:不可被剥削的平衡打法。范围表是它的可背诵近似。"},
    {"坚果", "当前牌面上不可能被超越的最强牌。"},
    {"小盲", "按钮位左手第一个,翻前强制下半注,翻后永远先行动——位置最差。"},
    {"大盲", "小盲旁,翻前强制下一整注,面对开池有折扣所以防守最宽。"},
    {"按钮位", "庄家位(BTN),每条街最后行动,全桌最好的位置。"},
}};

}  // namespace app::charts
