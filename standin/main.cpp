// velmor-standin: a loopback stand-in of the training service for the
// end-to-end tests and for offline practice ("本地联调", http://localhost:8080).
#include <csignal>
#include <iostream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "app.h"
#include "options.h"
#include "server.h"

int main(int argc, char** argv) {
  auto parsed = standin::parse_options(argc, argv);
  // Help arrives as the error alternative with the text "help": it prints just the usage and exits
  // with 0, while a real error adds its text and exits with 2.
  if (auto* err = std::get_if<std::string>(&parsed)) {
    if (*err != "help") std::cerr << "velmor-standin: " << *err << "\n";
    std::cerr << standin::usage_text();
    return *err == "help" ? 0 : 2;
  }
  auto opts = std::get<standin::Options>(parsed);
  // With the default action, a write to a socket the client has closed could end the process;
  // ignored, such a write fails with an error code instead.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    boost::asio::io_context io(1);
    standin::App app(io, opts);
    standin::Server server(io, app);
    auto bound = server.listen(static_cast<uint16_t>(opts.port), opts.ipv6);
    if (auto* err = std::get_if<std::string>(&bound)) {
      std::cerr << "velmor-standin: cannot listen on " << *err << "\n";
      return 1;
    }
    // Port 0 asks for a free port, so the announced number has to come from the bound result, not
    // from opts.port.
    const uint16_t port = std::get<uint16_t>(bound);
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
    // The first line on stdout names the port; the harness waits for it.
    std::cout << "VELMOR_STANDIN_PORT=" << port << std::endl;
    std::cerr << "[standin] listening on http://127.0.0.1:" << port << " (seed " << app.seed()
              << (opts.test_control ? ", test control on" : "") << ")\n";
    // An exception from a handler leaves io.run() without stopping the context, so calling run()
    // again continues with the remaining work. A normal return, as after io.stop(), ends the loop.
    for (;;) {
      try {
        io.run();
        break;
      } catch (const std::exception& e) {
        std::cerr << "[standin] handler failed: " << e.what() << "\n";
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "velmor-standin: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
