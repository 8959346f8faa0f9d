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
  const uint64_t stamp = source.stamp ? *source.stamp : next_login_stamp(order);
  // A browser sign-in stored over a later guest login leaves that later
  // stamp in force for the program's own logins.
  order.stored_stamp = std::max(order.stored_stamp, stamp);
  if (source.chosen) order.chosen_stamp = std::max(order.chosen_stamp, stamp);
}

void note_logins_cleared(LoginOrder& order) {
  order.stored_stamp = 0;
  order.chosen_stamp = 0;
}

}  // namespace app::shell
