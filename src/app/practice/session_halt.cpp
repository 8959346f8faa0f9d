#include "app/practice/session_halt.h"

#include <algorithm>
#include <utility>

#include "app/app_state.h"
#include "app/practice/session_control.h"
#include "util/text.h"

namespace app::practice {

void halt_session(AppState& app, SessionHalt halt) {
  // A refused resume ends its session too: that end adds nothing.
  if (app.halt) return;
  // The connection is kept no longer; the handle stays, so the table and
  // its entry remain until the player takes a way on.
  if (app.session) app.session->commands.send(SessionCommand::disconnect());
  if (!app.drill) {
    // No turn can be answered now: no action bar, no turn marker.
    app.table.legal.reset();
    app.table.to_act = -1;
    app.turn_started.reset();
  }
  app.halt = std::move(halt);
}

std::string halt_headline(const SessionHalt& halt, bool drill) {
  switch (halt.kind) {
    case HaltKind::StartRefused: return util::fill(drill ? "排题失败:{}" : "开局失败:{}", halt.reason);
    case HaltKind::ResumeRefused: return util::fill(drill ? "本题无法恢复:{}" : "对局无法恢复:{}", halt.reason);
    case HaltKind::GaveUp: break;
  }
  return util::fill("连接中断,重连未成功({})", halt.reason);
}

std::string_view halt_short_text(const SessionHalt& halt, bool drill) {
  switch (halt.kind) {
    case HaltKind::StartRefused: return drill ? "排题失败" : "开局失败";
    case HaltKind::ResumeRefused: return drill ? "练习已中断" : "对局已中断";
    case HaltKind::GaveUp: break;
  }
  return "连接已中断";
}

std::string_view halt_connection_text(const SessionHalt& halt, bool drill) {
  switch (halt.kind) {
    case HaltKind::StartRefused: return drill ? "服务端拒绝出题" : "服务端拒绝开局";
    case HaltKind::ResumeRefused: return "服务端拒绝恢复";
    case HaltKind::GaveUp: break;
  }
  return "连接已断开";
}

bool drill_question_halted(const AppState& app) { return app.halt && app.drill && !app.drill->graded; }

bool halt_shown(const AppState& app) { return app.halt && (!app.drill || drill_question_halted(app)); }

bool connection_live(const AppState& app) {
  return app.session && !app.halt &&
         (app.conn_state == proto::ConnState::Connected || app.conn_state == proto::ConnState::Resumed);
}

bool drill_awaits_connection(const AppState& app) {
  // A question is asked only over a live connection: one that has come is
  // waiting for its connection, not for the service's dealing.
  return app.session && app.drill && app.drill->asked_at && !app.drill->graded && !connection_live(app);
}

bool table_awaits_connection(const AppState& app) {
  return app.session && !app.drill && !app.halt && !app.table.match_id.empty() && !connection_live(app);
}

std::optional<std::string_view> drill_felt_note(const AppState& app) {
  if (!app.drill || app.drill->scene) return std::nullopt;
  if (drill_question_halted(app)) return halt_short_text(*app.halt, true);
  if (drill_awaits_connection(app)) return kReconnectingText;
  // A start waiting for a login has asked nothing yet; the question card says why.
  if (pending_start_line(app)) return std::nullopt;
  if (!app.drill->legal && !app.drill->graded) return "服务端排题中…";
  return std::nullopt;
}

std::vector<HaltWay> halt_ways(const AppState& app) {
  std::vector<HaltWay> ways;
  if (!app.halt) return ways;
  const bool dealt = !app.drill && app.table.hand_no != 0;
  // Without a named match only a start can be made again, which would drop
  // the hands of a match: offered only while none was dealt.
  if (app.halt->kind == HaltKind::GaveUp && (app.halt->resume || !dealt)) ways.push_back(HaltWay::Reconnect);
  if (dealt) ways.push_back(HaltWay::Summary);
  ways.push_back(HaltWay::Home);
  return ways;
}

std::string_view halt_way_text(HaltWay way) {
  switch (way) {
    case HaltWay::Reconnect: return "重新连接";
    case HaltWay::Summary: return "查看会话小结";
    case HaltWay::Home: break;
  }
  return "回到训练中心";
}

void take_halt_way(AppState& app, HaltWay way) {
  const std::vector<HaltWay> ways = halt_ways(app);
  if (std::find(ways.begin(), ways.end(), way) == ways.end()) return;
  switch (way) {
    case HaltWay::Reconnect: reconnect_after_halt(app); break;
    case HaltWay::Summary: finish_session(app); break;
    case HaltWay::Home: home_after_halt(app); break;
  }
}

}  // namespace app::practice
