#include "game/summary.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

#include "game/texts.h"
#include "util/text.h"

namespace game {

namespace {

struct Reference {
  std::string_view pos;
  uint32_t low, high;
};
// Also fixes which positions get a row, and their order.
constexpr Reference kReference[] = {
    {"UTG", 14, 20}, {"MP", 18, 24}, {"MP1", 16, 22}, {"MP2", 18, 24}, {"MP3", 20, 26},
    {"HJ", 22, 28},  {"CO", 24, 30}, {"BTN", 38, 46}, {"SB", 30, 40},  {"BB", 45, 60},
};

constexpr std::string_view kPfrWords[] = {"加注", "下注", "全下", "加註", "Raise", "Bet", "All-in"};
constexpr std::string_view kCallWords[] = {"跟注", "Call"};

bool contains_any(std::string_view text, std::span<const std::string_view> words) {
  for (auto w : words)
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}

// A bet or raise by the kind of the service's act, so that an all-in call
// ("全下 {}") is not one; a line without a kind (a hand saved before kinds
// were kept) is read by its words, as it was then.
bool counts_as_raise(const ActEntry& a) {
  if (a.kind == ActKind::None) return contains_any(a.text, kPfrWords);
  return a.kind == ActKind::Bet || a.kind == ActKind::Raise;
}

// Result per 100 of `count` hands, to one decimal, rounded once
// from the hands' exact results in chips (big blind 20). When some hand has a
// result in big blinds only (saved before chips were kept), the results in
// big blinds, already rounded per hand, are summed as they were then. No
// result: -0.0.
double session_bb100(const std::vector<HandRec>& hands, uint32_t count) {
  if (count == 0) return -0.0;
  const double n = static_cast<double>(count);
  const bool exact =
      std::all_of(hands.begin(), hands.end(), [](const HandRec& h) { return h.result_chips || !h.result_bb; });
  if (exact) {
    double chips = -0.0;  // a sum of nothing stays -0.0; whole chips add exactly
    for (const HandRec& h : hands)
      if (h.result_chips) chips += static_cast<double>(*h.result_chips);
    // chips / 20 per big blind / n hands * 100 hands * 10 tenths.
    return std::round(chips * 50.0 / n) / 10.0;
  }
  double result_sum = -0.0;
  for (const HandRec& h : hands)
    if (h.result_bb) result_sum += *h.result_bb;
  return std::round(result_sum / n * 100.0 * 10.0) / 10.0;
}

uint32_t percent(uint32_t count, uint32_t n) {
  return util::saturate_cast<uint32_t>(std::round(static_cast<double>(count) / static_cast<double>(n) * 100.0));
}

}  // namespace

double round1(double x) { return std::round(x * 10.0) / 10.0; }

std::optional<std::pair<uint32_t, uint32_t>> reference_vpip_range(std::string_view pos) {
  for (const auto& r : kReference)
    if (r.pos == pos) return std::pair{r.low, r.high};
  return std::nullopt;
}

std::optional<std::pair<std::string, double>> make_street_ev_entry(const StreetSums& sums, unsigned street) {
  if (street >= sums.size() || !sums[street]) return std::nullopt;
  return std::pair{std::string(street_index_label(street)), round1(*sums[street])};
}

std::optional<RangeRow> make_range_row(const PositionCounters& counters, std::string_view pos) {
  for (const auto& c : counters)
    if (c.pos == pos && c.n > 0) return RangeRow{c.pos, c.n, percent(c.vpip, c.n), percent(c.pfr, c.n)};
  return std::nullopt;
}

SessionSummary build_session_summary(const TableModel& t) {
  SessionSummary s;
  const uint32_t records = util::saturate_cast<uint32_t>(static_cast<double>(t.hands.size()));
  // A hand begun counts; no hand is 0, never "1 手".
  s.hands = std::max(t.hand_no, records);

  s.bb100 = session_bb100(t.hands, s.hands);

  double ev_sum = -0.0;
  StreetSums street_sums;
  for (const DecisionRec& d : t.decisions) {
    if (d.verdict == U'g') ++s.cnt_g;
    if (d.verdict == U'y') ++s.cnt_y;
    if (d.verdict == U'r') ++s.cnt_r;
    if (is_ungraded(d)) continue;  // in no loss figure
    if (d.ev) {
      s.has_ev = true;
      ev_sum += *d.ev;
    }
    if (d.street < street_sums.size()) {
      auto& sum = street_sums[d.street];
      sum = sum.value_or(-0.0) + d.ev.value_or(0.0);
    }
  }
  s.ev_total = round1(ev_sum);

  std::copy_if(t.decisions.begin(), t.decisions.end(), std::back_inserter(s.top),
               [](const DecisionRec& d) { return !is_ungraded(d); });
  std::stable_sort(s.top.begin(), s.top.end(), [](const DecisionRec& a, const DecisionRec& b) {
    return a.ev.value_or(0.0) > b.ev.value_or(0.0);
  });
  if (s.top.size() > 3) s.top.resize(3);
  // A summary is what the match ended with: no record in it still waits for
  // the table (a grade of a hand never shown), as none does once saved.
  for (DecisionRec& d : s.top) d.awaiting_table = false;

  for (unsigned i = 0; i < street_sums.size(); ++i)
    if (auto e = make_street_ev_entry(street_sums, i)) s.street_ev.push_back(*e);

  PositionCounters counters;
  for (const HandRec& h : t.hands) {
    if (!reference_vpip_range(h.pos)) continue;
    auto it = std::find_if(counters.begin(), counters.end(), [&](const PositionCounter& c) { return c.pos == h.pos; });
    if (it == counters.end()) it = counters.insert(counters.end(), PositionCounter{h.pos, 0, 0, 0});
    ++it->n;
    if (h.streets.empty()) continue;
    bool vpip = false, pfr = false;
    for (const ActEntry& a : h.streets.front().acts) {
      if (!a.is_user) continue;
      if (contains_any(a.text, kPfrWords)) vpip = true;
      if (contains_any(a.text, kCallWords)) vpip = true;
      if (counts_as_raise(a)) pfr = true;
    }
    it->vpip += vpip;
    it->pfr += pfr;
  }
  for (const auto& r : kReference)
    if (auto row = make_range_row(counters, r.pos)) s.range.push_back(*row);

  // Street finding: the largest sum, the later street on a tie.
  const std::pair<std::string, double>* worst_street = nullptr;
  for (const auto& e : s.street_ev)
    if (!worst_street || e.second >= worst_street->second) worst_street = &e;
  if (worst_street && std::fabs(worst_street->second) >= 0.5) {
    s.leaks.push_back(LeakFinding{
        worst_street->second >= 3.0 ? U'r' : U'y',
        util::fill("「{}」是本局 EV 损失最集中的街道", worst_street->first),
        util::fill("该街合计损失 {}bb,优先下钻复盘该街手牌,检查下注尺度与跟注边界",
                   util::format_shortest(worst_street->second)),
    });
  }
  for (const RangeRow& r : s.range) {
    if (r.pos != "BTN") continue;
    auto [low, high] = *reference_vpip_range("BTN");
    if (r.n >= 2 && r.vpip + 1 < low)
      s.leaks.push_back(LeakFinding{U'y', "按钮位(BTN)入池偏紧",
                                    util::fill("BTN 入池率 {}%(参考 {}–{}%)——后位是利润主要来源,范围可适当放宽",
                                               r.vpip, low, high)});
    break;
  }
  for (const RangeRow& r : s.range) {
    if (r.pos != "BB") continue;
    auto [low, high] = *reference_vpip_range("BB");
    (void)low;
    if (r.n >= 2 && r.vpip > high + 1)
      s.leaks.push_back(LeakFinding{
          U'y', "大盲防守偏松", util::fill("BB 防御率 {}%(参考 ≤{}%)——出局位置范围过宽会让翻后难以处理", r.vpip, high)});
    break;
  }
  s.exam = false;
  return s;
}

}  // namespace game
