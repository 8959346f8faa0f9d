/*
 * Listens on loopback, reads HTTP requests and passes them to App, and turns an upgrade at "/ws"
 * into a web socket whose frames go to App too. Control runs from Server::accept to an HttpConn,
 * which answers one request at a time or gives its socket away to a WsConn. Connection objects
 * have no owner list: the handlers of their pending operations hold them by shared_ptr, so one
 * dies when nothing is pending. App's Faults are consulted along the way, so a fault switched on
 * while a connection runs can still change its behaviour.
 */
#include "server.h"

#include <deque>
#include <iostream>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include "util.h"

namespace standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// 1 << 20 is 1048576 bytes. It bounds both an HTTP body, which is answered with 413 beyond it, and
// one web-socket message, where exceeding it fails the read and ends the connection.
constexpr size_t kBodyLimit = 1 << 20;

// The web socket's transport: a TCP stream whose writes vanish while the
// "mute" fault is in force, so that nothing at all leaves, not even what the
// web-socket layer writes by itself (the answer to the upgrade, pongs, close
// frames). A muted service then looks silent but alive, as a hung one does.
class MutableTcp {
 public:
  using executor_type = beast::tcp_stream::executor_type;
  using next_layer_type = beast::tcp_stream;

  // Faults is kept by pointer, not copied, so a change of the flag reaches open sockets. The
  // object must outlive this stream.
  MutableTcp(tcp::socket socket, const Faults& faults) : next_(std::move(socket)), faults_(&faults) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  next_layer_type& next_layer() noexcept { return next_; }
  const next_layer_type& next_layer() const noexcept { return next_; }

  template <class Buffers, class Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
    next_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  template <class Buffers, class Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
    // The flag is tested at each write, so muting can begin or end within a connection. The muted
    // branch reports the full byte count, which lets the layer above finish its operation, and
    // posts the handler because it must not run inside the call that starts the write.
    if (!faults_->mute) return next_.async_write_some(buffers, std::forward<Handler>(handler));
    // Reported as written; nothing is sent.
    asio::post(get_executor(), beast::bind_front_handler(std::forward<Handler>(handler), beast::error_code{},
                                                         beast::buffer_bytes(buffers)));
  }

 private:
  beast::tcp_stream next_;
  const Faults* faults_;
};

// Beast finds this overload through argument-dependent lookup when it tears down a stream over
// MutableTcp, a transport type it does not know. The work goes to its own version for the TCP
// stream underneath.
template <class Handler>
void async_teardown(beast::role_type role, MutableTcp& stream, Handler&& handler) {
  using beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

// One web socket after the upgrade.
class WsConn : public std::enable_shared_from_this<WsConn>, public WsPeer {
 public:
  WsConn(tcp::socket socket, App& app, uint64_t id)
      : ws_(std::move(socket), app.faults()), app_(app), id_(id), delay_timer_(app.io()) {}

  // The object must already be owned by a shared_ptr, or shared_from_this throws. Once the caller
  // lets go, the pending accept keeps it alive. If the handshake fails, nothing new is started and
  // App does not hear of the peer.
  void run(http::request<http::string_body> req) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "velmor-standin"); }));
    ws_.read_message_max(kBodyLimit);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      // Set only after a successful handshake, so that finish reports ws_closed just for peers
      // that were announced with ws_opened.
      self->open_ = true;
      self->guard([&] { self->app_.ws_opened(*self); });
      self->read();
    });
  }

  uint64_t id() const override { return id_; }
  void send_text(std::string text) override { queue(std::move(text), true); }
  void send_binary(std::string bytes) override { queue(std::move(bytes), false); }

  // With a write under way the drop is left to write_done, which runs once the queue has drained
  // or a write has failed. Meanwhile queue refuses new frames.
  void drop_after_sent() override {
    if (closing_ || finished_) return;
    drop_when_sent_ = true;
    if (!writing_) drop(false);
  }

  // Discards what is queued, but not the frame in flight. App's ws_closed is not called from here:
  // the outstanding read fails later and finish reports it, so callers can go on using their own
  // tables after this returns.
  void drop(bool close_frame) override {
    if (closing_) return;
    closing_ = true;
    outq_.clear();
    if (close_frame) {
      // A close frame is a write: it waits for the frame in flight.
      if (writing_) close_after_write_ = true;
      else send_close();
    } else {
      // No close frame, but a plain FIN: frames already sent still arrive.
      beast::error_code ec;
      auto& sock = beast::get_lowest_layer(ws_).socket();
      sock.shutdown(tcp::socket::shutdown_both, ec);
      sock.close(ec);
    }
  }

 private:
  template <class F>
  void guard(F&& f) {
    // An exception leaving a completion handler would come out of io_context's run loop and stop
    // the other connections as well.
    try {
      f();
    } catch (const std::exception& e) {
      std::cerr << "[standin] web-socket handler failed: " << e.what() << "\n";
    }
  }

  // One read is outstanding at a time, and the next starts after App has handled the message, so
  // the frames of a connection are processed in order.
  void read() {
    ws_.async_read(buf_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->finish();
      std::string data = beast::buffers_to_string(self->buf_.data());
      self->buf_.consume(self->buf_.size());
      // got_text describes the latest message, so it is asked before another read begins.
      const bool text = self->ws_.got_text();
      self->guard([&] {
        if (text) self->app_.ws_text(*self, data);
        else self->app_.ws_binary(*self, data);
      });
      // Reading goes on even after a drop, since it is the failing read that leads to finish.
      if (!self->finished_) self->read();
    });
  }

  // Runs its body once. Setting closing_ as well turns later calls of queue and drop into no-ops.
  void finish() {
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    outq_.clear();
    if (open_) guard([&] { app_.ws_closed(*this); });
  }

  void send_close() {
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
  }

  void queue(std::string data, bool text) {
    // Frames offered during a mute are discarded here, not held back, so they do not appear when
    // the mute ends.
    if (closing_ || finished_ || drop_when_sent_ || app_.faults().mute) return;
    outq_.emplace_back(std::move(data), text);
    // A web-socket stream allows one async_write at a time. If a chain of writes is running, it
    // will pick this frame up by itself.
    if (!writing_) write_next();
  }

  void write_next() {
    if (outq_.empty() || closing_) return write_done();
    writing_ = true;
    // The delay applies to each frame separately: with 50 ms, three queued frames start at about
    // 50, 100 and 150 ms. writing_ stays true during the wait, so queue cannot start a second
    // chain.
    const int64_t delay = app_.faults().frame_delay_ms;
    if (delay > 0) {
      delay_timer_.expires_after(std::chrono::milliseconds(delay));
      delay_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->closing_) return self->write_done();
        self->write_front();
      });
    } else {
      write_front();
    }
  }

  void write_front() {
    if (outq_.empty()) return write_done();
    // async_write only refers to the bytes, so they move to a member that lives until completion.
    // The text flag is a setting of the stream and must be set before the write it is meant for.
    inflight_ = std::move(outq_.front().first);
    ws_.text(outq_.front().second);
    outq_.pop_front();
    ws_.async_write(asio::buffer(inflight_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->write_done();
      ++self->sent_;
      // A negative limit turns this off. With 3, the connection drops when the third write
      // completes; 0 acts like 1, because the count is tested after a frame has gone out.
      const int64_t limit = self->app_.faults().drop_after_frames;
      if (limit >= 0 && self->sent_ >= limit) {
        // Clears writing_ before the drop. If this call already dropped or sent the close frame,
        // closing_ makes the next line do nothing.
        self->write_done();
        self->drop(false);
        return;
      }
      self->write_next();
    });
  }

  // Each chain of writes ends here, on success or failure, and this is where a drop or close frame
  // that had to wait is carried out.
  void write_done() {
    writing_ = false;
    if (drop_when_sent_) return drop(false);
    if (close_after_write_) {
      close_after_write_ = false;
      send_close();
    }
  }

  websocket::stream<MutableTcp> ws_;
  beast::flat_buffer buf_;
  App& app_;
  uint64_t id_;
  asio::steady_timer delay_timer_;
  // Waiting frames with their kind, true for text. The frame being written is no longer in here
  // but in inflight_.
  std::deque<std::pair<std::string, bool>> outq_;
  std::string inflight_;
  bool close_after_write_ = false;
  bool drop_when_sent_ = false;  // drop_after_sent: nothing more is queued
  bool writing_ = false;
  bool open_ = false;
  bool closing_ = false;
  bool finished_ = false;
  int64_t sent_ = 0;
};

// One HTTP connection; hands an upgrade at "/ws" over to WsConn.
class HttpConn : public std::enable_shared_from_this<HttpConn> {
 public:
  HttpConn(tcp::socket socket, App& app, uint64_t id)
      : stream_(std::move(socket)), app_(app), id_(id), timer_(app.io()) {}

  void start() { read(); }

 private:
  void read() {
    // A Beast parser serves a single message, so each request gets a new one. buf_ is kept, as it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(std::chrono::seconds(120));
    http::async_read(stream_, buf_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->on_read(ec);
    });
  }

  void on_read(beast::error_code ec) {
    // The rest of the oversized body is still unread, so the connection cannot be reused and
    // closes after the answer.
    if (ec == http::error::body_limit) {
      respond(error_response(413, "too_large"), false);
      return;
    }
    if (ec) return close();
    auto req = parser_->release();
    // Lifts the 120-second read deadline, which would otherwise also cut off a deliberately
    // delayed answer.
    stream_.expires_never();
    if (websocket::is_upgrade(req)) return upgrade(std::move(req));

    HttpRequest r;
    r.conn = id_;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    // "/a?b=1" gives the path "/a" and the query "b=1". Without a question mark q is npos, and
    // substr then takes the whole target.
    const size_t q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    // Names are lower-cased so that lookups need one spelling. Repeated fields are joined: values
    // "1" and "2" under one name become "1, 2".
    for (const auto& f : req) {
      std::string name(f.name_string());
      for (auto& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      auto& slot = r.headers[name];
      slot = slot.empty() ? std::string(f.value()) : slot + ", " + std::string(f.value());
    }
    r.body = std::move(req.body());
    HttpResponse res;
    try {
      res = app_.handle_http(r);
    } catch (const std::exception& e) {
      res = error_response(500, "internal");
    }
    if (res.close) return close();
    if (res.stall) return stall();
    const bool keep = req.keep_alive();
    const std::string accept = r.headers.count("accept-encoding") ? r.headers["accept-encoding"] : "";
    // force_gzip compresses even for a client that did not offer it and with the option off;
    // allow_gzip needs the option, a non-empty body and the client's consent.
    const bool gzip = res.force_gzip || (res.allow_gzip && app_.options().gzip && !res.body.empty() &&
                                         accept.find("gzip") != std::string::npos);
    if (gzip) {
      res.body = gzip_compress(res.body);
      res.headers.emplace_back("Content-Encoding", "gzip");
    }
    if (res.delay_ms > 0) {
      timer_.expires_after(std::chrono::milliseconds(res.delay_ms));
      timer_.async_wait([self = shared_from_this(), res = std::move(res), keep](beast::error_code ec) {
        if (!ec) self->respond(res, keep);
      });
      return;
    }
    respond(res, keep);
  }

  void respond(const HttpResponse& res, bool keep) {
    // The message is shared with the completion handler because async_write does not copy it.
    // Reading resumes only after the write, so answers leave in the order of the requests.
    auto msg = std::make_shared<http::response<http::string_body>>();
    msg->version(11);
    msg->result(static_cast<unsigned>(res.status));
    msg->set(http::field::server, "velmor-standin");
    if (!res.content_type.empty()) msg->set(http::field::content_type, res.content_type);
    for (const auto& [k, v] : res.headers) msg->set(k, v);
    msg->body() = res.body;
    msg->keep_alive(keep);
    if (res.chunked) msg->chunked(true);
    else msg->prepare_payload();
    http::async_write(stream_, *msg, [self = shared_from_this(), msg, keep](beast::error_code ec, size_t) {
      if (ec || !keep) return self->close();
      self->read();
    });
  }

  // Holds the connection without answering until the peer goes away.
  void stall() {
    // What the peer sends is read and thrown away, because a pending read is how its departure
    // gets noticed. The buffer is captured so that it outlives the call.
    auto sink = std::make_shared<std::array<char, 512>>();
    stream_.socket().async_read_some(asio::buffer(*sink), [self = shared_from_this(), sink](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->stall();
    });
  }

  void upgrade(http::request<http::string_body> req) {
    const std::string target(req.target());
    if (target.substr(0, target.find('?')) != "/ws") {
      respond(error_response(404, "not_found"), false);
      return;
    }
    Faults& f = app_.faults();
    // Counts down per upgrade: 2 resets the next two. A wrong path has been refused above and uses
    // none up.
    if (f.reset_next > 0) {
      --f.reset_next;
      app_.log().add({{"kind", "ws_reset"}, {"conn", id_}});
      beast::error_code ec;
      // Lingering with a timeout of zero makes close send a reset instead of an orderly FIN.
      stream_.socket().set_option(asio::socket_base::linger(true, 0), ec);
      stream_.socket().close(ec);
      return;
    }
    if (f.stall_upgrade) {
      app_.log().add({{"kind", "ws_stalled"}, {"conn", id_}});
      return stall();
    }
    // The socket leaves this object, which has nothing pending any more and goes away when its
    // handler returns.
    std::make_shared<WsConn>(stream_.release_socket(), app_, id_)->run(std::move(req));
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buf_;
  std::optional<http::request_parser<http::string_body>> parser_;
  App& app_;
  uint64_t id_;
  asio::steady_timer timer_;
};

}  // namespace

// App keeps a plain pointer to this object, withdrawn in the destructor, so App must outlive the
// Server.
Server::Server(asio::io_context& io, App& app) : io_(io), app_(app), pause_timer_(io) { app_.set_net(this); }

Server::~Server() { app_.set_net(nullptr); }

// Returns an empty string on success, else the error text. A step runs only if those before it
// succeeded, and the acceptor is stored at the end, so a non-null one is already listening.
std::string Server::open(Listener& l) {
  beast::error_code ec;
  auto acc = std::make_unique<tcp::acceptor>(io_);
  acc->open(l.endpoint.protocol(), ec);
  if (!ec) acc->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec && l.endpoint.address().is_v6()) acc->set_option(asio::ip::v6_only(true), ec);
  if (!ec) acc->bind(l.endpoint, ec);
  if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return ec.message();
  // Asking for port 0 lets the system choose; storing the result makes a later reopening use the
  // same port.
  l.endpoint = acc->local_endpoint();
  l.acceptor = std::move(acc);
  return {};
}

// IPv4 comes first because IPv6 must take the port it received. An IPv4 failure is returned, while
// failing to open ::1 merely leaves that address out.
std::variant<uint16_t, std::string> Server::listen(uint16_t port, bool ipv6) {
  auto v4 = std::make_unique<Listener>();
  v4->endpoint = tcp::endpoint(asio::ip::make_address("127.0.0.1"), port);
  if (auto err = open(*v4); !err.empty()) return "127.0.0.1:" + std::to_string(port) + ": " + err;
  const uint16_t bound = v4->endpoint.port();
  listeners_.push_back(std::move(v4));
  if (ipv6) {
    auto v6 = std::make_unique<Listener>();
    v6->endpoint = tcp::endpoint(asio::ip::make_address("::1"), bound);
    if (open(*v6).empty()) listeners_.push_back(std::move(v6));
  }
  for (auto& l : listeners_) accept(*l);
  return bound;
}

// The captured reference stays valid when listeners_ grows, as the vector holds pointers. Other
// accept errors than cancellation do not end the loop while the acceptor is open.
void Server::accept(Listener& l) {
  if (!l.acceptor) return;
  l.acceptor->async_accept([this, &l](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !l.acceptor || !l.acceptor->is_open()) return;
    if (!ec) {
      const uint64_t id = next_conn_++;
      // Frames are small and many: no waiting for acknowledgements.
      beast::error_code nd;
      socket.set_option(tcp::no_delay(true), nd);
      try {
        std::make_shared<HttpConn>(std::move(socket), app_, id)->start();
      } catch (const std::exception& e) {
        std::cerr << "[standin] connection failed: " << e.what() << "\n";
      }
    }
    accept(l);
  });
}

// Closing the acceptors cancels their pending accepts and leaves established connections alone.
// Calling this again during a pause re-arms the timer, so the pause is counted from the latest
// call.
void Server::pause_listening(int64_t ms) {
  for (auto& l : listeners_) {
    if (!l->acceptor) continue;
    beast::error_code ec;
    l->acceptor->close(ec);
    l->acceptor.reset();
  }
  app_.log().add({{"kind", "listen_paused"}, {"ms", ms}});
  pause_timer_.expires_after(std::chrono::milliseconds(ms));
  pause_timer_.async_wait([this](beast::error_code ec) {
    if (ec) return;
    for (auto& l : listeners_) {
      if (l->acceptor) continue;
      if (auto err = open(*l); !err.empty()) {
        std::cerr << "[standin] cannot listen again: " << err << "\n";
        continue;
      }
      accept(*l);
    }
    app_.log().add({{"kind", "listen_resumed"}});
  });
}

}  // namespace standin
