// A session that cannot go on over its connection: what the table, the drill,
// the navigation entry and the connection line say, and the ways on.
#include "app/practice/session_halt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/practice/drills.h"
#include "app/practice/home.h"
#include "app/practice/session_control.h"
#include "app/practice/table_layout.h"
#include "app/shell/nav.h"
#include "game/decision_log.h"
#include "unit/app/session_test_support.h"

namespace app::practice {
namespace {

using namespace app::testing;
using proto::ConnState;
using proto::TableAction;
using Refused = SessionEvent::ServerError::Refused;

SessionEvent refused(Refused what, std::string code, std::optional<std::string> detail) {
  return SessionEvent{SessionEvent::ServerError{std::move(code), std::move(detail), what}};
}
SessionEvent gave_up(std::string message, std::optional<proto::ResumePoint> resume) {
  return SessionEvent{SessionEvent::Fatal{std::move(message), std::move(resume)}};
}
SessionEvent status_event(ConnState s) { return SessionEvent{SessionEvent::Status{s}}; }

class SessionHaltTest : public SessionHarness {
 protected:
  void report(SessionEvent e) {
    spawned.back().events.send(std::move(e));
    frame();
  }
  bool disconnected(size_t i) {
    for (const auto& c : commands_of(i))
      if (std::holds_alternative<SessionCommand::Disconnect>(c.data)) return true;
    return false;
  }
  std::string entry_subtitle() const { return shell::nav_items(app).at(0).subtitle; }
  std::string connection_text() const { return std::string(shell::connection_line(app).text); }
  std::vector<std::string> toast_texts() const {
    std::vector<std::string> out;
    for (const auto& t : app.toasts) out.push_back(t.text);
    return out;
  }
  std::vector<HaltWay> ways() const { return halt_ways(app); }
  size_t saved_files() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(sessions_folder(), ec)) n += e.is_regular_file();
    return n;
  }
};

// What each end says at the table, from the start (no hand yet) or after hand 1.
TEST_F(SessionHaltTest, EachEndOfAMatchSaysWhatHappenedAndOffersItsWaysOn) {
  const proto::ResumePoint point{"m-1", 7, 2, false};
  struct Case {
    const char* what;
    bool dealt;
    std::vector<SessionEvent> events;
    HaltKind kind;
    const char* headline;
    const char* subtitle;
    const char* connection;
    std::vector<HaltWay> ways;
  };
  const Case cases[] = {
      {"start refused", false,
       {status_event(ConnState::Connected), refused(Refused::Start, "internal", "排桌失败")}, HaltKind::StartRefused,
       "开局失败:服务端内部错误(排桌失败)", "开局失败", "服务端拒绝开局", {HaltWay::Home}},
      {"resume refused", true,
       {status_event(ConnState::Reconnecting), status_event(ConnState::Resumed),
        refused(Refused::Resume, "match_not_found", "对局已不存在"), gave_up("对局无法恢复", std::nullopt)},
       HaltKind::ResumeRefused, "对局无法恢复:match_not_found(对局已不存在)", "对局已中断", "服务端拒绝恢复",
       {HaltWay::Summary, HaltWay::Home}},
      {"expired at the service", true,
       {status_event(ConnState::Resumed), refused(Refused::Resume, "session_expired", std::nullopt)},
       HaltKind::ResumeRefused, "对局无法恢复:服务端会话已过期", "对局已中断", "服务端拒绝恢复",
       {HaltWay::Summary, HaltWay::Home}},
      {"gave up on a named match", true, {status_event(ConnState::Reconnecting), gave_up("连接超时", point)},
       HaltKind::GaveUp, "连接中断,重连未成功(连接超时)", "连接已中断", "连接已断开",
       {HaltWay::Reconnect, HaltWay::Summary, HaltWay::Home}},
      {"gave up before the match was named", false, {gave_up("连接失败:Connection refused", std::nullopt)},
       HaltKind::GaveUp, "连接中断,重连未成功(连接失败:Connection refused)", "连接已中断", "连接已断开",
       {HaltWay::Reconnect, HaltWay::Home}},
      // Only a new start could follow, which would drop the hand dealt.
      {"gave up on a match without id", true, {gave_up("连接已断开", std::nullopt)}, HaltKind::GaveUp,
       "连接中断,重连未成功(连接已断开)", "连接已中断", "连接已断开", {HaltWay::Summary, HaltWay::Home}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spawned.clear();
    if (c.dealt) {
      start_match_on_players_turn(6, legal_set(true, std::nullopt));
      ASSERT_TRUE(app.table.legal);
    } else {
      start_table_game(app, 6);
    }
    for (const auto& e : c.events) report(e);
    ASSERT_TRUE(app.halt);
    EXPECT_EQ(app.halt->kind, c.kind);
    EXPECT_EQ(halt_headline(*app.halt, false), c.headline);
    EXPECT_EQ(entry_subtitle(), c.subtitle);
    EXPECT_EQ(connection_text(), c.connection);
    EXPECT_EQ(shell::connection_line(app).dot, palette::kRed);
    EXPECT_EQ(ways(), c.ways);
    // No turn is shown any more, and nothing is waited for.
    EXPECT_FALSE(app.table.legal);
    EXPECT_EQ(app.table.to_act, -1);
    EXPECT_FALSE(app.turn_started);
    EXPECT_EQ(table_title(app.table, true), c.dealt ? table_title(app.table) : "未能开局");
    EXPECT_EQ(empty_hand_log_text(true), "本局未发牌");
    // The connection is let go; the handle stays for the table and its entry.
    EXPECT_TRUE(app.session);
    EXPECT_TRUE(disconnected(0));
  }
}

TEST_F(SessionHaltTest, ARefusedResumeIsToldOnceAndItsEndChangesNothing) {
  start_match_on_players_turn(6, legal_set(true, std::nullopt));
  report(status_event(ConnState::Resumed));
  app.toasts.clear();
  report(refused(Refused::Resume, "session_expired", std::nullopt));
  report(gave_up("对局无法恢复", std::nullopt));
  ASSERT_TRUE(app.halt);
  EXPECT_EQ(app.halt->kind, HaltKind::ResumeRefused);
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"服务端:服务端会话已过期"});
  EXPECT_EQ(app.conn_state, ConnState::Closed);
}

// Errors that refuse nothing leave the session running; the three codes that
// stop a session before its first hand still go home.
TEST_F(SessionHaltTest, OtherErrorsLeaveTheSessionAsBefore) {
  start_match_on_players_turn(6, legal_set(true, std::nullopt));
  report(refused(Refused::None, "seq_gap", std::nullopt));
  EXPECT_FALSE(app.halt);
  EXPECT_TRUE(app.table.legal);
  EXPECT_EQ(connection_text(), "建立连接…");

  spawned.clear();
  start_table_game(app, 6);
  report(refused(Refused::Start, "maintenance", std::nullopt));
  EXPECT_FALSE(app.halt);
  EXPECT_FALSE(app.session);
  EXPECT_EQ(app.page, shell::Page::home());
}

// A slow start or a slow question keeps its waiting texts.
TEST_F(SessionHaltTest, WhatIsMerelySlowStillWaits) {
  start_table_game(app, 6);
  report(status_event(ConnState::Connected));
  EXPECT_EQ(table_title(app.table, app.halt.has_value()), "准备中");
  EXPECT_EQ(empty_hand_log_text(app.halt.has_value()), "等待发牌…");
  EXPECT_EQ(status_text(app.table.status), "对局进行中…");
  EXPECT_EQ(connection_text(), "对局连接正常");
  EXPECT_EQ(entry_subtitle(), "对局进行中");
  EXPECT_TRUE(ways().empty());

  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(status_event(ConnState::Connected));
  EXPECT_FALSE(drill_question_halted(app));
  EXPECT_EQ(drill_felt_note(app), std::optional<std::string_view>("服务端排题中…"));
  EXPECT_EQ(entry_subtitle(), "服务端排题中…");
}

// A drill start waiting for a login has asked the service nothing: its felt
// does not say the question is coming (its card says why it waits). A halt
// still names itself there.
TEST_F(SessionHaltTest, AWaitingDrillStartWritesNothingOnTheFelt) {
  app.page = shell::Page::of(shell::PageKind::Drills);
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(refused(Refused::Start, "unauthorized", "unknown token"));
  ASSERT_TRUE(app.pending_start);
  EXPECT_FALSE(app.halt);
  EXPECT_EQ(drill_felt_note(app), std::nullopt);

  app.pending_start.reset();
  app.config.token = config::TokenSave{"tok-1", "guest", "pseudo-1", std::nullopt};
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(gave_up("连接超时", std::nullopt));
  ASSERT_TRUE(app.halt);
  app.config.token.reset();
  take_halt_way(app, HaltWay::Reconnect);
  ASSERT_TRUE(app.pending_start);
  EXPECT_EQ(drill_felt_note(app), std::optional<std::string_view>("连接已中断"));
}

TEST_F(SessionHaltTest, ADrillSaysWhatHappenedOnItsFeltCardAndEntry) {
  struct Case {
    const char* what;
    SessionEvent event;
    const char* headline;
    const char* note;
    const char* connection;
    std::vector<HaltWay> ways;
  };
  const Case cases[] = {
      {"start refused", refused(Refused::Start, "scene_unavailable", "no template"),
       "排题失败:排题未命中,请重试(no template)", "排题失败", "服务端拒绝出题", {HaltWay::Home}},
      {"resume refused", refused(Refused::Resume, "session_expired", std::nullopt), "本题无法恢复:服务端会话已过期",
       "练习已中断", "服务端拒绝恢复", {HaltWay::Home}},
      {"gave up", gave_up("连接超时", std::nullopt), "连接中断,重连未成功(连接超时)", "连接已中断", "连接已断开",
       {HaltWay::Reconnect, HaltWay::Home}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spawned.clear();
    start_drill_session(app, "flop", std::nullopt, std::nullopt);
    report(c.event);
    ASSERT_TRUE(app.halt);
    EXPECT_TRUE(drill_question_halted(app));
    EXPECT_EQ(halt_headline(*app.halt, true), c.headline);
    EXPECT_EQ(drill_felt_note(app), std::optional<std::string_view>(c.note));
    EXPECT_EQ(entry_subtitle(), c.note);
    EXPECT_EQ(connection_text(), c.connection);
    EXPECT_EQ(ways(), c.ways);
    EXPECT_TRUE(disconnected(0));
  }
  // A graded question is over whatever became of its connection.
  spawned.clear();
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(feedback("green", 0.0, 0.9f));
  report(gave_up("连接超时", std::nullopt));
  EXPECT_FALSE(drill_question_halted(app));
  EXPECT_EQ(entry_subtitle(), "翻牌 决策题");
}

// While the drill's connection is down or being made again, by the session
// itself or by "重新连接", its question takes no answer and says so; the
// service's new offer after the resume makes it answerable again, and an
// answer given before that offer is forgotten.
TEST_F(SessionHaltTest, ADrillQuestionTakesNoAnswerWhileItsConnectionIsMadeAgain) {
  const proto::LegalSet offer = legal_set(false, 65);
  const proto::ResumePoint point{"d-1", 0, 1, false};
  const struct Case {
    const char* what;
    std::vector<SessionEvent> down;  // after the question was answered
    bool reconnect;                  // "重新连接" after them
    std::vector<const char*> entries;  // the entry's subtitle after each event, then after the reconnect
  } cases[] = {
      {"dropped", {status_event(ConnState::Reconnecting), status_event(ConnState::Connecting)}, false,
       {"断线重连中…", "连接服务端…"}},
      {"gave up, then 重新连接", {gave_up("连接超时", point)}, true, {"连接已中断", "建立连接…"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spawned.clear();
    start_drill_session(app, "flop", std::nullopt, std::nullopt);
    report(status_event(ConnState::Connected));
    report(match_started("d-1", true));
    report(your_turn(offer));
    ASSERT_TRUE(app.drill->legal);
    EXPECT_TRUE(connection_live(app));
    EXPECT_FALSE(drill_awaits_connection(app));
    DrillState copy = *app.drill;
    answer_drill(app, copy, drill_call_answer(65));
    app.drill = copy;
    ASSERT_EQ(commands_of(0).size(), 1u);

    for (size_t i = 0; i < c.down.size(); ++i) {
      report(c.down[i]);
      EXPECT_EQ(entry_subtitle(), c.entries[i]);
    }
    if (c.reconnect) {
      take_halt_way(app, HaltWay::Reconnect);
      EXPECT_EQ(entry_subtitle(), c.entries.back());
    }
    EXPECT_FALSE(app.drill->legal);
    EXPECT_TRUE(drill_awaits_connection(app));
    EXPECT_EQ(question_card_view(*app.drill, std::nullopt, drill_awaits_connection(app)),
              QuestionCardView::Reconnecting);
    EXPECT_EQ(drill_felt_note(app), std::optional<std::string_view>(kReconnectingText));
    // A click meanwhile is neither kept nor sent.
    copy = *app.drill;
    answer_drill(app, copy, {TableAction::raise_to(175), "加注至 175"});
    EXPECT_EQ(copy.answer, std::optional<std::string>("跟注 65"));
    EXPECT_TRUE(commands_of(spawned.size() - 1).empty());

    // Resumed: the turn comes back after the replay, without the earlier answer.
    report(status_event(ConnState::Resumed));
    EXPECT_FALSE(drill_awaits_connection(app));
    report(your_turn(offer));
    ASSERT_TRUE(app.drill->legal);
    EXPECT_FALSE(app.drill->answer);
    EXPECT_EQ(entry_subtitle(), "轮到你行动");
    copy = *app.drill;
    answer_drill(app, copy, {TableAction::raise_to(175), "加注至 175"});
    EXPECT_EQ(copy.answer, std::optional<std::string>("加注至 175"));
    EXPECT_EQ(commands_of(spawned.size() - 1).size(), 1u);
    stop_session(app);
  }
}

// The service's clock acts for the player: the drill's grade names that
// action, not the answer clicked; a graded question keeps its answer.
TEST_F(SessionHaltTest, TheClocksActionIsTheDrillsAnswer) {
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(status_event(ConnState::Connected));
  report(match_started("d-1", true));
  report(your_turn(legal_set(false, 65)));
  DrillState copy = *app.drill;
  answer_drill(app, copy, drill_call_answer(65));  // too late: the service has folded already
  app.drill = copy;
  report(SessionEvent{SessionEvent::TimeoutFired{"Fold"}});
  EXPECT_FALSE(app.drill->legal);
  report(feedback("red", 2.41, 0.9f));
  EXPECT_EQ(table_grade_line(app.drill->verdict).text, "显著偏离 · C");
  EXPECT_EQ(table_answer_line(*app.drill), "超时自动弃牌 · EV 损失 2.41bb");
  // A later "timeout_fired" changes nothing on a graded question.
  report(SessionEvent{SessionEvent::TimeoutFired{"Check"}});
  EXPECT_EQ(table_answer_line(*app.drill), "超时自动弃牌 · EV 损失 2.41bb");

  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(status_event(ConnState::Connected));
  report(match_started("d-2", true));
  report(your_turn(legal_set(true, std::nullopt)));
  report(feedback("green", 0.0, 0.9f));
  // Graded with no answer of the player's: the service acted for them.
  const std::string line = table_answer_line(*app.drill);
  EXPECT_EQ(line, "超时自动行动 · EV 损失 0bb");
  report(SessionEvent{SessionEvent::TimeoutFired{"Check"}});
  EXPECT_EQ(table_answer_line(*app.drill), line);
}

TEST_F(SessionHaltTest, ReconnectTakesTheMatchUpWhereTheSessionGaveUp) {
  start_match_on_players_turn(6, legal_set(true, std::nullopt));
  const uint32_t hand = app.table.hand_no;
  const proto::ResumePoint point{"m-1", 7, 2, true};
  report(status_event(ConnState::Reconnecting));
  report(gave_up("连接超时", point));
  // An offer that came before the halt is void on the new connection.
  app.paced.push_back(PacedEvent{now() + 1s, your_turn(legal_set(true, std::nullopt))});
  take_halt_way(app, HaltWay::Reconnect);
  EXPECT_TRUE(app.paced.empty());
  advance(2s);
  frame();
  EXPECT_FALSE(app.table.legal);
  EXPECT_EQ(app.table.to_act, -1);
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_EQ(spawned[1].start.resume, point);
  EXPECT_EQ(spawned[1].start.data, session::SessionStart::match(6).data);
  EXPECT_FALSE(app.halt);
  EXPECT_FALSE(app.conn_state);
  EXPECT_EQ(app.table.hand_no, hand);  // the table stays
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
  report(status_event(ConnState::Resumed));
  EXPECT_EQ(connection_text(), "对局连接正常");
}

// "重新连接" resumes with the login the match or drill started with, whatever
// login is stored since; a renewal of that login (the same user id) stands
// for it. A new start takes the login stored now.
TEST_F(SessionHaltTest, ReconnectResumesWithTheSessionsOwnLogin) {
  using config::TokenSave;
  const TokenSave own{"tok-0", "guest", "pseudo-0", std::nullopt};
  struct Case {
    const char* what;
    bool drill;
    std::optional<TokenSave> stored;  // the login stored when "重新连接" is pressed
    std::optional<std::string> resumed_with;
  };
  const Case cases[] = {
      {"the same login", false, own, "tok-0"},
      {"a new guest after clearing local data", false, TokenSave{"tok-9", "guest", "pseudo-9", std::nullopt}, "tok-0"},
      {"an imported login of another player", false, TokenSave{"sb-1", "supabase", "user-7", "r-1"}, "tok-0"},
      {"no login stored yet", false, std::nullopt, "tok-0"},
      {"a renewal of the same player", false, TokenSave{"tok-0b", "guest", "pseudo-0", std::nullopt}, "tok-0b"},
      {"a drill, after another player's login", true, TokenSave{"tok-9", "guest", "pseudo-9", std::nullopt}, "tok-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.config.token = own;
    const size_t before = spawned.size();
    proto::ResumePoint point{"m-1", 7, 2, false};
    if (c.drill) {
      start_drill_session(app, "river", std::nullopt, std::nullopt);
      report(match_started("d-3", true));
      point.match_id = "d-3";
    } else {
      start_match_on_players_turn(6, legal_set(true, std::nullopt));
    }
    ASSERT_EQ(spawned.size(), before + 1);
    report(gave_up("连接超时", point));
    app.config.token = c.stored;
    take_halt_way(app, HaltWay::Reconnect);
    EXPECT_FALSE(app.pending_start) << "a resume waits for no login";
    ASSERT_EQ(spawned.size(), before + 2);
    EXPECT_EQ(spawned.back().start.resume, point);
    EXPECT_EQ(spawned.back().token, c.resumed_with);
    // Given up again: the next "重新连接" still carries the session's own login.
    report(gave_up("连接超时", point));
    take_halt_way(app, HaltWay::Reconnect);
    ASSERT_EQ(spawned.size(), before + 3);
    EXPECT_EQ(spawned.back().token, c.resumed_with);
    // A new match goes with the login stored now.
    app.config.token = c.stored.value_or(TokenSave{"tok-5", "guest", "pseudo-5", std::nullopt});
    app.drill.reset();
    stop_session(app);
    start_table_game(app, 6);
    ASSERT_EQ(spawned.size(), before + 4);
    EXPECT_EQ(spawned.back().token, app.config.token->token);
    stop_session(app);
  }
}

TEST_F(SessionHaltTest, ReconnectWithoutANamedMatchStartsTheSameAgain) {
  start_table_game(app, 9);
  report(gave_up("连接失败:Connection refused", std::nullopt));
  take_halt_way(app, HaltWay::Reconnect);
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_EQ(spawned[1].start, session::SessionStart::match(9));
  EXPECT_FALSE(app.halt);

  start_drill_session(app, "river", std::string("sc-1"), std::string("河牌抓诈"));
  report(gave_up("连接超时", std::nullopt));
  take_halt_way(app, HaltWay::Reconnect);
  ASSERT_EQ(spawned.size(), 4u);
  EXPECT_EQ(spawned[3].start, session::SessionStart::drill("river", std::string("sc-1")));
  ASSERT_TRUE(app.drill);
  EXPECT_EQ(app.drill->label, std::optional<std::string>("河牌抓诈"));

  // A drill whose question was named resumes it.
  report(match_started("d-3", true));
  const proto::ResumePoint point{"d-3", 1, 1, false};
  report(gave_up("连接超时", point));
  take_halt_way(app, HaltWay::Reconnect);
  ASSERT_EQ(spawned.size(), 5u);
  EXPECT_EQ(spawned[4].start.resume, point);
  EXPECT_EQ(spawned[4].start.data, session::SessionStart::drill("river", std::string("sc-1")).data);
}

TEST_F(SessionHaltTest, SummaryAndHomeEndTheMatchAsEveryEndDoes) {
  // The summary: saved once, as at "退出对局".
  start_match_on_players_turn(6, legal_set(true, std::nullopt));
  game::log_user_decision(app.table, *app.table.legal, game::DecisionKind::Check, 0);
  report(refused(Refused::Resume, "session_expired", std::nullopt));
  take_halt_way(app, HaltWay::Summary);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));
  EXPECT_FALSE(app.session);
  EXPECT_FALSE(app.halt);
  EXPECT_TRUE(app.summary);
  EXPECT_EQ(saved_files(), 1u);
  std::filesystem::remove_all(sessions_folder());

  // Home after a hand: the match is kept too. The training centre names no
  // failed start.
  start_match_on_players_turn(6, legal_set(true, std::nullopt));
  game::log_user_decision(app.table, *app.table.legal, game::DecisionKind::Check, 0);
  report(refused(Refused::None, "seq_gap", std::nullopt));
  report(gave_up("连接超时", proto::ResumePoint{"m-2", 3, 0, false}));
  take_halt_way(app, HaltWay::Home);
  EXPECT_EQ(app.page, shell::Page::home());
  EXPECT_EQ(last_start_error_line(app), std::nullopt);
  EXPECT_FALSE(app.session);
  EXPECT_FALSE(app.halt);
  EXPECT_EQ(saved_files(), 1u);
  std::filesystem::remove_all(sessions_folder());

  // Home without a hand: nothing to keep; a drill ends.
  start_table_game(app, 6);
  report(refused(Refused::Start, "internal", std::nullopt));
  take_halt_way(app, HaltWay::Summary);  // not offered: nothing happens
  EXPECT_TRUE(app.session);
  take_halt_way(app, HaltWay::Home);
  EXPECT_FALSE(app.session);
  EXPECT_EQ(saved_files(), 0u);
  EXPECT_EQ(last_start_error_line(app), std::optional<std::string>("上次开局失败:服务端内部错误"));
  start_drill_session(app, "turn", std::nullopt, std::nullopt);
  report(gave_up("连接超时", std::nullopt));
  take_halt_way(app, HaltWay::Home);
  EXPECT_FALSE(app.drill);
  EXPECT_FALSE(app.session);
  EXPECT_EQ(app.page, shell::Page::home());
  // Starting from the training centre is a new session again.
  start_table_game(app, 6);
  EXPECT_FALSE(app.halt);
  EXPECT_TRUE(app.session);
}

}  // namespace
}  // namespace app::practice
