#include "session/session.h"

#include <pthread.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "session/ws_url.h"
#include "util/log.h"
#include "util/text.h"

namespace session {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

using Done = std::function<void(error_code)>;
using ReadDone = std::function<void(error_code, bool /*text*/)>;

// One web-socket connection, plain or TLS.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  virtual ~Conn() = default;
  // Lookup, TCP, TLS and upgrade; `done` runs once.
  virtual void async_open(const WsUrl& url, Done done) = 0;
  virtual void async_write_text(std::shared_ptr<const std::string> text, Done done) = 0;
  virtual void async_read(beast::flat_buffer& buf, ReadDone done) = 0;
  // Ends the TCP connection at once, without a web-socket close message;
  // pending operations complete with an error.
  virtual void close_tcp() = 0;
};

template <bool Tls>
class ConnT final : public Conn {
  using Next = std::conditional_t<Tls, ssl::stream<tcp::socket>, tcp::socket>;

 public:
  ConnT(asio::io_context& ioc, ssl::context* ctx, size_t max_message, std::chrono::milliseconds handshake_limit,
        std::chrono::milliseconds idle_limit)
      : resolver_(ioc), ws_(make_ws(ioc, ctx)) {
    ws_.auto_fragment(false);  // one message, one frame
    ws_.read_message_max(max_message);
    // The handshake limit also bounds the closing handshake after a close frame
    // of the service. Pings of its own when the line is quiet: a connection on
    // which nothing at all arrives fails its read with a time-out (a drop).
    ws_.set_option(websocket::stream_base::timeout{handshake_limit, idle_limit, true});
  }

  void async_open(const WsUrl& url, Done done) override {
    auto self = std::static_pointer_cast<ConnT>(shared_from_this());
    resolver_.async_resolve(url.host, url.port,
                            [self, url, done](error_code ec, tcp::resolver::results_type results) {
                              if (!ec && self->closed_) ec = asio::error::operation_aborted;
                              if (ec) return done(ec);
                              self->on_resolved(url, results, done);
                            });
  }

  void async_write_text(std::shared_ptr<const std::string> text, Done done) override {
    auto self = shared_from_this();
    ws_.text(true);
    ws_.async_write(asio::buffer(*text), [self, text, done](error_code ec, size_t) { done(ec); });
  }

  void async_read(beast::flat_buffer& buf, ReadDone done) override {
    auto self = std::static_pointer_cast<ConnT>(shared_from_this());
    ws_.async_read(buf, [self, done](error_code ec, size_t) { done(ec, self->ws_.got_text()); });
  }

  void close_tcp() override {
    closed_ = true;
    resolver_.cancel();
    error_code ignored;
    auto& sock = beast::get_lowest_layer(ws_);
    if (sock.is_open()) {
      sock.shutdown(tcp::socket::shutdown_both, ignored);
      sock.close(ignored);
    }
  }

 private:
  static websocket::stream<Next, false> make_ws(asio::io_context& ioc, ssl::context* ctx) {
    if constexpr (Tls) {
      return websocket::stream<Next, false>(ioc, *ctx);
    } else {
      return websocket::stream<Next, false>(ioc);
    }
  }

  void on_resolved(const WsUrl& url, const tcp::resolver::results_type& results, Done done) {
    auto self = std::static_pointer_cast<ConnT>(shared_from_this());
    asio::async_connect(beast::get_lowest_layer(ws_), results, [self, url, done](error_code ec, const tcp::endpoint&) {
      if (!ec && self->closed_) ec = asio::error::operation_aborted;
      if (ec) return done(ec);
      // Small frames go out at once rather than waiting for the previous one's acknowledgement.
      error_code ignored;
      beast::get_lowest_layer(self->ws_).set_option(tcp::no_delay(true), ignored);
      if constexpr (Tls) {
        self->start_tls(url, done);
      } else {
        self->upgrade(url, done);
      }
    });
  }

  void start_tls(const WsUrl& url, Done done) {
    if constexpr (Tls) {
      auto self = std::static_pointer_cast<ConnT>(shared_from_this());
      auto& stream = ws_.next_layer();
      if (!url.host_is_ip && !SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str())) {
        return done(error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
      }
      stream.set_verify_mode(ssl::verify_peer);
      stream.set_verify_callback(ssl::host_name_verification(url.host));
      stream.async_handshake(ssl::stream_base::client, [self, url, done](error_code ec) {
        if (!ec && self->closed_) ec = asio::error::operation_aborted;
        if (ec) return done(ec);
        self->upgrade(url, done);
      });
    }
  }

  void upgrade(const WsUrl& url, Done done) {
    auto self = shared_from_this();
    ws_.async_handshake(url.host_header, url.target, [self, done](error_code ec) { done(ec); });
  }

  tcp::resolver resolver_;
  websocket::stream<Next, false> ws_;
  bool closed_ = false;
};

// Lets the command channel's wake hook reach the runtime only while it exists.
struct WakeTarget {
  std::mutex mu;
  asio::io_context* ioc = nullptr;
};

// A read of the next message, kept across passes of the select.
struct ReadSlot {
  beast::flat_buffer buf;
  bool in_flight = false;
  bool done = false;
  bool text = false;
  error_code ec;
  proto::MonoTime at;  // when the read completed: the frame's receipt
};

struct Live {
  std::shared_ptr<Conn> conn;
  std::shared_ptr<ReadSlot> read = std::make_shared<ReadSlot>();
  Clock::time_point next_ping;
  std::optional<Clock::time_point> timer_armed_for;
  std::unique_ptr<asio::steady_timer> ping_timer;
  bool answered = false;  // the service answered this connection's first message
};

enum class Outcome { Dropped, Closing, ResumeRefused };

class SessionTask {
 public:
  SessionTask(asio::io_context& ioc, std::string url, SessionStart start, std::optional<std::string> token,
              util::Sender<SessionEvent> events, util::Receiver<SessionCommand>& commands, SessionOptions opts)
      : ioc_(ioc),
        url_(std::move(url)),
        start_(std::move(start)),
        token_(std::move(token)),
        commands_(commands),
        opts_(std::move(opts)),
        rng_(std::random_device{}()) {
    wire_.events = std::move(events);
    if (start_.resume) {
      // Taken up where an earlier session gave up: every connection resumes.
      const proto::ResumePoint& r = *start_.resume;
      start_sent_ = true;
      wire_.started = true;
      wire_.match_id = r.match_id;
      wire_.last_seq = r.last_seq;
      wire_.last_grade = r.last_grade;
      action_seq_ = r.action_seq;
      if (r.deal_pending) deal_asked_at_ = wire_.deals_answered;
    }
  }

  void run() {
    status(ConnState::Connecting);
    for (;;) {
      std::string failure;
      std::shared_ptr<Conn> conn = attempt(failure);
      if (!conn) {
        if (attempts_ >= opts_.timing.max_retries) {
          give_up(std::move(failure));
          return;
        }
        ++attempts_;
        sleep(opts_.timing.retry_delay);
        status(ConnState::Reconnecting);
        continue;
      }
      // A resume is reported once the service has answered it ("resume_ok"):
      // a connection dropped or refused before that has resumed nothing.
      if (!start_sent_) status(ConnState::Connected);

      bool written = false;
      if (!start_sent_) {
        written = send(*conn, first_message());
        if (written) start_sent_ = true;
      } else if (wire_.match_id) {
        wire_.resumed_to.reset();
        written = send(*conn, proto::resume_message(*wire_.match_id, wire_.last_seq, wire_.last_grade, token_));
        wire_.resume_pending = written;
        if (written) after_resume();
      } else {
        conn->close_tcp();
        fatal("连接已断开");
        return;
      }
      if (!written) {
        conn->close_tcp();
        status(ConnState::Connecting);
        continue;
      }

      Live live;
      live.conn = conn;
      live.next_ping = Clock::now();
      live.ping_timer = std::make_unique<asio::steady_timer>(ioc_);
      const Outcome outcome = running(live);
      if (outcome == Outcome::Closing) {
        stop_live(live);
        status(ConnState::Closed);
        return;
      }
      if (outcome == Outcome::ResumeRefused) {
        // The service will not take the match up again: nothing to retry.
        stop_live(live);
        fatal("对局无法恢复");
        return;
      }
      if (!wire_.match_id) {
        stop_live(live);
        fatal("连接已断开");
        return;
      }
      // A connection dropped before its first message was answered counts
      // as a failed attempt: a service that takes connections but never
      // answers on them runs the retries out as one that refuses them.
      if (!live.answered) {
        if (attempts_ >= opts_.timing.max_retries) {
          stop_live(live);
          give_up("连接已断开");
          return;
        }
        ++attempts_;
      }
      status(ConnState::Reconnecting);
      sleep(opts_.timing.retry_delay);
      stop_live(live);
      status(ConnState::Connecting);
    }
  }

 private:
  // --- waiting on the runtime -------------------------------------------------

  template <class Pred>
  void run_until(Pred pred) {
    while (!pred()) {
      if (ioc_.run_one() == 0) throw std::runtime_error("session runtime stopped");
    }
  }

  void sleep(std::chrono::milliseconds d) {
    asio::steady_timer t(ioc_, d);
    auto fired = std::make_shared<bool>(false);
    t.async_wait([fired](error_code) { *fired = true; });
    run_until([&] { return *fired; });
  }

  // --- events -----------------------------------------------------------------

  proto::MonoTime mono_now() const { return opts_.monotonic ? opts_.monotonic() : Clock::now(); }
  // An event of the task's own, stamped as made now.
  template <class E>
  void report(E e) {
    wire_.events.send(SessionEvent{std::move(e), mono_now()});
  }
  void status(ConnState s) { report(SessionEvent::Status{s}); }
  void voided(uint64_t count) {
    if (count == 0) return;
    util::log_line(util::fill("[ws] 断线期间的动作已作废:{}", count));
    report(SessionEvent::ActionsVoided{count});
  }
  void fatal(std::string message, std::optional<proto::ResumePoint> resume = std::nullopt) {
    report(SessionEvent::Fatal{std::move(message), std::move(resume)});
  }

  // The retries ran out: the last event says where a new session could take
  // the match up again.
  void give_up(std::string message) {
    std::optional<proto::ResumePoint> resume;
    if (start_sent_ && wire_.match_id) resume = proto::ResumePoint{*wire_.match_id, wire_.last_seq, action_seq_, deal_pending(), wire_.last_grade};
    voided(sift_actions());
    fatal(std::move(message), std::move(resume));
  }

  // A deal asked for and not answered, sent or still waiting here.
  bool deal_pending() {
    if (deal_unanswered()) return true;
    while (auto c = commands_.try_recv()) held_.push_back(std::move(*c));
    auto is_deal = [](const SessionCommand& c) { return std::holds_alternative<SessionCommand::StartHand>(c.data); };
    return (pending_cmd_ && is_deal(*pending_cmd_)) || std::any_of(held_.begin(), held_.end(), is_deal);
  }

  // --- connecting -------------------------------------------------------------

  std::shared_ptr<Conn> make_conn(const WsUrl& url) {
    const auto limit = opts_.timing.connect_timeout;
    const auto idle = opts_.timing.idle_limit;
    if (!url.tls) return std::make_shared<ConnT<false>>(ioc_, nullptr, opts_.max_message_bytes, limit, idle);
    if (!tls_) {
      tls_ = std::make_unique<ssl::context>(ssl::context::tls_client);
      tls_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
      tls_->set_default_verify_paths();
      if (!opts_.extra_ca_file.empty()) tls_->load_verify_file(opts_.extra_ca_file);
      tls_->set_verify_mode(ssl::verify_peer);
    }
    return std::make_shared<ConnT<true>>(ioc_, tls_.get(), opts_.max_message_bytes, limit, idle);
  }

  // One attempt within the time limit; none with `failure` set when it fails.
  std::shared_ptr<Conn> attempt(std::string& failure) {
    std::string url_error;
    std::optional<WsUrl> url = parse_ws_url(url_, url_error);
    if (!url) {
      failure = util::fill("连接失败:{}", url_error);
      return nullptr;
    }
    std::shared_ptr<Conn> conn;
    try {
      conn = make_conn(*url);
    } catch (const std::exception& e) {
      tls_.reset();
      failure = util::fill("连接失败:{}", e.what());
      return nullptr;
    }
    struct State {
      bool done = false;
      bool timed_out = false;
      error_code ec;
    };
    auto st = std::make_shared<State>();
    conn->async_open(*url, [st](error_code ec) {
      if (st->done) return;
      st->done = true;
      st->ec = ec;
    });
    asio::steady_timer limit(ioc_, opts_.timing.connect_timeout);
    limit.async_wait([st, conn](error_code ec) {
      if (ec || st->done) return;
      st->timed_out = true;
      conn->close_tcp();  // also cancels the name lookup
    });
    // A timed-out attempt is over at once, even while a name lookup still runs.
    run_until([&] { return st->done || st->timed_out; });
    limit.cancel();
    if (st->timed_out) {
      failure = "连接超时";
    } else if (st->ec) {
      failure = util::fill("连接失败:{}", st->ec.message());
    } else {
      return conn;
    }
    conn->close_tcp();
    return nullptr;
  }

  proto::ClientMessage first_message() const {
    if (auto* m = std::get_if<SessionStart::Match>(&start_.data)) return proto::start_match_message(m->seats, token_);
    const auto& d = std::get<SessionStart::Drill>(start_.data);
    return proto::start_drill_message(d.street, d.scenario, token_);
  }

  // --- writing ----------------------------------------------------------------

  // Writes one envelope as a text frame and waits until it is written.
  bool send(Conn& conn, const proto::ClientMessage& m) {
    const auto now = opts_.clock ? opts_.clock() : std::chrono::system_clock::now();
    auto text = std::make_shared<const std::string>(proto::encode_envelope(proto::make_envelope(m, now)));
    auto st = std::make_shared<std::optional<error_code>>();
    conn.async_write_text(text, [st](error_code ec) { *st = ec; });
    run_until([&] { return st->has_value(); });
    return !st->value();
  }

  // --- running ----------------------------------------------------------------

  enum class Source { Command, Socket, Ping };

  bool command_ready() {
    if (pending_cmd_) return true;
    if (!held_.empty()) {
      pending_cmd_ = std::move(held_.front());
      held_.pop_front();
      return true;
    }
    pending_cmd_ = commands_.try_recv();
    return pending_cmd_.has_value() || commands_.disconnected();
  }

  // --- after a resume ---------------------------------------------------------

  bool deal_unanswered() const { return deal_asked_at_ && wire_.deals_answered == *deal_asked_at_; }

  void after_resume() {
    replaying_ = true;
    // A "start_hand" lost with the old connection is asked again once the
    // replay shows that no hand answered it.
    resend_deal_ = deal_unanswered();
    // Actions still waiting here were chosen on turns offered before the drop;
    // the service offers an open turn again after its replay, so sending them
    // as well would act twice on one decision.
    voided(sift_actions());
  }

  // Takes the actions still waiting out of the commands; how many there were.
  uint64_t sift_actions() {
    std::deque<SessionCommand> keep;
    uint64_t dropped = 0;
    auto sift = [&](SessionCommand c) {
      if (std::holds_alternative<SessionCommand::Action>(c.data)) {
        ++dropped;
      } else {
        keep.push_back(std::move(c));
      }
    };
    if (pending_cmd_) sift(std::move(*pending_cmd_));
    pending_cmd_.reset();
    for (auto& c : held_) sift(std::move(c));
    while (auto c = commands_.try_recv()) sift(std::move(*c));
    held_ = std::move(keep);
    return dropped;
  }

  // Once the replay up to resume_ok's last_seq is decoded.
  void after_frame(Conn& conn) {
    if (!replaying_ || !wire_.resumed_to || wire_.last_seq < *wire_.resumed_to) return;
    replaying_ = false;
    report(SessionEvent::ResumeDone{});
    if (resend_deal_ && deal_unanswered() && !end_ahead()) send(conn, proto::start_hand_message(wire_.match_id));
    resend_deal_ = false;
  }

  // The match is ending: its end was asked, before now or by a command
  // still waiting (the commands waiting are read into held_ to see).
  bool end_ahead() {
    if (end_coming_) return true;
    while (auto c = commands_.try_recv()) held_.push_back(std::move(*c));
    auto ends = [](const SessionCommand& c) { return std::holds_alternative<SessionCommand::EndComing>(c.data); };
    if (pending_cmd_ && ends(*pending_cmd_)) return true;
    return std::any_of(held_.begin(), held_.end(), ends);
  }

  void start_read(Live& live) {
    auto slot = live.read;
    if (slot->in_flight || slot->done) return;
    slot->in_flight = true;
    // The handler may run after the task has gone (aborted at its end): it
    // holds its own copy of the clock.
    live.conn->async_read(slot->buf, [slot, clock = opts_.monotonic](error_code ec, bool text) {
      slot->in_flight = false;
      slot->done = true;
      slot->ec = ec;
      slot->text = text;
      if (!ec) slot->at = clock ? clock() : Clock::now();
    });
  }

  void arm_ping(Live& live) {
    if (live.timer_armed_for == live.next_ping) return;
    live.timer_armed_for = live.next_ping;
    live.ping_timer->expires_at(live.next_ping);
    live.ping_timer->async_wait([](error_code) {});  // only wakes the loop
  }

  // One pass of the three-way wait; the start of the rotation is random so no
  // source is favoured when several are ready.
  Source poll_session_select(Live& live) {
    for (;;) {
      const bool ready[3] = {command_ready(), live.read->done, Clock::now() >= live.next_ping};
      if (ready[0] || ready[1] || ready[2]) {
        const int first = std::uniform_int_distribution<int>(0, 2)(rng_);
        for (int k = 0; k < 3; ++k) {
          const int i = (first + k) % 3;
          if (ready[i]) return static_cast<Source>(i);
        }
      }
      start_read(live);
      arm_ping(live);
      if (ioc_.run_one() == 0) throw std::runtime_error("session runtime stopped");
    }
  }

  Outcome running(Live& live) {
    for (;;) {
      switch (poll_session_select(live)) {
        case Source::Command: {
          std::optional<SessionCommand> cmd = std::move(pending_cmd_);
          pending_cmd_.reset();
          if (!cmd) return Outcome::Closing;  // every sender is gone
          if (std::holds_alternative<SessionCommand::EndComing>(cmd->data)) {
            end_coming_ = true;
          } else if (std::holds_alternative<SessionCommand::StartHand>(cmd->data)) {
            if (end_ahead()) break;  // asked before the end, sent after it: no hand now
            deal_asked_at_ = wire_.deals_answered;
            resend_deal_ = false;  // this one goes out on the live connection
            send(*live.conn, proto::start_hand_message(wire_.match_id));
          } else if (auto* a = std::get_if<SessionCommand::Action>(&cmd->data)) {
            ++action_seq_;
            if (!send(*live.conn, proto::action_message(wire_.match_id, action_seq_, a->action))) voided(1);
          } else if (std::holds_alternative<SessionCommand::EndSession>(cmd->data)) {
            send(*live.conn, proto::end_session_message(wire_.match_id));
            sleep(opts_.timing.end_wait);
            return Outcome::Closing;
          } else {
            return Outcome::Closing;
          }
          break;
        }
        case Source::Socket: {
          auto slot = live.read;
          slot->done = false;
          if (slot->ec) return Outcome::Dropped;
          if (slot->text) {
            const std::string text = beast::buffers_to_string(slot->buf.data());
            slot->buf.consume(slot->buf.size());
            wire_.received = slot->at;
            proto::decode_server_message(wire_, text);
            if (wire_.resume_refused) return Outcome::ResumeRefused;
            if (!live.answered && wire_.started && !wire_.resume_pending) {
              live.answered = true;
              attempts_ = 0;
            }
            after_frame(*live.conn);
          } else {
            slot->buf.consume(slot->buf.size());  // binary: ignored
          }
          break;
        }
        case Source::Ping: {
          const auto now = Clock::now();
          // A late tick is taken once; the next is due a period after it.
          const bool late = now > live.next_ping + std::chrono::milliseconds(5);
          live.next_ping = (late ? now : live.next_ping) + opts_.timing.ping_period;
          send(*live.conn, proto::ping_message());
          break;
        }
      }
    }
  }

  void stop_live(Live& live) {
    if (live.ping_timer) live.ping_timer->cancel();
    live.conn->close_tcp();
  }

  asio::io_context& ioc_;
  const std::string url_;
  const SessionStart start_;
  const std::optional<std::string> token_;
  util::Receiver<SessionCommand>& commands_;
  const SessionOptions opts_;
  std::minstd_rand rng_;
  std::unique_ptr<ssl::context> tls_;

  proto::WireState wire_;
  uint64_t action_seq_ = 0;
  bool start_sent_ = false;
  uint32_t attempts_ = 0;
  std::optional<SessionCommand> pending_cmd_;
  std::deque<SessionCommand> held_;  // taken from the channel at a resume, in order
  // The last "start_hand": wire_.deals_answered when it was sent; answered once that count moves on.
  std::optional<uint64_t> deal_asked_at_;
  bool resend_deal_ = false;  // it went out before the last drop
  bool replaying_ = false;    // from "resume" until the replay is decoded
  bool end_coming_ = false;  // the match ends after its resume: no hand is asked for
};

void run_on_own_runtime(std::string url, SessionStart start, std::optional<std::string> token,
                        util::Sender<SessionEvent> events, util::Receiver<SessionCommand> commands,
                        SessionOptions options) noexcept {
  try {
    std::unique_ptr<asio::io_context> ioc;
    try {
      ioc = std::make_unique<asio::io_context>(1);
    } catch (const std::exception& e) {
      util::log_line(util::fill("[ws] internal error: runtime: {}", e.what()));
      return;
    }
    auto wake = std::make_shared<WakeTarget>();
    {
      std::lock_guard lk(wake->mu);
      wake->ioc = ioc.get();
    }
    commands.set_wake([wake] {
      std::lock_guard lk(wake->mu);
      if (wake->ioc) asio::post(*wake->ioc, [] {});
    });
    {
      auto guard = asio::make_work_guard(*ioc);
      try {
        SessionTask task(*ioc, std::move(url), std::move(start), std::move(token), std::move(events), commands,
                         std::move(options));
        task.run();
      } catch (const std::exception& e) {
        util::log_line(util::fill("[ws] internal error: {}", e.what()));
      }
    }
    // The task has dropped the event sender; stop taking wake-ups, drop the
    // command receiver, then let aborted operations finish.
    {
      std::lock_guard lk(wake->mu);
      wake->ioc = nullptr;
    }
    commands.close();
    ioc->restart();
    ioc->poll();
  } catch (...) {
    // Nothing may leave the thread.
  }
}

}  // namespace

void run_session_thread(std::string url, SessionStart start, std::optional<std::string> token,
                        util::Sender<SessionEvent> events, util::Receiver<SessionCommand> commands,
                        SessionOptions options) noexcept {
  // The channel ends with its last sender, dropped here last: once the end is
  // seen, this thread holds no connection and no OpenSSL state, so the
  // process may exit at once (OpenSSL's exit clean-up would otherwise miss
  // the state of a thread that is still finishing).
  util::Sender<SessionEvent> end_mark = events;
  run_on_own_runtime(std::move(url), std::move(start), std::move(token), std::move(events), std::move(commands),
                     std::move(options));
  OPENSSL_thread_stop();
}

std::pair<CommandSender, EventReceiver> spawn_session(std::string url, SessionStart start,
                                                      std::optional<std::string> token) {
  return spawn_session(std::move(url), std::move(start), std::move(token), SessionOptions{});
}

std::pair<CommandSender, EventReceiver> spawn_session(std::string url, SessionStart start,
                                                      std::optional<std::string> token, SessionOptions options) {
  auto [cmd_tx, cmd_rx] = util::make_channel<SessionCommand>();
  auto [ev_tx, ev_rx] = util::make_channel<SessionEvent>();
  try {
    std::thread t([url = std::move(url), start = std::move(start), token = std::move(token), ev = std::move(ev_tx),
                   cmds = std::move(cmd_rx), options = std::move(options)]() mutable noexcept {
      pthread_setname_np(pthread_self(), "ws-session");
      run_session_thread(std::move(url), std::move(start), std::move(token), std::move(ev), std::move(cmds),
                         std::move(options));
    });
    t.detach();
  } catch (const std::exception& e) {
    util::log_line(util::fill("internal error: spawn ws thread: {}", e.what()));
    std::abort();
  }
  return {std::move(cmd_tx), std::move(ev_rx)};
}

}  // namespace session
