/*
 * Turns the weekly report record into the lines and tiles of its card and into one block of text
 * for sharing. Fields of the record may be absent: the tiles write a dash for them, while the
 * share text leaves their part out. Card and share text use the same leak labels and signed
 * figures, so the two agree.
 */
#include "app/insights/weekly.h"

#include "app/insights/insights.h"
#include "game/texts.h"
#include "util/text.h"

namespace app::insights {

namespace {

// The separator goes before each item but the first, so an empty list gives an empty string and a
// single item stands alone.
std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::string leak_label(const std::optional<std::string>& key) { return game::leak_key_label(key.value_or("")); }

}  // namespace

std::vector<std::string> label_weekly_leaks(const std::vector<api::LeakResolved>& resolved) {
  std::vector<std::string> out;
  out.reserve(resolved.size());
  for (const api::LeakResolved& r : resolved) out.push_back(leak_label(r.key));
  return out;
}

// Both dates are needed; with only one, the general wording is used rather than half a range.
std::string weekly_date_line(const api::WeeklyJson& w) {
  if (w.start && w.end) return util::fill("{} ~ {}", *w.start, *w.end);
  return "本周";
}

WeeklyTiles weekly_tiles(const api::WeeklyJson& w) {
  WeeklyTiles t;
  // Absent and zero differ: no hand count gives the dash, a count of 0 gives "0". A rating change
  // of 0 likewise reads "+0".
  t.hands = w.hands ? std::to_string(*w.hands) : "—";
  t.bb100 = w.bb100 ? signed_text(*w.bb100, 1) : "—";
  t.rating_delta = w.rating_delta ? signed_text(*w.rating_delta, 0) : "—";
  return t;
}

ImprovedLine improved_line(const api::LeakImproved& leak) {
  const double before = leak.before.value_or(0.0), after = leak.after.value_or(0.0);
  // Strictly greater, so -12 to -5 earns the tick, while an unchanged pair, or one with both
  // values absent and read as 0, gets the keep-watching note.
  const bool better = after > before;
  return ImprovedLine{util::fill("· {}:{}bb → {}bb {}", leak_label(leak.key), util::format_shortest(before),
                                 util::format_shortest(after), better ? "√" : "(继续观察)"),
                      better};
}

std::string resolved_line(const api::WeeklyJson& w) { return join(label_weekly_leaks(w.leaks_resolved), " · "); }

// Looks at the hand count, improved leaks and next plans only; a report with nothing but a result
// or a rating change still counts as empty.
bool weekly_has_no_data(const api::WeeklyJson& w) { return !w.hands && w.leaks_improved.empty() && w.next.empty(); }

std::string format_weekly_share_text(const api::WeeklyJson& w) {
  std::string out = "【澜石德扑AI · 我的本周进步报告】\n";
  if (w.start && w.end) out += util::fill("{} ~ {}\n", *w.start, *w.end);
  // The three figures share one line, ended below whether or not any were written. With 120 hands,
  // 3.5 and -4 it reads "· 练习 120 手 · 结果 +3.5bb/百手(仅参考) · 段位 -4 分".
  if (w.hands) out += util::fill("· 练习 {} 手", *w.hands);
  if (w.bb100) out += util::fill(" · 结果 {}bb/百手(仅参考)", signed_text(*w.bb100, 1));
  if (w.rating_delta) out += util::fill(" · 段位 {} 分", signed_text(*w.rating_delta, 0));
  out += "\n";
  if (!w.leaks_improved.empty()) {
    out += "· 改善中的弱点:";
    for (const api::LeakImproved& l : w.leaks_improved) {
      out += util::fill("{}({}→{}bb) ", leak_label(l.key), util::format_shortest(l.before.value_or(0.0)),
                        util::format_shortest(l.after.value_or(0.0)));
    }
    out += "\n";
  }
  if (!w.leaks_resolved.empty()) out += util::fill("· 已消灭:{}\n", join(label_weekly_leaks(w.leaks_resolved), "、"));
  if (!w.next.empty()) out += util::fill("· 下周计划:{}\n", join(w.next, ";"));
  out += "(评分只看决策质量,与输赢无关 · 澜石德扑AI)";
  return out;
}

}  // namespace app::insights
