#pragma once
// A small web-socket client for the stand-in's own tests: a reader thread
// queues every frame; the test thread sends and waits with time limits.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace standin_test {

struct Frame {
  bool text = true;
  std::string data;
};

class WsClient {
 public:
  WsClient() : ws_(io_) {}
  ~WsClient() { close(); }

  // Connects and upgrades at /ws; false (and why) when that fails within 3 s.
  bool connect(uint16_t port, std::string* why = nullptr) {
    namespace beast = boost::beast;
    beast::error_code failure;
    bool done = false;
    auto& tcp = beast::get_lowest_layer(ws_);
    tcp.expires_after(std::chrono::seconds(3));
    tcp.async_connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port),
                      [&](beast::error_code ec) {
                        if (ec) {
                          failure = ec;
                          return;
                        }
                        ws_.async_handshake("127.0.0.1", "/ws", [&](beast::error_code ec) {
                          failure = ec;
                          done = !ec;
                        });
                      });
    io_.run();
    io_.restart();
    if (!done) {
      if (why) *why = failure.message();
      return false;
    }
    tcp.expires_never();
    read();
    thread_ = std::thread([this] {
      try {
        io_.run();
      } catch (...) {
      }
    });
    return true;
  }

  bool send_text(const std::string& text) {
    auto done = std::make_shared<std::promise<bool>>();
    auto fut = done->get_future();
    boost::asio::post(io_, [this, text, done] {
      auto data = std::make_shared<std::string>(text);
      ws_.text(true);
      ws_.async_write(boost::asio::buffer(*data), [data, done](boost::beast::error_code ec, size_t) { done->set_value(!ec); });
    });
    return fut.wait_for(std::chrono::seconds(3)) == std::future_status::ready && fut.get();
  }

  // An envelope as the client writes it.
  bool send(const std::string& t, const nlohmann::json& payload, const nlohmann::json& match_id = nullptr,
            const nlohmann::json& seq = nullptr) {
    return send_text(nlohmann::json{{"v", 1}, {"t", t}, {"match_id", match_id}, {"seq", seq}, {"ts", 0}, {"payload", payload}}.dump());
  }

  // The next frame within the limit.
  std::optional<Frame> next(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, limit, [&] { return !frames_.empty() || ended_; })) return std::nullopt;
    if (frames_.empty()) return std::nullopt;
    Frame f = std::move(frames_.front());
    frames_.pop_front();
    return f;
  }

  // The next text frame parsed as JSON (null when it is not JSON).
  std::optional<nlohmann::json> next_json(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    for (;;) {
      auto f = next(limit);
      if (!f) return std::nullopt;
      if (f->text) return nlohmann::json::parse(f->data, nullptr, false);
    }
  }

  // Frames until one of type t arrives (the others are appended to `skipped`).
  std::optional<nlohmann::json> until(const std::string& t, std::vector<nlohmann::json>* skipped = nullptr,
                                      std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    for (;;) {
      auto j = next_json(limit);
      if (!j) return std::nullopt;
      if (j->is_object() && j->value("t", "") == t) return j;
      if (skipped) skipped->push_back(*j);
    }
  }

  // True once the service closed the connection (within the limit).
  bool ended(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return ended_; });
  }

  void close() {
    if (thread_.joinable()) {
      boost::asio::post(io_, [this] {
        boost::beast::error_code ec;
        boost::beast::get_lowest_layer(ws_).socket().close(ec);
      });
      io_.stop();
      thread_.join();
    }
  }

 private:
  void read() {
    ws_.async_read(buf_, [this](boost::beast::error_code ec, size_t) {
      std::lock_guard<std::mutex> lock(mu_);
      if (ec) {
        ended_ = true;
        cv_.notify_all();
        return;
      }
      frames_.push_back({ws_.got_text(), boost::beast::buffers_to_string(buf_.data())});
      buf_.consume(buf_.size());
      cv_.notify_all();
      read();
    });
  }

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buf_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Frame> frames_;
  bool ended_ = false;
};

}  // namespace standin_test
