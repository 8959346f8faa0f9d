#include "app/shell/login_order.h"

#include <algorithm>

namespace app::shell {

uint64_t next_login_stamp(LoginOrder& order) { return ++order.last_stamp; }

bool carries_login(api::ApiOp op) {
  return op == api::ApiOp::Guest || op == api::ApiOp::Reissue || op == api::ApiOp::DesktopPoll;
}

bool login_chosen_by_player(api::ApiOp op) { return op == api::ApiOp::DesktopPoll; }

bool may_store_login(const LoginOrder& order, const LoginSource& source) {
  if (!source.stamp) return true;
  return *source.stamp >= (source.chosen ? order.chosen_stamp : order.stored_stamp);
}

void note_login_stored(LoginOrder& order, LoginSource source) {
  // The program's own logins go by when a login was stored: any request sent
  // before now gives way to this one.
  order.stored_stamp = next_login_stamp(order);
  // The player's choices go by when they were made: a browser sign-in by
  // its poll, an import by now.
  if (source.chosen) order.chosen_stamp = std::max(order.chosen_stamp, source.stamp.value_or(order.stored_stamp));
}

void note_logins_cleared(LoginOrder& order) {
  order.stored_stamp = 0;
  order.chosen_stamp = 0;
}

}  // namespace app::shell
