#pragma once
// Sockets of the stand-in: one port on 127.0.0.1 (and ::1 when available)
// serves HTTP and the web-socket upgrade at "/ws".
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app.h"

namespace standin {

class Server : public NetControl {
 public:
  Server(boost::asio::io_context& io, App& app);
  ~Server() override;

  // Binds the loopback addresses; the port actually bound, or an error text.
  std::variant<uint16_t, std::string> listen(uint16_t port, bool ipv6);
  void pause_listening(int64_t ms) override;

 private:
  struct Listener {
    boost::asio::ip::tcp::endpoint endpoint;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor;
  };
  std::string open(Listener& l);
  void accept(Listener& l);

  boost::asio::io_context& io_;
  App& app_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  boost::asio::steady_timer pause_timer_;
  uint64_t next_conn_ = 1;
};

}  // namespace standin
