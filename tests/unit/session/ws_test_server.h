#pragma once
// A scripted loopback web-socket peer for the session tests. Each accepted
// TCP connection runs the test's script on its own thread with blocking calls.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "unit/session/test_certs.h"

namespace wstest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

enum class ReadEnd { Text, Binary, CloseFrame, Eof, Timeout, Error };

struct Frame {
  ReadEnd end = ReadEnd::Error;
  std::string text;
  Clock::time_point at;
};

// One accepted connection, as the script sees it.
class Peer {
 public:
  virtual ~Peer() = default;
  // Completes TLS (when used) and the upgrade; keeps the request.
  virtual bool accept() = 0;
  // Next message or how the read ended, waiting at most `timeout`.
  virtual Frame read(std::chrono::milliseconds timeout) = 0;
  virtual void send(const std::string& text) = 0;
  virtual void send_binary(const std::string& bytes) = 0;
  // Ends the TCP connection without a close frame.
  virtual void drop() = 0;
  virtual void send_close() = 0;
  http::request<http::empty_body> request;

  // Reads until a text frame of type `t` (by substring) arrives; none on timeout or end.
  std::optional<std::string> read_type(const std::string& t, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      Frame f = read(std::max(left, std::chrono::milliseconds(1)));
      if (f.end != ReadEnd::Text && f.end != ReadEnd::Binary) return std::nullopt;
      if (f.end == ReadEnd::Text && f.text.find("\"t\":\"" + t + "\"") != std::string::npos) return f.text;
    }
    return std::nullopt;
  }
};

namespace detail {
// Each peer has its own runtime: a read that times out stays pending and the
// next read() keeps waiting for the same message, so the stream stays usable.
template <class Next>
class PeerT final : public Peer {
 public:
  PeerT(tcp::socket::native_handle_type fd, ssl::context* ctx) : ws_(make_ws(ioc_, ctx)) {
    beast::get_lowest_layer(ws_).assign(tcp::v4(), fd);
  }
  ~PeerT() override {
    drop();
    ioc_.restart();
    ioc_.poll();
  }

  bool accept() override {
    beast::error_code ec;
    if constexpr (!std::is_same_v<Next, tcp::socket>) {
      ws_.next_layer().handshake(ssl::stream_base::server, ec);
      if (ec) return false;
    }
    beast::flat_buffer buf;
    http::request_parser<http::empty_body> parser;
    http::read(ws_.next_layer(), buf, parser, ec);
    if (ec) return false;
    request = parser.get();
    ws_.accept(request, ec);
    return !ec;
  }

  Frame read(std::chrono::milliseconds timeout) override {
    if (!slot_) {
      slot_ = std::make_shared<Slot>();
      auto slot = slot_;
      ws_.async_read(slot->buf, [slot](beast::error_code ec, size_t) {
        slot->done = true;
        slot->ec = ec;
      });
    }
    const auto until = Clock::now() + timeout;
    while (!slot_->done && Clock::now() < until) {
      ioc_.restart();
      ioc_.run_one_until(until);
    }
    Frame f;
    f.at = Clock::now();
    if (!slot_->done) {
      f.end = ReadEnd::Timeout;
      return f;
    }
    auto slot = std::move(slot_);
    const beast::error_code ec = slot->ec;
    if (!ec) {
      f.end = ws_.got_text() ? ReadEnd::Text : ReadEnd::Binary;
      f.text = beast::buffers_to_string(slot->buf.data());
    } else if (ec == websocket::error::closed) {
      f.end = ReadEnd::CloseFrame;
    } else if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == ssl::error::stream_truncated) {
      f.end = ReadEnd::Eof;
    } else {
      f.end = ReadEnd::Error;
      f.text = ec.message();
    }
    return f;
  }

  void send(const std::string& text) override { write(text, true); }
  void send_binary(const std::string& bytes) override { write(bytes, false); }
  void drop() override {
    beast::error_code ec;
    auto& sock = beast::get_lowest_layer(ws_);
    if (!sock.is_open()) return;
    sock.shutdown(tcp::socket::shutdown_both, ec);
    sock.close(ec);
  }
  void send_close() override {
    auto done = std::make_shared<bool>(false);
    ws_.async_close(websocket::close_code::normal, [done](beast::error_code) { *done = true; });
    while (!*done) {
      ioc_.restart();
      if (ioc_.run_one() == 0) break;
    }
  }

 private:
  struct Slot {
    beast::flat_buffer buf;
    bool done = false;
    beast::error_code ec;
  };
  static websocket::stream<Next> make_ws(asio::io_context& ioc, ssl::context* ctx) {
    if constexpr (std::is_same_v<Next, tcp::socket>) {
      return websocket::stream<Next>(ioc);
    } else {
      return websocket::stream<Next>(ioc, *ctx);
    }
  }
  void write(const std::string& data, bool text) {
    auto done = std::make_shared<bool>(false);
    auto keep = std::make_shared<std::string>(data);
    ws_.text(text);
    ws_.async_write(asio::buffer(*keep), [done, keep](beast::error_code, size_t) { *done = true; });
    while (!*done) {
      ioc_.restart();
      if (ioc_.run_one() == 0) break;
    }
  }

  asio::io_context ioc_;
  websocket::stream<Next> ws_;
  std::shared_ptr<Slot> slot_;
};
}  // namespace detail

enum class Tls { None, Localhost, OtherHost };

class Server {
 public:
  using Script = std::function<void(Peer&, int index)>;

  // `script` runs once per accepted connection (index from 0). With
  // `raw_stall`, connections are accepted and left silent (no upgrade).
  explicit Server(Script script, Tls tls = Tls::None, bool raw_stall = false)
      : script_(std::move(script)), tls_(tls), raw_stall_(raw_stall), acceptor_(ioc_) {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(ep.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(ep);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    if (tls_ != Tls::None) {
      ctx_ = std::make_unique<ssl::context>(ssl::context::tls_server);
      const char* cert = tls_ == Tls::Localhost ? test_certs::k_localhost_pem : test_certs::k_other_pem;
      const char* key = tls_ == Tls::Localhost ? test_certs::k_localhost_key : test_certs::k_other_key;
      ctx_->use_certificate_chain(asio::buffer(std::string(cert)));
      ctx_->use_private_key(asio::buffer(std::string(key)), ssl::context::pem);
    }
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~Server() {
    stop();
    std::lock_guard lk(mu_);
    for (auto& t : workers_) t.join();
  }

  // Stops accepting. Connections already queued are taken (and their scripts
  // started) first, so connections() is final afterwards.
  void stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    beast::error_code ec;
    // Wake the blocking accept with a connection of our own, queued behind the others.
    tcp::socket s(ioc_);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    thread_.join();
    acceptor_.close(ec);
  }

  uint16_t port() const { return port_; }
  std::string url(const std::string& host = "127.0.0.1") const {
    return std::string(tls_ == Tls::None ? "ws://" : "wss://") + host + ":" + std::to_string(port_) + "/ws";
  }
  int connections() const { return accepted_.load(); }

 private:
  void accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket sock(ioc_);
      acceptor_.accept(sock, ec);
      if (stopping_) return;
      if (ec) continue;
      const int index = accepted_++;
      if (raw_stall_) {
        std::lock_guard lk(mu_);
        stalled_.push_back(std::move(sock));
        continue;
      }
      std::lock_guard lk(mu_);
      workers_.emplace_back([this, index, s = std::move(sock)]() mutable {
        std::unique_ptr<Peer> peer;
        const auto fd = s.release();
        if (tls_ == Tls::None) {
          peer = std::make_unique<detail::PeerT<tcp::socket>>(fd, nullptr);
        } else {
          peer = std::make_unique<detail::PeerT<ssl::stream<tcp::socket>>>(fd, ctx_.get());
        }
        script_(*peer, index);
      });
    }
  }

  Script script_;
  Tls tls_;
  bool raw_stall_;
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::unique_ptr<ssl::context> ctx_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<tcp::socket> stalled_;
  std::thread thread_;
};

// A loopback port with nothing listening on it for as long as this lives. The
// port stays bound and never listens, so a connection is refused and no other
// socket can take it meanwhile: neither a listener of a test running in
// parallel nor an outgoing connection's local port.
class ClosedPort {
 public:
  // A fresh port.
  ClosedPort() : sock_(ioc_) {
    sock_.open(tcp::v4());
    sock_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port_ = sock_.local_endpoint().port();
  }
  // A port a server has just stopped listening on; its remaining connections
  // may still hold the port, hence SO_REUSEADDR (other sockets that bind port 0
  // still pass it over).
  explicit ClosedPort(uint16_t port) : sock_(ioc_), port_(port) {
    sock_.open(tcp::v4());
    sock_.set_option(tcp::socket::reuse_address(true));
    sock_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  uint16_t port() const { return port_; }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/ws"; }

 private:
  asio::io_context ioc_;
  tcp::socket sock_;
  uint16_t port_ = 0;
};

}  // namespace wstest
