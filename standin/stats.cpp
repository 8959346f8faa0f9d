/*
 * Keeps the rating and the history of one Stats record up to date and turns that record into the
 * JSON reports. Decisions come in through record_decision, which moves the rating and appends to
 * the list; open_session and close_session bracket a stretch of that list and condense it into one
 * rating event. The report functions take Stats as const and recompute their figures from the
 * stored lists on each call, so nothing is cached between them. Most of them share one filter: the
 * decision is graded, its verdict is not 'g', and it names a leak.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "util.h"

namespace standin {

using nlohmann::json;

namespace {

// Halves round away from zero, as std::round does: 1.25 at one decimal becomes 12.5, then 13, then
// 1.3, and -1.25 becomes -1.3.
double round_to(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

constexpr int64_t kDayMs = 86400000;

// Leaks of non-green graded decisions, by key.
std::vector<std::pair<std::string, uint64_t>> leak_counts(const Stats& s) {
  std::map<std::string, uint64_t> counts;
  for (const auto& d : s.decisions)
    if (graded(d) && d.verdict != 'g' && !d.leak.empty()) ++counts[d.leak];
  std::vector<std::pair<std::string, uint64_t>> list(counts.begin(), counts.end());
  // The list arrives in key order from the map, and the stable sort keeps that order among equal
  // counts, so ties come out alphabetically and the same on every call.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return list;
}

// Holds a sum, not a mean; readers divide loss by n or by a sample size of their own.
struct Bucket {
  uint64_t n = 0;
  double loss = 0;
};

// Non-green graded decisions grouped by (street, leak).
std::map<std::pair<int, std::string>, Bucket> street_leaks(const Stats& s) {
  std::map<std::pair<int, std::string>, Bucket> out;
  for (const auto& d : s.decisions) {
    if (!graded(d) || d.verdict == 'g' || d.leak.empty()) continue;
    // The bucket is created only when a decision is about to be added, so every bucket in the
    // result has n of at least 1 and callers may divide by it.
    auto& b = out[{d.street, d.leak}];
    ++b.n;
    b.loss += d.ev_loss_bb;
  }
  return out;
}

// A played hand counts once however many decisions it held, while each drill decision counts by
// itself: 12 hands and 8 drill decisions make 20. Ungraded drill decisions count too.
uint64_t questions(const Stats& s) {
  uint64_t drills = 0;
  for (const auto& d : s.decisions)
    if (d.drill) ++drills;
  return s.hands.size() + drills;
}

}  // namespace

// These keys go into the JSON and form the first half of combined keys such as "flop_over_call".
// Out-of-range streets are clamped, so -1 gives "preflop" and 7 gives "river".
const char* street_key(int street) {
  static const char* keys[] = {"preflop", "flop", "turn", "river"};
  return keys[std::clamp(street, 0, 3)];
}

const char* street_label(int street) {
  static const char* labels[] = {"翻前", "翻牌", "转牌", "河牌"};
  return labels[std::clamp(street, 0, 3)];
}

// Maps a leak key to its display text; a key not listed here gets the general label at the end, so
// a new kind of leak still shows something.
const char* leak_label(const std::string& key) {
  if (key == "over_call") return "跟注过多";
  if (key == "missed_value") return "错失价值";
  if (key == "passive_line") return "被动跟注";
  if (key == "over_aggression") return "过度进攻";
  if (key == "over_fold") return "弃牌过多";
  return "决策偏离";
}

// Each bound belongs to the higher tier: 1299.99 is still the first tier, 1300 is already the
// second. benchmark_json spells out the same bounds as text, so the two must change together.
std::string tier_of(double rating) {
  if (rating < 1300) return "青铜";
  if (rating < 1450) return "白银";
  if (rating < 1600) return "黄金";
  if (rating < 1750) return "铂金";
  if (rating < 1900) return "钻石";
  return "大师";
}

// The bound is inclusive. Decisions below it are still stored, and still count in the preflop
// charts and the total of decisions, but they move neither the rating nor the leak figures.
bool graded(const DecisionRecord& d) { return d.confidence >= 0.3; }

// Appends every decision, but only a graded one changes rating, rd and effective. The graded test
// must come before the move at the end, which empties d.
void record_decision(Stats& s, DecisionRecord d) {
  if (graded(d)) {
    // Glicko-like: the step shrinks as the deviation does; quality, not results.
    const double k = s.rd / 350.0;
    // With rd 350, k is 1: 'g' gives +3.5, 'y' gives -0.5 and any other verdict -4. With rd at its
    // floor of 50, k is about 0.14 and the steps are about +0.93, -0.5 and -1.43. The 'y' step
    // does not depend on rd.
    double delta = 0;
    if (d.verdict == 'g') delta = 3.0 * k + 0.5;
    else if (d.verdict == 'y') delta = -0.5;
    else delta = -(3.0 * k + 1.0);
    s.rating = round_to(s.rating + delta, 2);
    // Runs after the rating step, so this decision was weighed with the old rd. 350 becomes 336,
    // then 322.56; the floor of 50 keeps later decisions able to move the rating.
    s.rd = std::max(50.0, round_to(s.rd * 0.96, 2));
    ++s.effective;
  }
  s.decisions.push_back(std::move(d));
}

// The stored size is the index the next decision will get, so the mark has to be taken before the
// session's first decision is recorded.
SessionMark open_session(const Stats& s) { return {s.rating, s.decisions.size()}; }

// Counts what was appended since the mark, which relies on decisions only growing at the end. The
// event spans the rating at the mark to the rating now.
void close_session(Stats& s, const SessionMark& m, const std::string& period, int64_t now_ms) {
  uint64_t n = 0, g = 0, y = 0, r = 0;
  for (size_t i = m.first_decision; i < s.decisions.size(); ++i) {
    const auto& d = s.decisions[i];
    if (!graded(d)) continue;
    ++n;
    if (d.verdict == 'g') ++g;
    else if (d.verdict == 'y') ++y;
    else ++r;
  }
  // Without a graded decision the session did not move the rating, so no event is written.
  if (n == 0) return;
  RatingEventRec e;
  e.ts = now_ms / 1000;
  e.period = period;
  e.before = m.rating;
  e.after = s.rating;
  e.effective = n;
  e.summary = "本节 " + std::to_string(n) + " 个有效决策:A " + std::to_string(g) + " / B " +
              std::to_string(y) + " / C " + std::to_string(r);
  s.events.push_back(std::move(e));
}

json overview_json(const Stats& s, int64_t now_ms) {
  uint64_t total = 0, green = 0, yellow = 0, red = 0;
  double loss = 0;
  for (const auto& d : s.decisions) {
    if (!graded(d)) continue;
    ++total;
    loss += d.ev_loss_bb;
    if (d.verdict == 'g') ++green;
    else if (d.verdict == 'y') ++yellow;
    else ++red;
  }
  const std::string today = utc_date(now_ms / 1000);
  // Compares UTC dates, so the count restarts at midnight UTC rather than at the player's local
  // midnight.
  auto count_today = [&](const std::vector<int64_t>& starts) {
    uint64_t n = 0;
    for (int64_t t : starts)
      if (utc_date(t / 1000) == today) ++n;
    return n;
  };
  // The average loss is per 100 questions, not per decision: 3 bb lost over 40 questions gives
  // 7.5. The loss of green decisions is part of the sum.
  const uint64_t q = questions(s);
  json top = json::array();
  for (const auto& [key, count] : leak_counts(s)) {
    if (top.size() == 5) break;
    top.push_back(json::array({key, count}));
  }
  return {{"total", total},
          {"green", green},
          {"yellow", yellow},
          {"red", red},
          {"avg_ev_loss_bb", q ? round_to(loss / static_cast<double>(q) * 100.0, 1) : 0.0},
          {"matches_today", count_today(s.match_starts)},
          {"drills_today", count_today(s.drill_starts)},
          {"hands", s.hands.size()},
          {"top_leaks", top}};
}

// Always yields four cells, one per street, with zeros where there are no samples. Green decisions
// count here, and a cell stays greyed out up to 29 samples.
json heatmap_json(const Stats& s) {
  json cells = json::array();
  for (int street = 0; street < 4; ++street) {
    uint64_t n = 0;
    double loss = 0;
    for (const auto& d : s.decisions)
      if (graded(d) && d.street == street) {
        ++n;
        loss += d.ev_loss_bb;
      }
    cells.push_back({{"street", street_key(street)},
                     {"samples", n},
                     {"avg_ev_loss_bb", n ? round_to(loss / static_cast<double>(n), 2) : 0.0},
                     {"greyed_out", n < 30}});
  }
  return {{"cells", cells}};
}

json rating_json(const Stats& s) {
  const uint64_t need = 20;
  // The remainder is computed only below the threshold, because the subtraction is unsigned and
  // would wrap above it. 12 effective decisions leave 8; from 20 on it is 0 and the status is
  // "active".
  return {{"rating", s.rating},
          {"rd", s.rd},
          {"effective", s.effective},
          {"status",
           {{"kind", s.effective < need ? "calibrating" : "active"},
            {"remaining", s.effective < need ? need - s.effective : 0},
            {"dan", tier_of(s.rating)}}}};
}

// Ranks by total loss but reports the loss per 100 decisions of the bucket, so a frequent small
// leak can stand above a rare costly one. 4.5 bb over 3 decisions shows as 150.0.
json diagnosis_json(const Stats& s) {
  auto buckets = street_leaks(s);
  std::vector<std::pair<std::pair<int, std::string>, Bucket>> list(buckets.begin(), buckets.end());
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.second.loss > b.second.loss; });
  json top = json::array();
  for (const auto& [key, b] : list) {
    if (top.size() == 3) break;
    top.push_back({{"key", std::string(street_key(key.first)) + "_" + key.second},
                   {"n", b.n},
                   {"street", street_key(key.first)},
                   {"label", leak_label(key.second)},
                   {"ev_loss_bb100", round_to(b.loss / static_cast<double>(b.n) * 100.0, 1)}});
  }
  return {{"top3", top}, {"decisions", s.decisions.size()}};
}

json preflop_stats_json(const Stats& s) {
  struct Cell {
    uint64_t n = 0, raise = 0, call = 0, fold = 0;
    double loss = 0;
  };
  std::map<std::string, std::map<std::string, Cell>> charts;
  for (const auto& d : s.decisions) {
    // The graded test is not applied here: the charts show what was played, whatever the
    // confidence. Drills are left out.
    if (d.street != 0 || d.hand_class.empty() || d.pos.empty() || d.drill) continue;
    Cell& c = charts[d.pos][d.hand_class];
    ++c.n;
    if (d.act == "fold") ++c.fold;
    else if (d.act == "bet" || d.act == "raise") ++c.raise;
    else ++c.call;
    // Any act other than fold, bet or raise has been counted as a call, checks included. n is at
    // least 1 for every cell that exists, which the mean below relies on.
    c.loss += d.ev_loss_bb;
  }
  // Starts as an object so that an empty history yields {} instead of null.
  json out = json::object();
  for (const auto& [pos, hands] : charts)
    for (const auto& [cls, c] : hands)
      out[pos][cls] = {{"n", c.n},
                       {"raise", c.raise},
                       {"call", c.call},
                       {"fold", c.fold},
                       {"ev_loss", round_to(c.loss / static_cast<double>(c.n), 2)}};
  return {{"charts", out}};
}

json leak_trend_json(const Stats& s, int days, int64_t now_ms) {
  days = std::clamp(days, 1, 90);
  // The bucket of the most frequent leak: its street, position and kind.
  using Key = std::tuple<int, std::string, std::string>;
  auto key_of = [](const DecisionRecord& d) { return Key{d.street, d.pos, d.leak}; };
  auto in_buckets = [](const DecisionRecord& d) { return graded(d) && d.verdict != 'g' && !d.leak.empty(); };
  std::map<Key, uint64_t> buckets;
  for (const auto& d : s.decisions)
    if (in_buckets(d)) ++buckets[key_of(d)];
  json bucket = nullptr;
  // Points at a key inside the buckets map, so that map must stay alive and unchanged until the
  // series is built. It stays null when no decision qualifies; the series then holds only zeros
  // and "bucket" is null.
  const Key* named = nullptr;
  uint64_t best = 0;
  for (const auto& [k, n] : buckets)
    if (n > best) {
      // Only a strictly larger count replaces the choice, so on a tie the first key in map order
      // wins: lowest street, then position, then leak.
      best = n;
      named = &k;
      bucket = {{"street", street_key(std::get<0>(k))},
                {"position", std::get<1>(k)},
                {"attribution", std::get<2>(k)}};
    }
  // The named bucket's mean loss per day; a day without its decisions has n 0.
  json series = json::array();
  // Integer division drops the time of day and leaves midnight UTC.
  const int64_t today_start = now_ms / kDayMs * kDayMs;
  // Runs from the oldest day to today: with days 7, i goes from 6 to 0. Each window includes its
  // start and excludes its end, so no decision falls into two days.
  for (int i = days - 1; i >= 0; --i) {
    const int64_t from = today_start - static_cast<int64_t>(i) * kDayMs;
    uint64_t n = 0;
    double loss = 0;
    for (const auto& d : s.decisions)
      if (named && in_buckets(d) && key_of(d) == *named && d.unix_ms >= from && d.unix_ms < from + kDayMs) {
        ++n;
        loss += d.ev_loss_bb;
      }
    series.push_back({{"date", utc_date(from / 1000)},
                      {"avg_ev_loss_bb", n ? round_to(loss / static_cast<double>(n), 2) : 0.0},
                      {"n", n}});
  }
  return {{"days", days}, {"series", series}, {"bucket", bucket}};
}

// Picks the most frequent leak, with total loss only breaking ties, unlike diagnosis_json, which
// ranks by loss alone. With no leak at all it falls back to suggesting one match.
json today_json(const Stats& s) {
  auto buckets = street_leaks(s);
  const std::pair<int, std::string>* best = nullptr;
  const Bucket* best_b = nullptr;
  for (const auto& [k, b] : buckets)
    if (!best_b || b.n > best_b->n || (b.n == best_b->n && b.loss > best_b->loss)) {
      best = &k;
      best_b = &b;
    }
  if (!best)
    return {{"fallback", true}, {"focus", nullptr}, {"actions", json::array({{{"kind", "match"}, {"count", 1}}})}};
  // The mean in the text below goes through json's dump to print as 1.5, where std::to_string
  // would give 1.500000.
  const std::string street = street_key(best->first);
  return {{"fallback", false},
          {"focus",
           {{"key", street + "_" + best->second},
            {"label", std::string(street_label(best->first)) + "·" + leak_label(best->second)},
            {"reason", "近 " + std::to_string(s.decisions.size()) + " 个决策中出现 " + std::to_string(best_b->n) +
                           " 次,平均 EV 损失 " +
                           nlohmann::json(round_to(best_b->loss / static_cast<double>(best_b->n), 1)).dump() +
                           "bb"}}},
          {"actions", json::array({{{"kind", "drill"}, {"street", street}, {"count", 2}},
                                   {{"kind", "match"}, {"count", 1}}})}};
}

json rating_history_json(const Stats& s) {
  json events = json::array();
  for (const auto& e : s.events)
    events.push_back({{"ts", e.ts},
                      {"period", e.period},
                      {"before", e.before},
                      {"after", e.after},
                      {"delta", round_to(e.after - e.before, 2)},
                      {"effective_decisions", e.effective},
                      {"summary", e.summary}});
  return {{"current", {{"rating", s.rating}, {"rd", s.rd}, {"tier", tier_of(s.rating)}}}, {"events", events}};
}

json benchmark_json() {
  return json::array({
      {{"tier", "青铜"}, {"approx", "< 1300"}, {"desc", "刚起步:先把翻前范围打扎实"}},
      {{"tier", "白银"}, {"approx", "1300–1449"}, {"desc", "基本功成型,翻后跟注偏多"}},
      {{"tier", "黄金"}, {"approx", "1450–1599"}, {"desc", "大部分决策贴近基线"}},
      {{"tier", "铂金"}, {"approx", "1600–1749"}, {"desc", "翻后线路稳定,少有大额失误"}},
      {{"tier", "钻石"}, {"approx", "1750–1899"}, {"desc", "多街计划清晰,平衡感好"}},
      {{"tier", "大师"}, {"approx", "≥ 1900"}, {"desc", "决策质量长期接近基线"}},
  });
}

json weekly_json(const Stats& s, int64_t now_ms) {
  // Monday 00:00 UTC of this week (1970-01-01 was a Thursday).
  const int64_t day = now_ms / kDayMs;
  // Day 0 was a Thursday, three days after a Monday, hence the 3. Day 4, a Monday, gives (4 + 3) %
  // 7 = 0 and stays; day 10, a Sunday, gives 6 and goes back to day 4.
  const int64_t monday = day - ((day + 3) % 7);
  const int64_t from = monday * kDayMs, to = from + 7 * kDayMs;
  uint64_t hands = 0;
  int64_t net = 0;
  for (const auto& h : s.hands)
    if (h.unix_ms >= from && h.unix_ms < to) {
      ++hands;
      net += h.net_chips;
    }
  // Event times are in seconds, while hands and decisions carry milliseconds, so they are scaled
  // before the comparison.
  double rating_delta = 0;
  for (const auto& e : s.events)
    if (e.ts * 1000 >= from && e.ts * 1000 < to) rating_delta += e.after - e.before;
  // Leaks compared between the older and the newer half of the graded decisions.
  std::vector<const DecisionRecord*> g;
  for (const auto& d : s.decisions)
    if (graded(d)) g.push_back(&d);
  // With an odd count the newer half is the larger: 5 graded decisions split into 2 and 3. The
  // split covers the whole history, not just this week, and takes the list order as time order.
  const size_t half = g.size() / 2;
  std::map<std::string, std::pair<Bucket, Bucket>> halves;
  std::map<std::string, int64_t> last_seen;
  for (size_t i = 0; i < g.size(); ++i) {
    const auto& d = *g[i];
    if (d.verdict == 'g' || d.leak.empty()) continue;
    const std::string key = std::string(street_key(d.street)) + "_" + d.leak;
    Bucket& b = i < half ? halves[key].first : halves[key].second;
    ++b.n;
    b.loss += d.ev_loss_bb;
    // Later decisions overwrite earlier ones, leaving the time of the last occurrence, which is
    // reported as the moment a leak was resolved.
    last_seen[key] = d.unix_ms;
  }
  // Keeps the divisor above zero when there are fewer than two graded decisions.
  const size_t per_half = std::max<size_t>(half, 1);
  json improved = json::array(), resolved = json::array();
  for (const auto& [key, hb] : halves) {
    // Divides by all graded decisions of the half, not by the leak's own count, so a leak that
    // turns rarer improves even if each case costs the same. 2 bb lost in a half of 5 gives 40,
    // output negated as -40.
    const double before = hb.first.loss / static_cast<double>(per_half) * 100.0;
    const double after = hb.second.loss / static_cast<double>(std::max<size_t>(g.size() - half, 1)) * 100.0;
    // A leak seen only in the newer half enters neither list, nor does one whose loss rate held or
    // grew.
    if (hb.first.n > 0 && hb.second.n == 0)
      resolved.push_back({{"key", key}, {"resolved_at", last_seen[key] / 1000}});
    else if (hb.first.n > 0 && after < before)
      improved.push_back({{"key", key}, {"before", round_to(-before, 1)}, {"after", round_to(-after, 1)}});
  }
  json next = json::array();
  const auto leaks = leak_counts(s);
  if (!leaks.empty()) next.push_back(std::string("专项练习:") + leak_label(leaks.front().first));
  next.push_back("每天完成 1 节 20 手对局");
  // The window's end is exclusive, so the date shown as "end" is one day earlier, the Sunday.
  json out = {{"start", utc_date(from / 1000)},
              {"end", utc_date((to - kDayMs) / 1000)},
              {"hands", hands},
              {"rating_delta", round_to(rating_delta, 2)},
              {"leaks_improved", improved},
              {"leaks_resolved", resolved},
              {"next", next}};
  // Net chips are divided by 20, then scaled to 100 hands: 300 chips over 50 hands gives 15 / 50 *
  // 100 = 30.0. A week without hands gives 0.0 instead of a division by zero.
  out["bb100"] = hands ? round_to(static_cast<double>(net) / 20.0 / static_cast<double>(hands) * 100.0, 1) : 0.0;
  return out;
}

json leak_map_json(const Stats& s) {
  std::map<std::tuple<int, std::string, std::string>, Bucket> cells;
  for (const auto& d : s.decisions) {
    if (!graded(d) || d.verdict == 'g' || d.leak.empty()) continue;
    // The display text itself is part of the grouping key, so decisions without a position share
    // one group per street, leak and facing state.
    const std::string scenario = (d.pos.empty() ? std::string("未知位置") : d.pos) + (d.facing ? " 面对下注" : " 无人下注");
    auto& b = cells[{d.street, scenario, d.leak}];
    ++b.n;
    b.loss += d.ev_loss_bb;
  }
  json list = json::array();
  for (const auto& [k, b] : cells)
    list.push_back({{"street", street_key(std::get<0>(k))},
                    {"scenario", std::get<1>(k)},
                    {"attribution", std::get<2>(k)},
                    {"n", b.n},
                    {"ev_loss_bb100", round_to(b.loss / static_cast<double>(b.n) * 100.0, 1)}});
  return {{"cells", list}};
}

}  // namespace standin
