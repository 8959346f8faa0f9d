/*
 * Checks the logic behind the shell's dialogs and account lines without drawing anything. The
 * plain tests feed tables of inputs to functions that work on text, settings or time. The fixture
 * tests act on a shared `app`: they open a dialog or set its state by hand, call the function
 * behind a button, then look at the state left, the toasts, the saved settings text and `started`,
 * the list of requests begun. Opening an editor comes before filling its fields, since opening
 * clears them.
 */
#include "app/shell/dialogs.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/shell/account.h"
#include "platform/platform.h"
#include "shell_pages_support.h"

namespace app::shell {
namespace {

using api::ApiOp;
using Ops = std::vector<ApiOp>;

TEST(Dialogs, NicknameCut) {
  // Thirty characters of three UTF-8 bytes each, 90 bytes in all. The cut counts characters, so 24
  // of them remain, which is the first 72 bytes.
  const std::string thirty = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
  const struct {
    std::string in;
    // Empty means no nickname is left after trimming. The trimming also takes the ideographic
    // space U+3000, not just the ASCII one.
    std::optional<std::string> out;
  } cases[] = {
      {thirty, thirty.substr(0, 24 * 3)},
      {"   ", std::nullopt},
      {"\u3000小明\u3000 ", "小明"},
      {"", std::nullopt},
      {" abc ", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_nickname(c.in), c.out) << c.in;
}

TEST(Account, UserIdShortening) {
  // The limit is in bytes, yet a character is not split: "pseudo-" and eight digits take 15 bytes,
  // so 一 fills up to 18. With one digit fewer it ends at 17, and 二 no longer fits.
  const struct {
    std::string in, out;
  } cases[] = {
      {"pseudo-0123456789a", "pseudo-0123456789a"},     // 18 bytes: whole
      {"pseudo-0123456789ab", "pseudo-0123456789a…"},   // 19: first 18
      {"pseudo-01234567一二", "pseudo-01234567一…"},    // "一" ends at the 18th byte
      {"pseudo-0123456一二", "pseudo-0123456一…"},      // the 18th byte starts "二": cut before it
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_user_id(c.in), c.out) << c.in;
}

TEST(Account, GoogleLoginAndAboutLine) {
  config::Config cfg;
  EXPECT_FALSE(login_is_google(cfg));
  cfg.token = config::TokenSave{"t", "Supabase", "u", std::nullopt};
  EXPECT_FALSE(login_is_google(cfg));  // letter case counts
  cfg.token->kind = "supabase";
  EXPECT_TRUE(login_is_google(cfg));
  // The whole line is compared, version number included, so a change of that number has to be made
  // here too.
  EXPECT_EQ(about_version_line(), "澜石德扑AI · Linux 原生桌面版 v0.3.3");
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class DialogState : public testing::ShellState {};

TEST_F(DialogState, ProfileSaveWithoutALoginSendsNothing) {
  open_profile_editor(app);
  EXPECT_EQ(app.dialog, OpenDialog::EditProfile);
  // Nothing but spaces, one of them ideographic, so the cut leaves no nickname to store. The save
  // still closes the dialog.
  app.edit_nickname = "  \u3000 ";
  save_profile_editor(app);
  EXPECT_FALSE(app.config.nickname);
  EXPECT_FALSE(app.config.level);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(app.dialog);
}

TEST_F(DialogState, ProfileSaveSendsTheCutNicknameAndTheLevel) {
  reset(true);
  app.config.level = "reg";
  open_profile_editor(app);
  // Prefilling is a separate step after opening; once both have run, the saved level stands in the
  // edit field.
  prefill_profile_editor(app);
  EXPECT_EQ(app.edit_level, std::optional<std::string>("reg"));
  app.edit_level = "new";
  app.edit_nickname = " 小明 ";
  save_profile_editor(app);
  EXPECT_EQ(app.config.nickname, std::optional<std::string>("小明"));
  EXPECT_EQ(app.config.level, std::optional<std::string>("new"));
  // The whole list is compared: one save makes exactly one request, with nickname and level going
  // together.
  EXPECT_EQ(started, Ops{ApiOp::ProfilePut});
  EXPECT_NE(saved_settings().find("\"nickname\": \"小明\""), std::string::npos);
  EXPECT_TRUE(app.edit_nickname.empty());
}

TEST_F(DialogState, CancelKeepsTheLevelChoiceUntilTheNextOpening) {
  open_profile_editor(app);
  app.edit_level = "some";
  app.edit_nickname = "x";
  cancel_profile_editor(app);
  EXPECT_FALSE(app.dialog);
  EXPECT_TRUE(app.edit_nickname.empty());
  // Cancelling empties the nickname but not the level. The old choice goes only when
  // open_profile_editor runs again, so the editor has to be opened through it.
  EXPECT_EQ(app.edit_level, std::optional<std::string>("some"));
  open_profile_editor(app);
  EXPECT_FALSE(app.edit_level);
}

TEST_F(DialogState, ManualImport) {
  app.manual_import_text = "left over";
  open_manual_import(app);
  EXPECT_TRUE(app.manual_import_text.empty());
  app.manual_import_text = "not login data";
  import_manual_login(app);
  // Text that cannot be read leaves the dialog open and the login unset, so the player can paste
  // again.
  EXPECT_EQ(app.dialog, OpenDialog::ManualLoginImport);
  ASSERT_EQ(app.toasts.size(), 1u);
  EXPECT_EQ(app.toasts.back().text, "导入数据无法识别:请复制完整 JSON");
  EXPECT_FALSE(app.config.token);

  // The kind is stored as given, but the toast depends on its exact spelling: "SUPABASE" is kept
  // in capitals and still announced as a guest.
  const struct {
    const char* kind;
    const char* toast;
  } cases[] = {{"supabase", "导入成功:已绑定 Google 账号 √"}, {"guest", "导入成功:游客身份"},
               {"SUPABASE", "导入成功:游客身份"}};
  for (const auto& c : cases) {
    // A successful import closes the dialog and empties the text, so each round has to set both
    // again.
    app.dialog = OpenDialog::ManualLoginImport;
    app.manual_import_text =
        std::string(R"({"token":"t1","kind":")") + c.kind + R"(","user_id":"u1"})";
    import_manual_login(app);
    EXPECT_FALSE(app.dialog);
    ASSERT_TRUE(app.config.token);
    EXPECT_EQ(app.config.token->kind, c.kind);
    EXPECT_TRUE(app.manual_import_text.empty());
    EXPECT_EQ(app.toasts.back().text, c.toast);
  }
  EXPECT_NE(saved_settings().find("\"t1\""), std::string::npos);
}

TEST_F(DialogState, BrowserWaitCountsFromTheFirstOpening) {
  EXPECT_FALSE(login_wait_seconds(app));
  std::vector<std::string> opened;
  // The hook records the address in place of a real browser. It holds `opened` by reference, so it
  // must be removed before this test returns.
  platform::set_open_url_hook([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  app.login_nonce = "0123456789abcdef0123456789abcdef";
  app.login_started = app.now();
  app.dialog = OpenDialog::BrowserLoginWait;
  // Whole seconds are counted, rounded down: 7.9 s gives 7.
  advance(std::chrono::milliseconds(7900));
  EXPECT_EQ(login_wait_seconds(app), std::optional<uint64_t>(7));
  reopen_browser_login(app);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("/?desktop_login=0123456789abcdef0123456789abcdef"), std::string::npos);
  // Opening the page again keeps the start time and the same nonce, so the wait is not lengthened.
  EXPECT_EQ(login_wait_seconds(app), std::optional<uint64_t>(7));
  cancel_browser_login(app);
  EXPECT_FALSE(app.login_nonce);
  EXPECT_FALSE(app.dialog);
  reopen_browser_login(app);  // nothing pending: nothing opened
  EXPECT_EQ(opened.size(), 1u);
  platform::set_open_url_hook(nullptr);
}

TEST(Dialogs, SpinnerTurnsSixRadiansASecond) {
  using std::chrono::milliseconds;
  // At 500 ms the angle is 0.5 × 6 = 3 radians. At 2000 ms it is 12, less one turn of about 6.283,
  // so about 5.717.
  struct Case {
    milliseconds running;
    float angle;
  } cases[] = {
      {milliseconds(0), 0.0f},
      {milliseconds(500), 3.0f},
      {milliseconds(2000), 12.0f - 2.0f * 3.14159265f},  // past one turn: back into [0, 2π)
      {milliseconds(-40), 0.0f},                          // a clock that went back
  };
  for (const Case& c : cases) EXPECT_NEAR(spinner_angle(c.running), c.angle, 1e-4f) << c.running.count();
}

// Every setting goes back to its default but the consent and the service
// chosen, where the new guest login goes.
TEST_F(DialogState, ClearingLocalDataKeepsOnlyTheConsentAndTheService) {
  reset(true);
  app.config.nickname = "n";
  app.config.level = "reg";
  app.config.server = "custom";
  app.config.custom_http = "http://10.0.0.1:8080";
  app.config.feedback_toasts = false;
  app.config.table_seats = 9;
  app.config.auto_continue = true;
  app.config.last_rating_seen = 1500.0;
  app.me = api::MeProfile{"u", std::nullopt, std::nullopt};
  app.diagnosis_json = util::Json::object();
  app.rejected_login = config::TokenSave{"g", "guest", "u", std::nullopt};  // a guest renewal under way
  app.dialog = OpenDialog::ClearLocalData;
  clear_local_data(app);
  // The expectation starts from the defaults, so a setting changed above and not named again below
  // must have been reset.
  config::Config want = config::default_config();
  want.law_confirmed = true;
  want.server = "custom";
  want.custom_http = "http://10.0.0.1:8080";
  EXPECT_EQ(app.config, want);
  // The saved text must match as well, otherwise the old settings would be back at the next start.
  EXPECT_EQ(saved_settings(), config::serialize_config(want));
  EXPECT_FALSE(app.me);
  EXPECT_FALSE(app.diagnosis_json);  // the player's, like the profile
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.toasts.back().text, "本地数据已清除");
  // The renewal marked as under way neither holds this login back nor adds a second request.
  EXPECT_EQ(started, Ops{ApiOp::Guest}) << "a guest login at once";
}

// The user's held replies go, and so do the requests the old login made
// (their replies will be dropped); the notice, the other replies and the
// requests bound to no login stay, and only a guest login is requested.
TEST_F(DialogState, ClearingLocalDataForgetsOnlyTheUsersReplies) {
  reset(true);
  // Only presence matters in this test, so the replies are held as empty values.
  app.me.emplace();
  app.overview_json = util::Json::object();
  app.heatmap_rows.emplace();
  app.rating_json = util::Json::object();
  app.today.emplace();
  app.rating_history.emplace();
  app.benchmark.emplace();
  app.weekly.emplace();
  app.leak_map.emplace();
  app.notice = "维护";
  app.diagnosis_json = util::Json::object();
  app.preflop_stats_json = util::Json::object();
  app.leak_trend_json = util::Json::object();
  app.courses.emplace();
  app.selected_course = "c1";
  app.client_versions.emplace();
  app.baseline.emplace();
  // One request of each sort: Today belongs to the login and must go, Meta is bound to none and
  // must stay.
  app.in_flight.insert(ApiOp::Today);
  app.in_flight.insert(ApiOp::Meta);
  const uint64_t generation = app.login_generation;
  clear_local_data(app);
  // One check covers all the user's replies, so a failure does not tell which of them was left
  // behind.
  EXPECT_FALSE(app.me || app.overview_json || app.heatmap_rows || app.rating_json || app.today ||
               app.rating_history || app.benchmark || app.weekly || app.leak_map || app.diagnosis_json ||
               app.preflop_stats_json || app.leak_trend_json);
  EXPECT_TRUE(app.notice && app.courses && app.selected_course && app.client_versions && app.baseline);
  // Two were in flight; Today is taken out and Guest put in, which makes two again. The size alone
  // would not show the exchange, hence the checks by name.
  EXPECT_EQ(app.in_flight.size(), 2u);  // the metadata and the new guest login
  EXPECT_TRUE(app.in_flight.contains(ApiOp::Meta));
  EXPECT_TRUE(app.in_flight.contains(ApiOp::Guest));
  // Any new number will do; the test does not ask for the next one.
  EXPECT_NE(app.login_generation, generation) << "replies to the old login would be applied";
  EXPECT_EQ(started, Ops{ApiOp::Guest});
}

TEST_F(DialogState, ServerChoiceAndToastSwitch) {
  reset(true);
  choose_server(app, "prod");  // already in use
  // Choosing the service already in use must have no effect: no request and no toast.
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(app.toasts.empty());
  set_feedback_toasts(app, false);
  // The switch is written to the saved settings at once, with no separate save step.
  EXPECT_NE(saved_settings().find("\"feedback_toasts\": false"), std::string::npos);
}

}  // namespace
}  // namespace app::shell
