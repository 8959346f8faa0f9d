#pragma once
// Which late login reply may still be stored. Every login request (guest
// login, renewal, browser-login poll) and every stored login takes the next
// stamp. A login the program made (a guest login, a renewal) gives way to any
// login stored after its request was sent; a login the player chose (a
// browser sign-in) only to another the player chose later (an import made
// after its poll was sent). So a guest login that lands after an import or a
// browser sign-in leaves that login in place, and a browser sign-in is never
// lost to a guest login that landed during its poll.
#include <cstdint>
#include <optional>

#include "api/api_op.h"

namespace app::shell {

struct LoginOrder {
  uint64_t last_stamp = 0;    // the stamp given last
  uint64_t stored_stamp = 0;  // the stamp the latest login took when stored; 0: none since start or clearing
  // The latest choice of a login the player made (an import: when stored; a
  // browser sign-in: when its poll went); 0: none since start or clearing.
  uint64_t chosen_stamp = 0;
};

// Where a login to be stored came from: the stamp of its request (none:
// made now, an import, which takes the next stamp) and whether the player
// chose it.
struct LoginSource {
  std::optional<uint64_t> stamp;
  bool chosen = true;
};

// The stamp of a login request sent now.
uint64_t next_login_stamp(LoginOrder& order);

// The operations whose replies carry a login: Guest, Reissue, DesktopPoll.
bool carries_login(api::ApiOp op);
// The player chose the login of `op`'s reply (a browser sign-in), rather
// than the program (a guest login, a renewal).
bool login_chosen_by_player(api::ApiOp op);

// A login of `source` may be stored: not when a login was stored after its
// request was sent (for one the player chose: when a later choice of the
// player's was stored).
bool may_store_login(const LoginOrder& order, const LoginSource& source);
// The login of `source` is stored now; it takes the next stamp.
void note_login_stored(LoginOrder& order, LoginSource source);
// The local data was cleared, which stores no login: the replies of requests
// sent before are stored as if none had been stored this run.
void note_logins_cleared(LoginOrder& order);

}  // namespace app::shell
