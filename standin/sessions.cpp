/*
 * Runs poker matches and single-question drills for web-socket clients, keeping the game apart
 * from the connection so that a client can drop and resume. A frame enters through text, is
 * checked and dispatched; a start creates a Match, and from then on turns alternate between
 * offer_turn and either on_action or the timer. Both of these end in play or answer_drill, which
 * emit numbered events and a grade. Events and grades are stored in the Match as they are made,
 * and on_resume replays them from there. turn_open is the gate: an action counts only while it is
 * set.
 */
#include "sessions.h"

#include <algorithm>
#include <array>
#include <set>

#include <boost/asio/steady_timer.hpp>

#include "drill.h"
#include "stats.h"
#include "util.h"

namespace standin {

using nlohmann::json;

// Held by shared_ptr from matches_ and from the connection playing it. It survives the loss of its
// connection and ends when it is closed, expired or evicted.
struct Sessions::Match {
  explicit Match(boost::asio::io_context& io) : timer(io) {}
  std::string id;
  bool drill = false;
  std::string user_id;   // empty: an anonymous session
  std::string token;     // the token the session was started with; a resume must give the same
  bool had_token = false;
  int hero = 0;
  std::unique_ptr<Table> table;
  std::optional<DrillQuestion> question;
  std::optional<nlohmann::json> drill_grade;  // the answered question's grade, sent again on each resume
  Rng rng;
  // Drawn once from rng. Grades are seeded from it and the decision counter, so grading takes
  // nothing from the stream that shuffles the cards.
  uint64_t grade_seed = 0;
  uint64_t decisions = 0;
  uint64_t seq = 0;                                       // last event frame's number
  // Kept from the first event on and replayed word for word, with the original time stamps.
  std::vector<std::pair<uint64_t, std::string>> frames;   // event frames, for a resume
  // A match's grades, numbered from 1, each with the number of the last event
  // frame sent before it: a resume sends again those the client has not taken,
  // in their place among the events it replays.
  struct SentGrade {
    uint64_t after_seq = 0;
    nlohmann::json payload;
    // Where it was made, for the test listing only: the player's position and hole cards.
    std::string pos;
    std::array<int, 2> hole{-1, -1};
  };
  std::vector<SentGrade> grades;
  // Not owned, and null while no client is attached; messages sent through send_to are then lost.
  WsPeer* peer = nullptr;
  boost::asio::steady_timer timer;
  bool turn_open = false;
  // Goes up with each offered turn, so that a late timer handler can tell that its turn is over.
  uint64_t turn_id = 0;
  // Highest action number taken so far. It starts at 0, so a client's first action needs at least
  // 1.
  uint64_t last_action_seq = 0;
  uint64_t stack_at_start = 0;
  std::set<int> all_in_seats;  // opponents that go all in at every turn (a test control)
  // Filled by open_session and handed back to close_session; it has meaning only when the match
  // belongs to a known user.
  SessionMark mark;
  bool closed = false;
};

namespace {

// At this size new_match evicts one unattached match before adding another. If all have a client,
// the table grows beyond it.
constexpr size_t kMaxMatches = 256;

const char* street_name(int s) { return street_key(s); }

// All in when a raise is open, else call (or check with nothing to call).
Act all_in_act(const Legal& l) {
  if (l.can_raise) return {ActKind::RaiseTo, l.max_to};
  return l.call_amt > 0 ? Act{ActKind::Call, 0} : Act{ActKind::Check, 0};
}

}  // namespace

Sessions::Sessions(App& app) : app_(app) {}

Sessions::~Sessions() {
  // The wait handlers capture this object; a cancelled one returns at its error code before using
  // it.
  for (auto& [id, m] : matches_) m->timer.cancel();
}

// True means the frame must not be sent. The fault is cleared when it strikes, so it cuts one
// connection and not the one that resumes.
bool Sessions::drop_before(WsPeer& peer, const std::string& t) {
  std::string& type = app_.faults().drop_before_type;
  if (type.empty() || type != t) return false;
  // Lost with its connection: what was sent before it still arrives.
  type.clear();
  app_.log().add({{"kind", "ws_cut"}, {"conn", peer.id()}, {"type", t}});
  peer.drop_after_sent();
  return true;
}

// False means the connection was cut at this frame. True means just that the peer was given the
// text, not that it arrived. The sequence number is null because only events are numbered.
bool Sessions::send(WsPeer& peer, const std::string& t, const Match* m, const json& payload) {
  if (drop_before(peer, t)) return false;
  peer.send_text(json{{"v", 1},
                      {"t", t},
                      {"match_id", m ? json(m->id) : json(nullptr)},
                      {"seq", nullptr},
                      {"ts", unix_ms()},
                      {"payload", payload}}
                     .dump());
  return true;
}

// Without a client the message is dropped. That loses nothing lasting: a resume sends events and
// grades from storage and offers an open turn again.
void Sessions::send_to(Match& m, const std::string& t, const json& payload) {
  if (m.peer) send(*m.peer, t, &m, payload);
}

void Sessions::send_error(WsPeer& peer, const Match* m, const std::string& code, const std::string& detail) {
  json p = {{"code", code}};
  if (!detail.empty()) p["detail"] = detail;
  send(peer, "error", m, p);
}

void Sessions::opened(WsPeer& peer) {
  conns_[peer.id()] = Conn{&peer, nullptr};
  send(peer, "welcome", nullptr,
       {{"action_timeout_ms", app_.options().action_timeout_ms}, {"server", "velmor-standin"}, {"protocol", 1}});
}

void Sessions::binary(WsPeer&, const std::string&) {
  // Binary frames carry nothing in this protocol; they are logged and dropped.
}

// Detaches the match but leaves it and its timer running, so an open turn can still time out. The
// comparison matters after a takeover, when the match already belongs to a newer connection.
void Sessions::closed(WsPeer& peer) {
  auto it = conns_.find(peer.id());
  if (it == conns_.end()) return;
  if (it->second.match && it->second.match->peer == &peer) it->second.match->peer = nullptr;
  conns_.erase(it);
}

void Sessions::text(WsPeer& peer, const std::string& text) {
  auto it = conns_.find(peer.id());
  if (it == conns_.end()) return;
  Conn& c = it->second;
  // With exceptions off, unparsable text gives a discarded value, which is not an object and so
  // fails the first check.
  const json env = json::parse(text, nullptr, false);
  const Match* m = c.match.get();
  if (!env.is_object()) return send_error(peer, m, "bad_message", "frame is not a JSON object");
  if (!env.contains("v") || !env["v"].is_number_integer()) return send_error(peer, m, "bad_message", "envelope needs \"v\"");
  // The version is judged before the type, so a frame of another version gets version_mismatch
  // even if the rest of it is unreadable here.
  if (env["v"].get<int64_t>() != 1) return send_error(peer, m, "version_mismatch", "protocol v1");
  if (!env.contains("t") || !env["t"].is_string()) return send_error(peer, m, "bad_message", "envelope needs \"t\"");
  const std::string t = env["t"].get<std::string>();
  // Works for one frame and then clears itself. Coming after the envelope checks, it is not used
  // up by a malformed frame.
  if (std::string& eat = app_.faults().drop_on_type; !eat.empty() && eat == t) {
    // Lost on the way: the service never sees it.
    eat.clear();
    app_.log().add({{"kind", "ws_eaten"}, {"conn", peer.id()}, {"type", t}});
    return;
  }
  // A missing or misshapen payload becomes an empty object, so the handlers can look up keys
  // without testing for it.
  const json payload = env.contains("payload") && env["payload"].is_object() ? env["payload"] : json::object();
  try {
    if (t == "ping") send(peer, "pong", nullptr, json::object());
    else if (t == "start_match") on_start_match(c, payload);
    else if (t == "start_drill") on_start_drill(c, payload);
    else if (t == "resume") on_resume(c, env, payload);
    else if (t == "action") on_action(c, env, payload);
    else if (t == "start_hand") on_start_hand(c);
    else if (t == "end_session") on_end_session(c);
    else send_error(peer, m, "bad_message", "unknown message type " + t);
  } catch (const std::exception& e) {
    // Reads c.match again instead of using m, because the handler may have replaced or released
    // the match m points to.
    send_error(peer, c.match.get(), "internal", e.what());
  }
}

// No token at all is accepted and leaves user_id empty. A token that is present but unusable is
// refused, not treated as anonymous, and the error has then already been sent.
bool Sessions::resolve_user(WsPeer& peer, const json& payload, std::string& user_id, std::string& token) {
  user_id.clear();
  token.clear();
  if (!payload.contains("token")) return true;  // an anonymous practice session
  if (!payload["token"].is_string()) {
    send_error(peer, nullptr, "unauthorized", "token is not a text");
    return false;
  }
  token = payload["token"].get<std::string>();
  User* u = app_.accounts().user_for_token(token);
  if (!u) {
    send_error(peer, nullptr, "unauthorized", "unknown token");
    return false;
  }
  if (u->banned) {
    send_error(peer, nullptr, "banned", "");
    return false;
  }
  user_id = u->user_id;
  return true;
}

std::shared_ptr<Sessions::Match> Sessions::new_match(Conn& c, bool drill, const std::string& user_id,
                                                     const std::string& token) {
  if (matches_.size() >= kMaxMatches) {
    // Forget the oldest match that nobody is attached to.
    for (auto it = matches_.begin(); it != matches_.end(); ++it)
      if (!it->second->peer) {
        // Cancelled before the match is forgotten, so its wait ends now and not at its deadline.
        it->second->timer.cancel();
        matches_.erase(it);
        break;
      }
  }
  auto m = std::make_shared<Match>(app_.io());
  // The seed comes from the service's seed and this running number, so the same starts in the same
  // order give the same cards.
  ++counter_;
  m->rng = Rng(mix_seed(app_.seed(), counter_));
  // The order of draws is part of the result: the id takes the first, as four bytes or eight hex
  // digits, and the grade seed the second. Changing this alters the decks that follow.
  m->id = (drill ? "d-" : "m-") + std::to_string(counter_) + "-" + m->rng.hex(4);
  m->grade_seed = m->rng.next();
  m->drill = drill;
  m->user_id = user_id;
  m->token = token;
  m->peer = c.peer;
  if (User* u = app_.accounts().user(user_id)) {
    (drill ? u->stats.drill_starts : u->stats.match_starts).push_back(unix_ms());
    m->mark = open_session(u->stats);
  }
  matches_[m->id] = m;
  if (c.match && c.match->peer == c.peer) c.match->peer = nullptr;
  c.match = m;
  return m;
}

// Whether a match or drill may start on this connection; each refusal is
// answered with its error.
bool Sessions::may_start(Conn& c, const json& p, std::string& user_id, std::string& token) {
  WsPeer& peer = *c.peer;
  // Checks go from the connection to the service to the user. The start_error fault is not cleared
  // here, so it refuses starts for as long as it is set.
  if (c.match && !c.match->closed) {
    send_error(peer, c.match.get(), "bad_message", "a session runs on this connection");
    return false;
  }
  if (const auto& e = app_.faults().start_error) {
    send_error(peer, nullptr, e->value("code", std::string("internal")), e->value("detail", std::string()));
    return false;
  }
  if (app_.options().maintenance) {
    send_error(peer, nullptr, "maintenance", "");
    return false;
  }
  return resolve_user(peer, p, user_id, token);
}

void Sessions::on_start_match(Conn& c, const json& p) {
  WsPeer& peer = *c.peer;
  std::string user_id, token;
  if (!may_start(c, p, user_id, token)) return;

  TableConfig cfg;
  const json table = p.value("table", json::object());
  // A missing key yields the default. Anything other than a non-negative whole number, such as -1,
  // 2.5 or "6", returns false and leaves out untouched.
  auto uint_of = [](const json& j, const char* key, uint64_t dflt, uint64_t& out) {
    if (!j.contains(key)) {
      out = dflt;
      return true;
    }
    if (!j[key].is_number_unsigned()) return false;
    out = j[key].get<uint64_t>();
    return true;
  };
  uint64_t seats = 0, sb = 0, bb = 0, stack = 0, ante = 0, user_seat = 0;
  if (!table.is_object() || !uint_of(table, "seats", 6, seats) || !uint_of(table, "sb", 10, sb) ||
      !uint_of(table, "bb", 20, bb) || !uint_of(table, "starting_stack", 2000, stack) ||
      !uint_of(table, "ante", 0, ante) || !uint_of(p, "user_seat", 0, user_seat))
    return send_error(peer, nullptr, "bad_message", "table needs whole numbers");
  if (seats < 2 || seats > 9) return send_error(peer, nullptr, "bad_message", "seats must be 2 to 9");
  // The small blind must be positive, the big blind at least as large, and the stack must cover
  // one big blind. The defaults of 10, 20 and 2000 make a stack of 100 big blinds.
  if (sb == 0 || bb < sb || stack < bb || stack > 1000000000) return send_error(peer, nullptr, "bad_message", "bad blinds or stack");
  if (ante != 0) return send_error(peer, nullptr, "bad_message", "antes are not dealt here");
  // Seats count from 0, so a table of six takes 0 to 5.
  if (user_seat >= seats) return send_error(peer, nullptr, "bad_message", "user_seat outside the table");
  cfg.seats = static_cast<int>(seats);
  cfg.sb = sb;
  cfg.bb = bb;
  cfg.starting_stack = stack;
  cfg.hero = static_cast<int>(user_seat);

  // Created after all checks: a refused start uses up no match number and so does not shift the
  // seeds of later matches.
  auto m = new_match(c, false, user_id, token);
  // Stored beside the token because a resume must also agree on whether one was given.
  m->had_token = p.contains("token");
  m->hero = cfg.hero;
  m->table = std::make_unique<Table>(cfg);
  send_to(*m, "match_started",
          {{"mode", p.value("mode", std::string("free_play"))},
           {"action_timeout_ms", app_.options().action_timeout_ms},
           {"user_seat", m->hero},
           {"table", {{"seats", seats}, {"sb", sb}, {"bb", bb}, {"ante", 0}, {"starting_stack", stack}}}});
  deal(*m);
}

void Sessions::on_start_drill(Conn& c, const json& p) {
  WsPeer& peer = *c.peer;
  std::string user_id, token;
  if (!may_start(c, p, user_id, token)) return;
  const std::string street = p.contains("street") && p["street"].is_string() ? p["street"].get<std::string>() : "";
  const ScenarioDef* sc = nullptr;
  if (p.contains("scenario")) {
    if (!p["scenario"].is_string()) return send_error(peer, nullptr, "bad_message", "scenario is a text");
    sc = find_scenario(p["scenario"].get<std::string>());
    if (!sc) return send_error(peer, nullptr, "scene_unavailable", "unknown scenario");
  }
  uint64_t user_seat = 0;
  if (p.contains("user_seat")) {
    if (!p["user_seat"].is_number_unsigned() || p["user_seat"].get<uint64_t>() > 8)
      return send_error(peer, nullptr, "bad_message", "user_seat");
    user_seat = p["user_seat"].get<uint64_t>();
  }
  // counter_ + 1 is the number new_match is about to assign. Looking ahead lets a failed drill
  // leave the counter alone, and the XOR gives the question a different stream from the match's
  // own.
  Rng probe(mix_seed(app_.seed(), counter_ + 1) ^ 0x5eed);
  auto q = make_drill(street, sc, static_cast<int>(user_seat), probe);
  if (!q) return send_error(peer, nullptr, "scene_unavailable", "no template for street " + street);

  auto m = new_match(c, true, user_id, token);
  m->had_token = p.contains("token");
  // Taken from the question, not from the request, and read before q is moved from.
  m->hero = q->hero;
  m->question = std::move(q);
  const std::string variant = app_.drill_variant();
  json started = {{"mode", "drill"}, {"street", m->question->street}, {"action_timeout_ms", app_.options().action_timeout_ms}};
  if (sc) started["scenario"] = sc->id;
  if (variant == "scene") started["scene"] = m->question->scene_json();
  send_to(*m, "match_started", started);
  // With the variant "none" no turn opens, so an action sent to that drill is answered with
  // not_your_turn.
  if (variant != "none") offer_turn(*m);
}

void Sessions::on_resume(Conn& c, const json& env, const json& p) {
  WsPeer& peer = *c.peer;
  if (const auto& e = app_.faults().resume_error)
    return send_error(peer, nullptr, e->value("code", std::string("internal")), e->value("detail", std::string()));
  std::string id;
  if (p.contains("match_id") && p["match_id"].is_string()) id = p["match_id"].get<std::string>();
  else if (env.contains("match_id") && env["match_id"].is_string()) id = env["match_id"].get<std::string>();
  // Without a usable number this is 0, and as events count from 1, all of them are replayed.
  const uint64_t last_seq = p.contains("last_seq") && p["last_seq"].is_number_unsigned() ? p["last_seq"].get<uint64_t>() : 0;
  auto it = matches_.find(id);
  if (it == matches_.end() || it->second->closed) return send_error(peer, nullptr, "session_expired", "");
  auto m = it->second;
  const bool has_token = p.contains("token");
  const std::string token = has_token && p["token"].is_string() ? p["token"].get<std::string>() : "";
  // The session's own login, or a renewal of it: a live token of the same player.
  const User* renewed = has_token && token != m->token ? app_.accounts().user_for_token(token) : nullptr;
  // Both sides must agree on having a token: a session begun without one cannot be resumed with
  // one, nor the reverse. A different token passes if it belongs to the same user.
  const bool own_login = has_token == m->had_token && (token == m->token || (renewed && renewed->user_id == m->user_id));
  if (!own_login) return send_error(peer, nullptr, "unauthorized", "not this session's login");
  if (m->peer && m->peer != &peer) {
    // The newer connection takes the match over.
    WsPeer* old = m->peer;
    // The old connection lets go of the match before it is dropped, so it cannot act on the match
    // while its close is still under way.
    if (auto oc = conns_.find(old->id()); oc != conns_.end()) oc->second.match.reset();
    old->drop(true);
  }
  // The match this connection held before stays in matches_ without a client and can be resumed
  // itself.
  if (c.match && c.match != m && c.match->peer == &peer) c.match->peer = nullptr;
  m->peer = &peer;
  c.match = m;
  // The highest grade number the client took; a client that names none takes
  // no grade again.
  const bool named = p.contains("last_grade") && p["last_grade"].is_number_unsigned();
  const Faults& f = app_.faults();
  uint64_t last_grade = named ? p["last_grade"].get<uint64_t>() : m->grades.size();
  // keep_grades wins over resend_grades when both are set.
  if (f.keep_grades) last_grade = m->grades.size();
  else if (f.resend_grades) last_grade = 0;
  send_to(*m, "resume_ok", {{"match_id", m->id}, {"last_seq", m->seq}, {"last_grade", m->grades.size()}});
  // Grade number n sits at index n - 1, so the last number taken is the index of the next to send:
  // with three grades and last_grade 1, numbers 2 and 3 go out. The minimum covers a client naming
  // more than exist.
  size_t next_grade = static_cast<size_t>(std::min<uint64_t>(last_grade, m->grades.size()));
  json resent = json::array();  // the grade numbers that went out again
  bool cut = false;             // the connection ended at a frame of the replay: nothing more goes out
  // Sends the pending grades that were made before event seq. One with after_seq 5 goes out when
  // the loop reaches event 6, hence between 5 and 6. After a cut the index still advances, but
  // nothing is sent.
  auto grades_before = [&](uint64_t seq) {
    for (; next_grade < m->grades.size() && m->grades[next_grade].after_seq < seq; ++next_grade) {
      if (cut) continue;
      if (send(peer, "decision_feedback", m.get(), m->grades[next_grade].payload)) resent.push_back(next_grade + 1);
      else cut = true;
    }
  };
  for (const auto& [seq, frame] : m->frames) {
    grades_before(seq);
    // Goes straight to the peer, past the drop fault. After a cut these calls have no effect, as a
    // peer that is being dropped queues nothing more.
    if (seq > last_seq) peer.send_text(frame);
  }
  // Flushes the grades made after the last stored event, which no frame in the loop could trigger.
  grades_before(UINT64_MAX);
  app_.log().add({{"kind", "ws_resumed"},
                  {"conn", peer.id()},
                  {"match_id", m->id},
                  {"last_grade", named ? p["last_grade"] : json(nullptr)},
                  {"grades_sent", std::move(resent)}});
  // A drill's whole outcome is its one grade, and whether it arrived before the
  // drop is not known here. The client takes only a question's first grade.
  if (m->drill_grade) send_to(*m, "decision_feedback", *m->drill_grade);
  // Repeats the offer without arming the timer again, so reconnecting does not buy the player more
  // time.
  if (m->turn_open) {
    const Legal l = m->drill ? m->question->legal : m->table->legal(m->hero);
    send_to(*m, "your_turn", l.to_json());
  }
}

void Sessions::on_action(Conn& c, const json& env, const json& p) {
  WsPeer& peer = *c.peer;
  if (!c.match || c.match->closed) return send_error(peer, nullptr, "bad_message", "no session on this connection");
  Match& m = *c.match;
  if (!env.contains("seq") || !env["seq"].is_number_unsigned())
    return send_error(peer, &m, "bad_message", "action needs a sequence number");
  const uint64_t seq = env["seq"].get<uint64_t>();
  // A number at or below the last one is a repeat: dropped. Gaps are fine
  // (the client uses a number up even when its send fails).
  if (seq <= m.last_action_seq) return;
  m.last_action_seq = seq;
  Act act;
  if (!p.contains("action") || !read_act(p["action"], act)) return send_error(peer, &m, "bad_message", "bad action");
  if (!m.turn_open) return send_to(m, "action_rejected", {{"code", "not_your_turn"}});
  const Legal l = m.drill ? m.question->legal : m.table->legal(m.hero);
  const Check check = check_against(l, act);
  // A refused action leaves the turn open and its timer running, so the player may try again in
  // the time that remains.
  if (check != Check::Ok) return send_to(m, "action_rejected", {{"code", check_code(check)}, {"legal", l.to_json()}});
  if (m.drill) answer_drill(m, act, false);
  else play(m, act, false);
}

void Sessions::on_start_hand(Conn& c) {
  if (!c.match || c.match->closed || c.match->drill) return send_error(*c.peer, c.match.get(), "bad_message", "no match on this connection");
  Match& m = *c.match;
  if (m.table->hand_running()) return;  // the hand is still being played: nothing to deal
  deal(m);
}

void Sessions::on_end_session(Conn& c) {
  if (!c.match) {
    send(*c.peer, "session_ended", nullptr, {{"reason", "client_request"}});
    return;
  }
  // This copy keeps the match alive while close_match removes it from matches_.
  auto m = c.match;
  close_match(*m, "client_request", true);
  c.match.reset();
}

// The caller must hold a shared_ptr of its own, since the erase at the end may release the last
// other one. The notice goes out first because it needs peer, which is cleared further down.
void Sessions::close_match(Match& m, const std::string& reason, bool notify) {
  if (m.closed) return;
  if (notify) send_to(m, "session_ended", {{"reason", reason}, {"hands", m.table ? m.table->hand_no() : 0}});
  m.closed = true;
  m.turn_open = false;
  m.timer.cancel();
  if (User* u = app_.accounts().user(m.user_id)) {
    // A drill is entered in the statistics when it is answered, not when it is closed.
    if (!m.drill) close_session(u->stats, m.mark, "match", unix_ms());
  }
  m.peer = nullptr;
  matches_.erase(m.id);
}

void Sessions::deal(Match& m) {
  Table& t = *m.table;
  if (t.seat(m.hero).stack == 0) return send_to(m, "session_ended", {{"reason", "busted"}, {"hands", t.hand_no()}});
  if (!t.can_deal()) return send_to(m, "session_ended", {{"reason", "no_opponents"}, {"hands", t.hand_no()}});
  std::vector<int> deck(52);
  for (int i = 0; i < 52; ++i) deck[i] = i;
  // A Fisher-Yates shuffle: position 51 swaps with one of 0 to 51, then 50 with one of 0 to 50,
  // down to 1. Opponents draw from the same generator, so their choices influence later decks.
  for (int i = 51; i > 0; --i) std::swap(deck[i], deck[m.rng.below(static_cast<uint64_t>(i) + 1)]);
  // Taken before the blinds are posted, so they count in the hand's result.
  m.stack_at_start = t.seat(m.hero).stack;
  std::vector<json> events = t.start_hand(deck);
  // Opponents who act before the player move at once, and their events join those of the deal in
  // one batch. The hand may even end here, in which case no turn is offered.
  run_opponents(m, events);
  emit(m, events);
  if (t.hand_running() && t.to_act() == m.hero) offer_turn(m);
}

// Plays seats until it is the player's turn, the hand ends or nobody is to act. Events are
// appended for the caller to emit, not sent.
void Sessions::run_opponents(Match& m, std::vector<json>& events) {
  Table& t = *m.table;
  while (t.hand_running() && t.to_act() >= 0 && t.to_act() != m.hero) {
    const int seat = t.to_act();
    auto out = t.act(seat, m.all_in_seats.count(seat) ? all_in_act(t.legal(seat)) : choose_action(t, seat, m.rng));
    // Replaces a choice the table refused with a check if possible, else a fold. Without it the
    // same seat could stay to act and the loop would not end.
    if (out.check != Check::Ok) out = t.act(seat, t.legal(seat).can_check ? Act{ActKind::Check, 0} : Act{ActKind::Fold, 0});
    events.insert(events.end(), out.events.begin(), out.events.end());
  }
}

// Numbers and stores each event whether or not a client is attached. One that is lost to a cut
// keeps its number and reaches the client on resume.
void Sessions::emit(Match& m, const std::vector<json>& events) {
  for (const auto& e : events) {
    const uint64_t seq = ++m.seq;
    std::string frame =
        json{{"v", 1}, {"t", "event"}, {"match_id", m.id}, {"seq", seq}, {"ts", unix_ms()}, {"payload", e}}.dump();
    if (m.peer && !drop_before(*m.peer, "event")) m.peer->send_text(frame);
    m.frames.emplace_back(seq, std::move(frame));
    // The result is the stack now minus the stack before the hand: 2000 down to 1940 records -60.
    // The casts to signed come first because the unsigned difference would wrap around on a loss.
    if (e.value("type", "") == "hand_ended" && m.table && m.table->seat(m.hero).in_hand) {
      if (User* u = app_.accounts().user(m.user_id))
        u->stats.hands.push_back(
            {unix_ms(), static_cast<int64_t>(m.table->seat(m.hero).stack) - static_cast<int64_t>(m.stack_at_start)});
    }
  }
}

void Sessions::offer_turn(Match& m) {
  m.turn_open = true;
  ++m.turn_id;
  const Legal l = m.drill ? m.question->legal : m.table->legal(m.hero);
  send_to(m, "your_turn", l.to_json());
  arm_timer(m);
}

// Setting a new expiry cancels a wait still pending on this timer. The handler holds the match
// weakly, so a running clock does not keep a removed match in memory.
void Sessions::arm_timer(Match& m) {
  m.timer.expires_after(std::chrono::milliseconds(app_.options().action_timeout_ms));
  std::weak_ptr<Match> weak = matches_.count(m.id) ? matches_[m.id] : nullptr;
  const uint64_t id = m.turn_id;
  m.timer.async_wait([this, weak, id](const boost::system::error_code& ec) {
    if (ec) return;
    auto mp = weak.lock();
    // A wait that had already expired when it was cancelled still arrives without an error. The
    // turn number keeps it from playing the turn after the one it was set for.
    if (!mp || mp->closed || !mp->turn_open || mp->turn_id != id) return;
    // The timer calls this directly, outside the try block in text, so errors have to be caught
    // here.
    try {
      time_out(*mp);
    } catch (const std::exception& e) {
      if (mp->peer) send_error(*mp->peer, mp.get(), "internal", e.what());
    }
  });
}

// The player's time ran out: the service checks when that is free, else folds.
void Sessions::time_out(Match& m) {
  // Also reached from the "timeout" control. The notice precedes the action, so the client knows
  // that the event which follows was not its own.
  const Legal l = m.drill ? m.question->legal : m.table->legal(m.hero);
  const Act act = l.call_amt == 0 ? Act{ActKind::Check, 0} : Act{ActKind::Fold, 0};
  send_to(m, "timeout_fired", {{"auto", act_name(act.kind)}});
  if (m.drill) answer_drill(m, act, true);
  else play(m, act, true);
}

void Sessions::play(Match& m, const Act& act, bool auto_act) {
  Table& t = *m.table;
  m.turn_open = false;
  m.timer.cancel();
  // Recorded before the table acts, since the action changes the pot and the legal set and may
  // bring the next street. The grade must judge what the player saw.
  Spot spot;
  spot.hole = t.seat(m.hero).hole;
  spot.board = t.board();
  spot.street = t.street();
  spot.opponents = t.live_opponents(m.hero);
  spot.pot = t.pot();
  spot.bb = t.config().bb;
  spot.legal = t.legal(m.hero);
  const std::string pos = t.position(m.hero);
  auto out = t.act(m.hero, act);
  // The action was checked against the same legal set, so a refusal means the two disagree. The
  // exception becomes an "internal" error for the client.
  if (out.check != Check::Ok) throw std::logic_error("the player's action did not fit the offered set");
  // The player's action, its grade, then what follows from it.
  emit(m, {out.events.front()});
  // Sent right after the first event, so the grade carries that event's number as its after_seq.
  // It judges out.applied, the form the table gave the action.
  feedback(m, spot, out.applied, auto_act, pos, hand_class(spot.hole[0], spot.hole[1]), false);
  std::vector<json> rest(out.events.begin() + 1, out.events.end());
  run_opponents(m, rest);
  emit(m, rest);
  if (t.hand_running() && t.to_act() == m.hero) offer_turn(m);
}

// A drill has no table, so the spot comes from the question and the one event is built by hand. No
// further turn is offered afterwards.
void Sessions::answer_drill(Match& m, const Act& act, bool auto_act) {
  const DrillQuestion& q = *m.question;
  m.turn_open = false;
  m.timer.cancel();
  Spot spot;
  spot.hole = q.hole;
  spot.board = q.board;
  spot.street = q.street_idx;
  spot.opponents = q.opponents;
  spot.pot = q.pot;
  spot.legal = q.legal;
  const auto& me = q.hero_player();
  Act applied = act;
  uint64_t added = 0;
  if (act.kind == ActKind::Call) added = q.legal.call_amt;
  if (act.kind == ActKind::BetTo || act.kind == ActKind::RaiseTo) {
    applied.kind = q.legal.facing > 0 ? ActKind::RaiseTo : ActKind::BetTo;
    // Bets are given as totals for the street: with 20 already in, a raise to 60 adds 40. If only
    // 40 was left behind, that is all in; a check or fold adds 0 and does not count as such.
    added = act.to - me.bet;
  }
  const bool allin = added > 0 && added >= me.stack;
  emit(m, {{{"type", "action_taken"},
            {"hand_no", 1},
            {"seq", 1},
            {"seat", q.hero},
            {"street", q.street},
            {"action", act_json(applied)},
            {"is_allin", allin},
            {"uncalled_returned", nullptr},
            {"pot_after", q.pot + added}}});
  feedback(m, spot, applied, auto_act, position_label(q.seats, q.button, q.hero), hand_class(q.hole[0], q.hole[1]), true);
  if (User* u = app_.accounts().user(m.user_id)) close_session(u->stats, m.mark, "drill", unix_ms());
}

void Sessions::feedback(Match& m, const Spot& spot, const Act& act, bool auto_act, const std::string& pos,
                        const std::string& cls, bool drill) {
  // The counter goes up first, so the decisions of a match are seeded with 1, 2, 3 and so on, and
  // equal play under one seed gets equal grades.
  const Grade g = grade_action(spot, act, mix_seed(m.grade_seed, ++m.decisions));
  json p = {{"verdict", g.verdict},
            {"ev_loss_bb", g.ev_loss_bb},
            {"confidence", g.confidence},
            {"street", street_name(spot.street)},
            {"auto", auto_act},
            {"leak", g.leak.empty() ? json(nullptr) : json(g.leak)}};
  if (m.table) p["hand_no"] = m.table->hand_no();
  if (drill) {
    // A drill's grade gets no number and stays out of grades; on_resume sends it by a path of its
    // own.
    m.drill_grade = p;
  } else {
    // The number is the size before the insertion plus one, so it is always one more than the
    // index. Storing comes before sending, which lets a resume deliver a grade that was lost.
    p["grade_no"] = m.grades.size() + 1;
    m.grades.push_back({m.seq, p, pos, spot.hole});
  }
  send_to(m, "decision_feedback", p);
  if (User* u = app_.accounts().user(m.user_id)) {
    DecisionRecord d;
    d.unix_ms = unix_ms();
    d.street = spot.street;
    d.pos = pos;
    d.hand_class = cls;
    d.act = g.act;
    d.facing = spot.legal.call_amt > 0;
    d.verdict = g.letter;
    d.ev_loss_bb = g.ev_loss_bb;
    d.confidence = g.confidence;
    d.leak = g.leak;
    d.drill = drill;
    d.auto_act = auto_act;
    record_decision(u->stats, std::move(d));
  }
}

// Hand, stack and position fields appear only for matches with a table, so a drill's entry lacks
// them.
json Sessions::state_json() const {
  json list = json::array();
  for (const auto& [id, m] : matches_) {
    json j = {{"match_id", id},
              {"drill", m->drill},
              {"user_id", m->user_id},
              {"attached", m->peer != nullptr},
              {"seq", m->seq},
              {"turn_open", m->turn_open},
              {"last_action_seq", m->last_action_seq}};
    if (m->table) {
      json stacks = json::array();
      for (int i = 0; i < m->table->seat_count(); ++i) stacks.push_back(m->table->seat(i).stack);
      j["hand_no"] = m->table->hand_no();
      j["hand_running"] = m->table->hand_running();
      j["to_act"] = m->table->to_act();
      j["stacks"] = stacks;
      json positions = json::array();
      for (int i = 0; i < m->table->seat_count(); ++i) positions.push_back(m->table->position(i));
      j["positions"] = positions;
    }
    list.push_back(std::move(j));
  }
  return list;
}

// An empty or missing match_id selects all connections, including those without a match. The
// pointers lead into conns_ and are for use before it changes.
std::vector<Sessions::Conn*> Sessions::targets(const json& body) {
  std::vector<Conn*> out;
  const std::string id = body.value("match_id", std::string());
  for (auto& [cid, c] : conns_)
    if (id.empty() || (c.match && c.match->id == id)) out.push_back(&c);
  return out;
}

HttpResponse Sessions::control(const std::string& what, const json& body) {
  if (what == "inject") {
    const json frames = body.value("frames", json::array());
    if (!frames.is_array()) return json_response(400, {{"code", "bad_request"}, {"detail", "frames is a list"}});
    size_t sent = 0;
    for (Conn* c : targets(body)) {
      for (const auto& f : frames) {
        if (f.contains("text") && f["text"].is_string()) {
          // Sent as it stands, without an envelope and past the drop fault, so even text that is
          // not valid protocol can be put before a client.
          c->peer->send_text(f["text"].get<std::string>());
        } else if (f.contains("binary_hex") && f["binary_hex"].is_string()) {
          const std::string hex = f["binary_hex"].get<std::string>();
          std::string bytes;
          // Two digits make one byte: "0aff" becomes 0x0a and 0xff. A single digit left at the end
          // is ignored.
          for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
          c->peer->send_binary(bytes);
        } else if (f.contains("error") && f["error"].is_object()) {
          send_error(*c->peer, c->match.get(), f["error"].value("code", std::string("internal")),
                     f["error"].value("detail", std::string()));
        } else if (f.contains("envelope") && f["envelope"].is_object()) {
          json e = f["envelope"];
          // Fills in only what is absent, so a wrong version or number given on purpose survives.
          // A missing "t" is not supplied.
          if (!e.contains("v")) e["v"] = 1;
          if (!e.contains("match_id")) e["match_id"] = c->match ? json(c->match->id) : json(nullptr);
          if (!e.contains("seq")) e["seq"] = nullptr;
          if (!e.contains("ts")) e["ts"] = unix_ms();
          if (!e.contains("payload")) e["payload"] = json::object();
          c->peer->send_text(e.dump());
        } else {
          return json_response(400, {{"code", "bad_request"}, {"detail", "a frame is text, binary_hex, error or envelope"}});
        }
        ++sent;
      }
    }
    return json_response(200, {{"ok", true}, {"sent", sent}});
  }
  if (what == "drop") {
    const bool close_frame = body.value("close_frame", false);
    auto list = targets(body);
    // Iterating is fine here because drop does not remove the connection at once; that happens
    // when its read fails later.
    for (Conn* c : list) c->peer->drop(close_frame);
    return json_response(200, {{"ok", true}, {"dropped", list.size()}});
  }
  if (what == "expire") {
    auto it = matches_.find(body.value("match_id", std::string()));
    if (it == matches_.end()) return json_response(200, {{"ok", false}});
    // Held so that the match outlives the erase. The client is told nothing and its connection
    // stays open; it learns of the loss when a resume is answered with session_expired.
    auto m = it->second;
    for (auto& [cid, c] : conns_)
      if (c.match == m) c.match.reset();
    m->timer.cancel();
    m->closed = true;
    matches_.erase(it);
    return json_response(200, {{"ok", true}});
  }
  if (what == "all_in") {
    auto it = matches_.find(body.value("match_id", std::string()));
    const json seats = body.value("seats", json::array());
    if (it == matches_.end() || !it->second->table || !seats.is_array()) return json_response(200, {{"ok", false}});
    Match& m = *it->second;
    // The new list replaces the old one, so an empty list ends the control. The player's own seat
    // is skipped, and the change is felt from an opponent's next turn.
    m.all_in_seats.clear();
    for (const auto& s : seats)
      if (s.is_number_integer() && s.get<int>() != m.hero) m.all_in_seats.insert(s.get<int>());
    return json_response(200, {{"ok", true}});
  }
  if (what == "grades") {
    // Lists the numbered grades with position and hole cards added to copies, leaving the stored
    // payloads as clients receive them. A drill gives an empty list.
    auto it = matches_.find(body.value("match_id", std::string()));
    if (it == matches_.end()) return json_response(200, {{"ok", false}});
    json list = json::array();
    for (const auto& g : it->second->grades) {
      json e = g.payload;
      e["pos"] = g.pos;
      e["hole"] = g.hole;
      list.push_back(std::move(e));
    }
    return json_response(200, {{"ok", true}, {"grades", list}});
  }
  if (what == "timeout") {
    auto it = matches_.find(body.value("match_id", std::string()));
    // With no turn open there is nothing to expire, and the answer is still 200, with ok set to
    // false.
    if (it == matches_.end() || !it->second->turn_open) return json_response(200, {{"ok", false}});
    auto m = it->second;
    // Cancelled first, since the turn is played out at once and the original deadline must not
    // fire as well.
    m->timer.cancel();
    time_out(*m);
    return json_response(200, {{"ok", true}});
  }
  return error_response(404, "not_found");
}

}  // namespace standin
