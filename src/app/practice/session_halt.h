#pragma once
// A session that cannot go on over its connection: the service refused its
// start or the resume of its match, or the session gave up reconnecting.
// What the table, the drill and the navigation say then, and which ways on
// they offer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/messages.h"

namespace app {
struct AppState;
}

namespace app::practice {

enum class HaltKind : uint8_t { StartRefused, ResumeRefused, GaveUp };

struct SessionHalt {
  HaltKind kind = HaltKind::GaveUp;
  std::string reason;                        // the service's error message or the connection's failure
  std::optional<proto::ResumePoint> resume;  // where "重新连接" takes the match up again
};

// Marks the running session as over for its connection (the first halt
// stands) and lets its thread go; the table offers no turn from then on.
void halt_session(AppState& app, SessionHalt halt);

// The status line of the table and the drill's question card in place of
// their waiting texts: "开局失败:{}", "对局无法恢复:{}", "连接中断,重连未成功({})"
// and for a drill "排题失败:{}", "本题无法恢复:{}".
std::string halt_headline(const SessionHalt& halt, bool drill);
// Its short form, for the navigation entry and the drill's felt.
std::string_view halt_short_text(const SessionHalt& halt, bool drill);
// The connection line under the navigation.
std::string_view halt_connection_text(const SessionHalt& halt, bool drill);
// A running drill's question that will get no answer through: a graded
// question is over whatever became of its connection.
bool drill_question_halted(const AppState& app);
// The halt is what the session's screens say: a match's, or a drill's whose
// question is not graded.
bool halt_shown(const AppState& app);

// The session's connection carries answers: reported up ("对局连接正常": the
// first connection, or a resume the service has answered) and not halted.
bool connection_live(const AppState& app);
// A drill question that came over a connection that is not live now (down,
// being made again, or given up): it takes no answer until the service offers
// the turn again after its replay.
bool drill_awaits_connection(const AppState& app);
// A match the service started whose connection is down or being made again
// (not given up): the table says so for the whole outage, not only while
// the session waits between attempts.
bool table_awaits_connection(const AppState& app);
// What the table and the drill say while their connection is made again.
inline constexpr std::string_view kReconnectingText = "连接断开,正在重连恢复会话…";
// What the drill's felt writes while it has no scene: the halt's short
// text, the reconnecting text while its question awaits the connection,
// "服务端排题中…" while the question is still coming, else nothing (also
// while a start waits for a login: the question card says so).
std::optional<std::string_view> drill_felt_note(const AppState& app);

// The ways on, in the order shown (the first is the green button): after a
// session that gave up a new connection ("重新连接": the same resume, or the
// same start when no match was named yet); the session summary once a hand
// was dealt ("查看会话小结", as at "退出对局"); always "回到训练中心".
enum class HaltWay : uint8_t { Reconnect, Summary, Home };
std::vector<HaltWay> halt_ways(const AppState& app);
std::string_view halt_way_text(HaltWay way);
// Takes a way offered; nothing for one that is not.
void take_halt_way(AppState& app, HaltWay way);

}  // namespace app::practice
