#pragma once
// The stand-in's state and request handling, independent of the sockets:
// the server (server.h) hands every HTTP request and web-socket frame here.
// Everything runs on the one thread of the io_context, so nothing is locked.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "accounts.h"
#include "faults.h"
#include "options.h"
#include "reqlog.h"
#include "rng.h"

namespace standin {

struct HttpRequest {
  uint64_t conn = 0;
  std::string method;
  std::string target;                         // path and query as sent
  std::string path;                           // without the query
  std::string query;                          // after '?', empty when none
  std::map<std::string, std::string> headers; // names in lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool force_gzip = false;   // gzip whatever the request accepts
  bool allow_gzip = true;    // gzip when the request accepts it
  int64_t delay_ms = 0;
  bool stall = false;        // never answer
  bool close = false;        // close without answering
  bool chunked = false;      // chunked transfer instead of Content-Length
};

// What the socket layer offers to the handlers.
class NetControl {
 public:
  virtual ~NetControl() = default;
  // Stops listening for ms milliseconds: connections are refused meanwhile.
  virtual void pause_listening(int64_t ms) = 0;
};

// One open web socket, as the protocol sees it.
class WsPeer {
 public:
  virtual ~WsPeer() = default;
  virtual uint64_t id() const = 0;
  virtual void send_text(std::string text) = 0;
  virtual void send_binary(std::string bytes) = 0;
  // Ends the connection: with a close frame, or abruptly.
  virtual void drop(bool close_frame) = 0;
  // Ends the connection abruptly once the frames sent so far are written;
  // frames sent after this call never go out.
  virtual void drop_after_sent() = 0;
};

class Sessions;

class App {
 public:
  App(boost::asio::io_context& io, Options opts);
  ~App();

  HttpResponse handle_http(const HttpRequest& req);

  // Web-socket side (the protocol lives in sessions.cpp).
  void ws_opened(WsPeer& peer);
  void ws_text(WsPeer& peer, const std::string& text);
  void ws_binary(WsPeer& peer, const std::string& bytes);
  void ws_closed(WsPeer& peer);

  void set_net(NetControl* net) { net_ = net; }
  boost::asio::io_context& io() { return io_; }
  Options& options() { return opts_; }
  Faults& faults() { return faults_; }
  RequestLog& log() { return log_; }
  Accounts& accounts() { return accounts_; }
  uint64_t seed() const { return seed_; }
  bool test_control() const { return opts_.test_control; }
  std::string drill_variant() const {
    return faults_.drill_variant.empty() ? opts_.drill_variant : faults_.drill_variant;
  }

 private:
  HttpResponse route(const HttpRequest& req);
  HttpResponse route_control(const HttpRequest& req);
  HttpResponse apply_rule(const HttpRequest& req, bool& handled);
  HttpResponse web_page(const HttpRequest& req);
  HttpResponse web_login(const HttpRequest& req);
  HttpResponse auth_token(const HttpRequest& req);
  nlohmann::json meta_json() const;

  boost::asio::io_context& io_;
  Options opts_;
  uint64_t seed_;
  Faults faults_;
  RequestLog log_;
  Accounts accounts_;
  NetControl* net_ = nullptr;
  std::unique_ptr<Sessions> sessions_;
};

HttpResponse json_response(int status, const nlohmann::json& body);
HttpResponse error_response(int status, const std::string& code);

}  // namespace standin
