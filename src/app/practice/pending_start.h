#pragma once
// A start pressed while it cannot go: no login is held, or the service
// refused the login it carried and a renewal is under way. It goes once a
// login (a newer one, after a refusal) is stored; leaving the page it was
// pressed on, or pressing another start, drops or replaces it.
#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/page.h"

namespace app::practice {

struct PendingStart {
  enum class Kind : uint8_t { Match, Drill, Reconnect };
  Kind kind = Kind::Match;
  uint8_t seats = 6;                   // a match's table size
  std::string street;                  // a drill's street scope
  std::optional<std::string> scenario;
  std::optional<std::string> label;
  shell::Page page;                    // where it was pressed
  // Set when the service refused this start's login: it goes only with a
  // login stored after that one (a login count above this).
  std::optional<uint64_t> refused_login;
};

}  // namespace app::practice
