// Which late login reply may still be stored.
#include "app/shell/login_order.h"

#include <gtest/gtest.h>

#include <functional>

namespace app::shell {
namespace {

using api::ApiOp;

TEST(LoginOrder, ALateReplyGivesWayOnlyToALoginFromALaterRequest) {
  // Two requests sent in turn (stamps 1 and 2), then what happens before the
  // reply of the first lands.
  const struct {
    const char* name;
    bool reply_chosen;  // the first request is a browser-login poll
    std::function<void(LoginOrder&, uint64_t second)> meanwhile;
    bool stored;
  } cases[] = {
      {"nothing stored meanwhile", false, [](LoginOrder&, uint64_t) {}, true},
      {"an import after it was sent", false, [](LoginOrder& o, uint64_t) { note_login_stored(o, {}); }, false},
      {"the login of the request sent after it", false,
       [](LoginOrder& o, uint64_t second) { note_login_stored(o, {second, false}); }, false},
      {"a browser sign-in sent after it", false,
       [](LoginOrder& o, uint64_t second) { note_login_stored(o, {second, true}); }, false},
      {"a login cleared after an import", false,
       [](LoginOrder& o, uint64_t) {
         note_login_stored(o, {});
         note_logins_cleared(o);
       },
       true},
      {"a browser sign-in after a guest login sent after it", true,
       [](LoginOrder& o, uint64_t second) { note_login_stored(o, {second, false}); }, true},
      {"a browser sign-in after an import", true, [](LoginOrder& o, uint64_t) { note_login_stored(o, {}); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoginOrder order;
    const uint64_t first = next_login_stamp(order);
    const uint64_t second = next_login_stamp(order);
    EXPECT_LT(first, second);
    c.meanwhile(order, second);
    EXPECT_EQ(may_store_login(order, {first, c.reply_chosen}), c.stored);
  }
}

// A browser sign-in older than an import stays overtaken after a guest
// login (the import's renewal) replaced that import; an import and the
// reply of the request sent last are always stored.
TEST(LoginOrder, APlayersChoiceIsOvertakenOnlyByALaterChoice) {
  LoginOrder order;
  const uint64_t poll = next_login_stamp(order);
  EXPECT_TRUE(may_store_login(order, {}));
  note_login_stored(order, {});  // an import
  const uint64_t renewal = next_login_stamp(order);
  EXPECT_TRUE(may_store_login(order, {renewal, false}));
  note_login_stored(order, {renewal, false});
  EXPECT_FALSE(may_store_login(order, {poll, true}));
  EXPECT_FALSE(may_store_login(order, {poll, false}));

  // A sign-in stored over a later guest login: an earlier guest login still gives way.
  LoginOrder o2;
  const uint64_t guest = next_login_stamp(o2);
  const uint64_t sign_in = next_login_stamp(o2);
  const uint64_t guest_again = next_login_stamp(o2);
  note_login_stored(o2, {guest_again, false});
  ASSERT_TRUE(may_store_login(o2, {sign_in, true}));
  note_login_stored(o2, {sign_in, true});
  EXPECT_FALSE(may_store_login(o2, {guest, false}));
}

// The program's own logins go by the order of storing: a guest login sent
// while a browser sign-in's poll was under way gives way to that sign-in,
// stored after it went; one sent after the sign-in was stored does not.
TEST(LoginOrder, TheProgramsOwnLoginsGiveWayToAnyLoginStoredAfterTheyWent) {
  LoginOrder order;
  const uint64_t poll = next_login_stamp(order);
  const uint64_t guest = next_login_stamp(order);
  ASSERT_TRUE(may_store_login(order, {poll, true}));
  note_login_stored(order, {poll, true});
  EXPECT_FALSE(may_store_login(order, {guest, false}));
  const uint64_t renewal = next_login_stamp(order);
  EXPECT_TRUE(may_store_login(order, {renewal, false}));
  // The sign-in still gives way only to a later choice of the player's.
  EXPECT_TRUE(may_store_login(order, {poll, true}));
  note_logins_cleared(order);
  EXPECT_TRUE(may_store_login(order, {guest, false}));
}

TEST(LoginOrder, RepliesThatCarryALogin) {
  for (int i = 0; i < api::kApiOpCount; ++i) {
    const ApiOp op = static_cast<ApiOp>(i);
    const bool login = op == ApiOp::Guest || op == ApiOp::Reissue || op == ApiOp::DesktopPoll;
    EXPECT_EQ(carries_login(op), login) << api::api_op_name(op);
    EXPECT_EQ(login_chosen_by_player(op), op == ApiOp::DesktopPoll) << api::api_op_name(op);
  }
}

}  // namespace
}  // namespace app::shell
