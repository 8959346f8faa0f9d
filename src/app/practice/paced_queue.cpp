#include "app/practice/paced_queue.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/app_state.h"
#include "app/practice/self_test.h"
#include "app/practice/session_halt.h"
#include "app/practice/session_control.h"
#include "app/practice/table_keys.h"
#include "game/decision_log.h"
#include "game/table_model.h"
#include "util/log.h"
#include "util/text.h"

namespace app::practice {

namespace {

using proto::SessionEvent;
using namespace std::chrono_literals;

constexpr uint64_t kDefaultBet = 40;
constexpr auto kAutoNoteWindow = 1500ms;

}  // namespace

std::chrono::milliseconds pacing_delay(std::string_view type) {
  if (type == "hand_started") return 450ms;
  if (type == "cards_dealt") return 350ms;
  if (type == "street_dealt") return 550ms;
  if (type == "action_taken") return 560ms;
  if (type == "hand_ended") return 950ms;
  return 0ms;
}

Instant paced_due_time(const std::deque<PacedEvent>& queue, Instant now, const SessionEvent& event) {
  Instant base = now;
  if (!queue.empty()) base = std::max(base, queue.back().due);
  if (const auto* g = std::get_if<SessionEvent::Game>(&event.data)) return base + pacing_delay(g->event.type());
  return base;
}

Instant turn_clock_start(Instant received, std::optional<uint64_t> already_run_ms, uint64_t limit_ms) {
  // Farther back than any clock runs, and than an instant can count.
  constexpr uint64_t kFarthestBackMs = uint64_t{1} << 40;
  if (!already_run_ms || *already_run_ms > limit_ms || *already_run_ms > kFarthestBackMs) return received;
  return received - std::chrono::milliseconds(static_cast<int64_t>(*already_run_ms));
}

uint64_t default_bet_amount(const proto::LegalSet& legal) {
  uint64_t amount = kDefaultBet;
  const uint64_t facing = legal.facing.value_or(0);
  if (facing > 0) {
    // floor(facing * 5 / 2) without overflowing 64 bits.
    const unsigned __int128 v = static_cast<unsigned __int128>(facing) * 5 / 2;
    amount = v > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(v);
  }
  if (legal.range) {
    const uint64_t lo = legal.range->min_to;
    const uint64_t hi = std::max(lo, legal.range->max_to);
    amount = std::clamp(amount, lo, hi);
  }
  return amount;
}

VerdictView verdict_view(std::string_view verdict, std::optional<float> confidence) {
  switch (game::verdict_letter(verdict, confidence)) {
    case 'n': return {'n', "—(未评分)", toast_colour::kUngraded};
    case 'g': return {'g', "A", palette::kGreen};
    case 'r': return {'r', "C", palette::kRed};
    default: return {'y', "B", palette::kAmber};
  }
}

std::string feedback_toast_text(const VerdictView& v, std::optional<double> ev_loss_bb,
                                std::optional<std::string_view> auto_word) {
  const std::string ev_part = ev_loss_bb ? util::fill(" · EV 损失 {}bb", *ev_loss_bb) : std::string();
  if (auto_word) return util::fill("超时自动{} · 评价 {}{}", *auto_word, v.letter, ev_part);
  if (v.stored == 'n') return "决策评价:基准未覆盖 · 本题暂不评分";
  std::string_view head;
  switch (v.stored) {
    case 'g': head = "决策评价:A · 符合基线"; break;
    case 'r': head = "决策评价:C · 显著偏离"; break;
    default: head = "决策评价:B · 可优化"; break;
  }
  return std::string(head) + ev_part;
}

std::string server_error_text(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
      {"banned", "账号已被停用"},
      {"seq_gap", "动作序号跳跃"},
      {"internal", "服务端内部错误"},
      {"maintenance", "系统维护中,请稍后再来"},
      {"bad_message", "报文格式错误"},
      {"unauthorized", "连接未授权"},
      {"rate_limited", "请求过于频繁"},
      {"session_expired", "服务端会话已过期"},
      {"version_mismatch", "协议版本不匹配(服务端 v1)"},
      {"scene_unavailable", "排题未命中,请重试"},
  };
  for (const auto& [c, text] : kTexts)
    if (c == code) return std::string(text);
  return std::string(code);
}

std::string server_error_message(std::string_view code, const std::optional<std::string>& detail) {
  std::string text = server_error_text(code);
  if (detail && !detail->empty() && *detail != text) return util::fill("{}({})", text, *detail);
  return text;
}

namespace {

// A grade where it belongs: the drill's answer, or the table's decision log.
void take_grade(AppState& app, const SessionEvent::DecisionFeedback& fb) {
  const VerdictView v = verdict_view(fb.verdict, fb.confidence);
  if (app.drill) {
    // Grades of a drill go to the drill, also after a finished match: the old
    // match's records must not take them.
    if (!app.drill->graded) {
      app.drill->graded = true;
      app.drill->verdict = v.stored == 'n' ? std::nullopt : std::optional<char>(v.stored);
      app.drill->ev_loss_bb = fb.ev_loss_bb;
    }
  } else if (!app.table.seats.empty()) {
    // Without seats no match was ever set up: the grade has nowhere to go.
    game::GradePlace place;
    place.hand_no = fb.hand_no;
    if (fb.street) place.street = game::street_index_of(*fb.street);
    place.is_auto = fb.is_auto;
    game::apply_decision_feedback(app.table, static_cast<char32_t>(v.stored), fb.ev_loss_bb, fb.confidence, place);
  }
}

void on_decision_feedback(AppState& app, const SessionEvent::DecisionFeedback& fb) {
  shell::note_play(app.pacing);  // the rating, reports and prescription have moved
  take_grade(app, fb);
  if (!app.config.feedback_toasts) return;
  const VerdictView v = verdict_view(fb.verdict, fb.confidence);
  std::optional<std::string_view> word;
  std::optional<std::pair<Instant, std::string>> note = std::move(app.auto_action);
  app.auto_action.reset();
  if (note && app.now() - note->first < kAutoNoteWindow) word = note->second;
  push_toast(app, feedback_toast_text(v, fb.ev_loss_bb, word), v.colour);
}

void on_action_rejected(AppState& app, const SessionEvent::ActionRejected& r) {
  const bool not_your_turn = r.code == "not_your_turn";
  if (not_your_turn) {
    push_toast(app, "动作未生效:当前不在你的行动回合", toast_colour::kWarning);
  } else {
    push_toast(app, util::fill("动作被拒:{}", r.code), toast_colour::kError);
  }
  // A drill leaves the table model alone: it holds an earlier match, whose
  // table a turn set here would bring back to life.
  if (app.drill) return;
  // The refused action was never taken: its record goes.
  game::drop_refused_decision(app.table);
  if (not_your_turn) {
    app.table.legal.reset();
    app.turn_started.reset();
    app.table.status = "等待其他玩家行动…";
  } else if (r.legal) {
    put_table_offer(app, *r.legal);
  }
}

void on_server_error(AppState& app, const SessionEvent::ServerError& err) {
  using Refused = SessionEvent::ServerError::Refused;
  // A start refused for its login: an expired login, renewed; the start goes again with the new one.
  const bool login_refused = err.refused == Refused::Start && err.code == "unauthorized";
  if (login_refused && renew_refused_start(app)) return;
  const std::string message = server_error_message(err.code, err.detail);
  push_toast(app, util::fill("服务端:{}", message), toast_colour::kError);
  if (app.smoke) self_test_on_error(app, err.code);
  const bool fatal_code = err.code == "banned" || err.code == "maintenance" || err.code == "version_mismatch";
  const bool stops = app.table.hand_no == 0 && fatal_code;
  // The training centre names a start that failed: refused, or ended here
  // before its first hand. Errors of a session under way are no failed start,
  // nor is an expired login.
  if ((err.refused == Refused::Start && !login_refused) || stops) app.last_start_error = message;
  if (stops) {
    stop_session(app);
    app.drill.reset();
    app.page = shell::Page::home();
    return;
  }
  // A refused start or resume leaves nothing to wait for on this connection.
  if (err.refused != Refused::None) {
    halt_session(app, {err.refused == Refused::Start ? HaltKind::StartRefused : HaltKind::ResumeRefused, message,
                       std::nullopt});
  }
}

void enqueue(AppState& app, SessionEvent event, std::optional<Instant> offered = std::nullopt) {
  const Instant due = paced_due_time(app.paced, app.now(), event);
  app.paced.push_back(PacedEvent{due, std::move(event), offered});
}

}  // namespace

// Turns offered before a drop are void: the service offers a turn that is
// still open again after its replay, and answering both acts twice. So are
// turns offered before the service took an action for them (its clock's, or
// the player's): the service takes an action for whatever turn is open when
// it arrives, so an answer to one of them would act on a later turn.
void withdraw_offered_turn(AppState& app) {
  std::erase_if(app.paced,
                [](const PacedEvent& p) { return std::holds_alternative<SessionEvent::YourTurn>(p.event.data); });
  app.table.legal.reset();
  if (app.table.to_act == 0) app.table.to_act = -1;  // the player's seat no longer marked to act
  app.turn_started.reset();
  if (app.drill && !app.drill->graded) app.drill->legal.reset();
}

namespace {

void apply_queued(AppState& app, Instant now, bool all);

// An "action_taken" of the player's seat at the table.
bool takes_players_action(const AppState& app, const proto::GameEvent& ev) {
  const auto* a = std::get_if<proto::ActionTaken>(&ev.data);
  return a && !app.drill && a->seat < app.table.seats.size() && app.table.seats[a->seat].is_user;
}

void forget_drill_answer(DrillState& d) {
  d.answer.reset();
  d.answer_by_clock = false;
  d.sent.clear();
}

// The player's answer never reached the service: it is no answer, and a grade
// that comes for its turn is the service's own action's.
void on_actions_voided(AppState& app) {
  if (app.drill) {
    if (!app.drill->graded) forget_drill_answer(*app.drill);
    return;
  }
  game::drop_refused_decision(app.table);
}

// The service's action for the question, read as it arrives: its grade is
// applied at once, and is this action's. When the service took none of the
// answers sent (they never reached it), the answer is its own, as a clock's
// is. A clock's answer already noted stays.
void on_drill_action_taken(DrillState& d, const proto::ActionTaken& a) {
  // Only the player acts in a drill; with a scene, its seat says so.
  if (d.scene && a.seat != d.scene->user_seat) return;
  if (d.answer_by_clock) return;
  for (auto it = d.sent.rbegin(); it != d.sent.rend(); ++it) {
    if (game::decision_act_of(it->action, it->owed) != game::decision_act_of(a.action, it->owed)) continue;
    d.answer = it->text;  // the one it took: a later click was refused
    return;
  }
  const uint64_t owed = d.sent.empty() ? 0 : d.sent.back().owed;
  switch (game::decision_act_of(a.action, owed).kind) {
    case game::DecisionKind::Fold: d.answer = "弃牌"; break;
    case game::DecisionKind::Check: d.answer = "过牌"; break;
    default: d.answer.reset(); break;  // "超时自动行动"
  }
  d.answer_by_clock = true;
}

// A game event as it arrives. One of the player's seat answers the offered
// turn; any game event means the next turn offered is another one.
void on_game_event_received(AppState& app, const proto::GameEvent& ev) {
  app.last_turn_offer.reset();
  const auto* a = std::get_if<proto::ActionTaken>(&ev.data);
  if (!a) return;
  if (app.drill) {
    on_drill_action_taken(*app.drill, *a);
    return;
  }
  if (!takes_players_action(app, ev)) return;
  // The player's, or the clock's with its record; after "timeout_fired" the
  // player's click may have crossed it and be taken on the next turn.
  game::receive_players_seat_action(app.table, *a);
  withdraw_offered_turn(app);
}

// The service's clock acted on the open turn ("timeout_fired").
void take_clock_action(AppState& app) {
  app.last_turn_offer.reset();  // the service answered the turn
  withdraw_offered_turn(app);
  // The service takes and grades its automatic action right after
  // "timeout_fired": neither is a decision the player logged. A drill's
  // grades go to the drill.
  if (!app.drill) app.table.timeout_grade_due = app.table.clock_action_due = true;
}

void take_connection_state(AppState& app, proto::ConnState state) {
  if (state == proto::ConnState::Reconnecting || state == proto::ConnState::Resumed) {
    withdraw_offered_turn(app);
    app.table.timeout_grade_due = false;  // a grade still due was lost with the connection
  }
  // A connection lost again before its replay was read resumes anew.
  app.replay_pending = state == proto::ConnState::Resumed;
  if (state == proto::ConnState::Resumed) app.resumed_before_turn = true;
  app.conn_state = state;
}

// The service ended the running match: what is queued is applied first, and
// the match is finished once no hand runs (now, or when that hand ends).
void on_session_ended(AppState& app) {
  // Not for a drill, a finished match or a connection that has already ended.
  if (app.drill || app.table.ended || !app.session || app.conn_state == proto::ConnState::Closed) return;
  app.match_ended_by_service = true;
  apply_queued(app, app.now(), /*all=*/true);
}

}  // namespace

void apply_session_event(AppState& app, SessionEvent event) {
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SessionEvent::ActionTimeout>) {
          app.action_timeout_ms = e.action_timeout_ms;
        } else if constexpr (std::is_same_v<T, SessionEvent::MatchStarted>) {
          app.last_turn_offer.reset();
          if (e.drill) {
            app.page = shell::Page::of(shell::PageKind::Drills);
            if (app.drill) {
              if (e.street) app.drill->street = *e.street;
              app.drill->asked_at = app.now();
              app.drill->scene = e.scene;
            }
          } else {
            app.table.match_id = e.match_id;
            app.page = shell::Page::of(shell::PageKind::Table);
            app.table.status = "已连接,等待发牌…";
          }
        } else if constexpr (std::is_same_v<T, SessionEvent::Game>) {
          on_game_event_received(app, e.event);
          enqueue(app, std::move(event));
        } else if constexpr (std::is_same_v<T, SessionEvent::YourTurn>) {
          // The service's clock runs from its offer: the turn's clock counts
          // from its receipt, less what it had run on the service's clock when
          // it is offered again after a replay; an offer made again with no
          // game event between keeps the first one's.
          if (!app.last_turn_offer || app.last_turn_offer->first != e.legal)
            app.last_turn_offer = std::make_pair(
                e.legal, turn_clock_start(event.received.value_or(app.now()), e.already_run_ms, app.action_timeout_ms));
          const Instant offered = app.last_turn_offer->second;
          enqueue(app, std::move(event), offered);
        } else if constexpr (std::is_same_v<T, SessionEvent::DecisionFeedback>) {
          on_decision_feedback(app, e);
        } else if constexpr (std::is_same_v<T, SessionEvent::TimeoutFired>) {
          std::string word = e.auto_action == "Check" ? "过牌" : "弃牌";
          push_toast(app, util::fill("行动超时:服务端已自动{}", word), toast_colour::kWarning);
          if (app.drill && !app.drill->graded) {
            // The question's grade is the clock's action's, whatever was clicked.
            app.drill->legal.reset();
            app.drill->answer = word;
            app.drill->answer_by_clock = true;
          }
          app.auto_action = std::make_pair(app.now(), std::move(word));
          take_clock_action(app);
        } else if constexpr (std::is_same_v<T, SessionEvent::ActionRejected>) {
          on_action_rejected(app, e);
        } else if constexpr (std::is_same_v<T, SessionEvent::ServerError>) {
          on_server_error(app, e);
        } else if constexpr (std::is_same_v<T, SessionEvent::SessionEnded>) {
          on_session_ended(app);
        } else if constexpr (std::is_same_v<T, SessionEvent::Status>) {
          take_connection_state(app, e.state);
          if (e.state == proto::ConnState::Resumed) push_toast(app, "已重连,会话已恢复 √", toast_colour::kSuccess);
        } else if constexpr (std::is_same_v<T, SessionEvent::ActionsVoided>) {
          on_actions_voided(app);
        } else if constexpr (std::is_same_v<T, SessionEvent::ResumeDone>) {
          app.replay_pending = false;
        } else if constexpr (std::is_same_v<T, SessionEvent::Fatal>) {
          // After a refused resume the refusal has said it all.
          if (!app.halt) push_toast(app, util::fill("连接断开:{}", e.message), toast_colour::kError);
          app.conn_state = proto::ConnState::Closed;
          app.match_ended_by_service = false;  // the table stays as it is
          halt_session(app, {HaltKind::GaveUp, e.message, e.resume});
        }
      },
      event.data);
}

namespace {

void apply_due_game_event(AppState& app, const proto::GameEvent& ev) {
  if (app.drill) return;  // drills never touch the table model through game events
  const auto pots = game::apply_game_event(app.table, ev);
  if (pots && pots->first != pots->second) {
    util::log_line(util::fill("[联调] pot 不一致:本地 {} vs 服务端 {} (hand={} street={} board={} bets={} inv={})",
                              pots->first, pots->second, app.table.hand_no, app.table.street, app.table.board.size(),
                              game::format_seat_amounts(app.table, false),
                              game::format_seat_amounts(app.table, true)));
  }
}

// The service offers again a turn whose action it never took: that action's record goes.
void take_turn_records(AppState& app) {
  if (std::exchange(app.resumed_before_turn, false)) game::drop_unapplied_decision(app.table);
}

void apply_due_turn(AppState& app, const proto::LegalSet& legal, Instant offered, Instant now) {
  if (app.drill) {
    if (!app.drill->graded) {
      // Offered again after a resume: an answer given before was not taken.
      if (std::exchange(app.resumed_before_turn, false)) forget_drill_answer(*app.drill);
      app.drill->legal = legal;
      app.bet_amount = default_bet_amount(legal);
    }
    if (app.smoke) self_test_on_drill_turn(app, legal);
    return;
  }
  take_turn_records(app);
  // The match is ending (its end waits for a resume): nothing more is answered.
  if (finish_waiting(app)) return;
  put_table_offer(app, legal);
  app.table.status.clear();
  app.table.to_act = 0;
  app.turn_started = std::min(offered, now);
  app.bet_amount = default_bet_amount(legal);
  if (app.smoke) self_test_on_table_turn(app);
}

void apply_queued(AppState& app, Instant now, bool all) {
  while (!app.paced.empty() && (all || app.paced.front().due <= now)) {
    PacedEvent entry = std::move(app.paced.front());
    app.paced.pop_front();
    if (auto* g = std::get_if<SessionEvent::Game>(&entry.event.data)) {
      apply_due_game_event(app, g->event);
    } else if (auto* t = std::get_if<SessionEvent::YourTurn>(&entry.event.data)) {
      apply_due_turn(app, t->legal, entry.offered.value_or(now), now);
    }
  }
  if (app.match_ended_by_service && !game::hand_in_progress(app.table)) {
    // As at the hand limit: one summary, one saved file, the summary page.
    finish_session(app);
    if (app.smoke) self_test_on_match_finished(app);
  }
}

}  // namespace

void release_due_events(AppState& app, Instant now) { apply_queued(app, now, /*all=*/false); }

void apply_received_game_events(AppState& app) {
  while (!app.paced.empty()) {
    PacedEvent entry = std::move(app.paced.front());
    app.paced.pop_front();
    if (const auto* g = std::get_if<SessionEvent::Game>(&entry.event.data)) {
      apply_due_game_event(app, g->event);
    } else if (!app.drill) {
      take_turn_records(app);  // offered no more
    }
  }
}

namespace {

// What the exit takes of an event the frame loop has not read: what stands
// in the match's records. Nothing is shown, sent or asked.
void take_at_exit(AppState& app, SessionEvent event) {
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SessionEvent::Game>) {
          on_game_event_received(app, e.event);
          enqueue(app, std::move(event));
        } else if constexpr (std::is_same_v<T, SessionEvent::DecisionFeedback>) {
          take_grade(app, e);
        } else if constexpr (std::is_same_v<T, SessionEvent::TimeoutFired>) {
          take_clock_action(app);
        } else if constexpr (std::is_same_v<T, SessionEvent::ActionRejected>) {
          game::drop_refused_decision(app.table);
        } else if constexpr (std::is_same_v<T, SessionEvent::ActionsVoided>) {
          on_actions_voided(app);
        } else if constexpr (std::is_same_v<T, SessionEvent::Status>) {
          take_connection_state(app, e.state);
        } else if constexpr (std::is_same_v<T, SessionEvent::ResumeDone>) {
          app.replay_pending = false;
        }
      },
      event.data);
}

}  // namespace

void take_received_at_exit(AppState& app) {
  if (app.drill || app.table.ended) return;
  if (app.session)
    while (auto ev = app.session->events.try_recv()) take_at_exit(app, std::move(*ev));
  apply_received_game_events(app);
}

}  // namespace app::practice
