/*
 * Declares the handler that greets web-socket peers and answers their pings; it keeps only a
 * reference to the App, which must therefore outlive it.
 */
#pragma once
// The web-socket session protocol at "/ws".
#include <string>

#include <nlohmann/json.hpp>

#include "app.h"

namespace standin {

class Sessions {
 public:
  explicit Sessions(App& app) : app_(app) {}
  void opened(WsPeer& peer);
  void text(WsPeer& peer, const std::string& text);
  void binary(WsPeer& peer, const std::string& bytes);
  void closed(WsPeer& peer);
  nlohmann::json state_json() const;
  HttpResponse control(const std::string& what, const nlohmann::json& body);

 private:
  App& app_;
};

}  // namespace standin
