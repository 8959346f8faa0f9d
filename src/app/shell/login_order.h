#pragma once
// Which late login reply may still be stored. Every login request (guest
// login, renewal, browser-login poll) and every pasted import takes the next
// stamp. A login the program made (a guest login, a renewal) gives way to any
// login stored from a later stamp; a login the player chose (a browser
// sign-in) only to another the player chose later. So a guest login that
// lands after an import leaves the import in place, and a browser sign-in is
// never lost to a guest login that landed during its poll.
#include <cstdint>
#include <optional>

#include "api/api_op.h"

namespace app::shell {

struct LoginOrder {
  uint64_t last_stamp = 0;    // the stamp given last
  uint64_t stored_stamp = 0;  // the latest stamp a stored login came from; 0: none since start or clearing
  uint64_t chosen_stamp = 0;  // the same for the logins the player chose (an import, a browser sign-in)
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

// A login of `source` may be stored: not when a login was stored from a
// later stamp (for one the player chose: a later one the player chose).
bool may_store_login(const LoginOrder& order, const LoginSource& source);
// The login of `source` is stored now.
void note_login_stored(LoginOrder& order, LoginSource source);
// The local data was cleared, which stores no login: the replies of requests
// sent before are stored as if none had been stored this run.
void note_logins_cleared(LoginOrder& order);

}  // namespace app::shell
