#pragma once
// The web-socket session protocol at "/ws": matches with a real dealer,
// drill questions, grading, time-outs, resume, and the test-only frame
// injection. Matches live on when their connection drops, so that a
// "resume" can replay what was missed.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.h"
#include "dealer.h"
#include "policy.h"

namespace standin {

class Sessions {
 public:
  explicit Sessions(App& app);
  ~Sessions();

  void opened(WsPeer& peer);
  void text(WsPeer& peer, const std::string& text);
  void binary(WsPeer& peer, const std::string& bytes);
  void closed(WsPeer& peer);
  nlohmann::json state_json() const;
  // Test control under /__test/ws/: "inject", "drop", "expire", "timeout", "all_in", "grades".
  HttpResponse control(const std::string& what, const nlohmann::json& body);

  struct Match;

 private:
  struct Conn {
    WsPeer* peer = nullptr;
    std::shared_ptr<Match> match;
  };

  // The "drop_before_type" fault for a frame of type t about to be sent: drops
  // the connection after what it has sent so far; true when the frame must not go.
  bool drop_before(WsPeer& peer, const std::string& t);
  // False when the "drop_before_type" fault took the frame's place.
  bool send(WsPeer& peer, const std::string& t, const Match* m, const nlohmann::json& payload);
  void send_to(Match& m, const std::string& t, const nlohmann::json& payload);
  void send_error(WsPeer& peer, const Match* m, const std::string& code, const std::string& detail);

  // Who the "token" of a start or resume names; false after an error was sent.
  bool resolve_user(WsPeer& peer, const nlohmann::json& payload, std::string& user_id, std::string& token);
  bool may_start(Conn& c, const nlohmann::json& payload, std::string& user_id, std::string& token);
  void on_start_match(Conn& c, const nlohmann::json& payload);
  void on_start_drill(Conn& c, const nlohmann::json& payload);
  void on_resume(Conn& c, const nlohmann::json& env, const nlohmann::json& payload);
  void on_action(Conn& c, const nlohmann::json& env, const nlohmann::json& payload);
  void on_start_hand(Conn& c);
  void on_end_session(Conn& c);

  std::shared_ptr<Match> new_match(Conn& c, bool drill, const std::string& user_id, const std::string& token);
  void deal(Match& m);
  void run_opponents(Match& m, std::vector<nlohmann::json>& events);
  void emit(Match& m, const std::vector<nlohmann::json>& events);
  void offer_turn(Match& m);
  void arm_timer(Match& m);
  void time_out(Match& m);
  void play(Match& m, const Act& act, bool auto_act);
  void answer_drill(Match& m, const Act& act, bool auto_act);
  void feedback(Match& m, const Spot& spot, const Act& act, bool auto_act, const std::string& pos,
                const std::string& cls, bool drill);
  void close_match(Match& m, const std::string& reason, bool notify);
  std::vector<Conn*> targets(const nlohmann::json& body);

  App& app_;
  std::map<uint64_t, Conn> conns_;
  std::map<std::string, std::shared_ptr<Match>> matches_;
  uint64_t counter_ = 0;
};

}  // namespace standin
