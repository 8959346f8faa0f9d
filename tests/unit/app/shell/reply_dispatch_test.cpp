/*
 * Applies replies to a headless app state and checks four results: what is held in memory, what is
 * written to the settings file, which toasts appear and which requests start next. Request starts
 * are recorded instead of run and time moves by hand, so a case sets the state, applies a reply
 * and compares. Replies carry two numbers that decide whether they still count: the login
 * generation ties a reply to the player it was asked for, and the stamp orders login requests
 * against logins stored since. The later cases cover rating notices, lenient decoding and the
 * start of a browser login.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/deployment.h"
#include "api/login.h"
#include "api/reply_records.h"
#include "api/workers.h"
#include "app/app_state.h"
#include "app/shell/api_triggers.h"
#include "app/shell/dialogs.h"
#include "app/shell/frame_logic.h"
#include "app/shell/login_flow.h"
#include "app/shell/reply_dispatch.h"
#include "config/config.h"
#include "platform/platform.h"
#include "unit/api/loopback_http.h"
#include "unit/api/stderr_capture.h"
#include "util/file.h"

using api::ApiError;
using api::ApiOp;
using api::ApiReply;
using config::TokenSave;
using namespace std::chrono_literals;

namespace {

util::Json J(const std::string& text) { return util::Json::parse(text); }

namespace colour = app::toast_colour;

// A headless AppState on a hand-driven clock, its settings in a fresh folder,
// and every request start recorded instead of run.
class Dispatch : public ::testing::Test {
 protected:
  // The settings folder, the start hook and the download host are set before the state is made, so
  // they already hold for whatever making it does.
  void SetUp() override {
    char tmpl[] = "/tmp/vm-dispatch-XXXXXX";
    // mkdtemp replaces the X characters in place and returns the same buffer, which is why the
    // template is a writable array and not a pointer to a literal. Each test gets a folder of its
    // own, so no saved login passes from one to the next.
    dir_ = ::mkdtemp(tmpl);
    ::setenv("VELMOR_CONFIG_DIR", dir_.c_str(), 1);
    // Returning true counts as a start, so an operation is marked pending as if its request had
    // gone, though nothing is sent. Cases that look at in_flight after a login rely on that.
    api::testing::set_start_hook([this](ApiOp op) {
      started.push_back(op);
      return true;
    });
    api::testing::override_download_host(std::string("dl.example.test"));
    config::Config cfg = config::default_config();
    cfg.server = "custom";
    cfg.custom_http = "http://127.0.0.1:9";
    // The clock reads the fixture's now through this at each call, so advance() moves time for the
    // state already made.
    state = std::make_unique<app::AppState>(app::make_app_state(cfg, false, nullptr, [this] { return now; }));
  }
  void TearDown() override {
    // The hook is set for the whole process and captures this fixture, so it has to go before the
    // fixture does; the download host would likewise carry over into the next test.
    api::testing::set_start_hook(nullptr);
    api::testing::override_download_host(std::nullopt);
    ::unsetenv("VELMOR_CONFIG_DIR");
    std::filesystem::remove_all(dir_);
  }

  app::AppState& app() { return *state; }
  // Replies to requests sent under the login now stored (a login reply: to
  // the login request sent last).
  void ok(ApiOp op, const std::string& body) {
    // Generation and stamp are read at the moment of the call, so a reply sent this way counts as
    // current. A case about a late reply has to build the ApiReply itself, with the numbers taken
    // when the request went.
    app::shell::apply_api_reply(app(), ApiReply{op, J(body), app().login_generation, app().login_order.last_stamp});
  }
  void err(ApiOp op, const std::string& text) {
    app::shell::apply_api_reply(app(), ApiReply{op, ApiError{text}, app().login_generation,
                                                app().login_order.last_stamp});
  }
  void advance(app::Duration d) { now += d; }

  // Keeps text and colour in order of appearance, so a comparison fails on a toast too many or out
  // of order, and a toast's other fields play no part.
  std::vector<std::pair<std::string, app::Rgba>> toasts() const {
    std::vector<std::pair<std::string, app::Rgba>> out;
    for (const auto& t : state->toasts) out.emplace_back(t.text, t.colour);
    return out;
  }
  // Reads the file anew at each call, so a match shows that the settings were written and not just
  // changed in memory.
  config::Config saved() const { return config::load_config_file(std::filesystem::path(dir_) / "config.json"); }

  std::string dir_;
  app::Instant now = app::Instant{} + 1000h;
  std::vector<ApiOp> started;
  std::unique_ptr<app::AppState> state;
};

using Toasts = std::vector<std::pair<std::string, app::Rgba>>;

// ---------------------------------------------------------------- pending marks and errors

TEST_F(Dispatch, RemovesThePendingMarkForSuccessAndError) {
  // The marks are put in by hand, with no request behind them. Success and failure must both take
  // theirs out, or the operation would go on counting as under way.
  app().in_flight.insert(ApiOp::Overview);
  app().in_flight.insert(ApiOp::Today);
  ok(ApiOp::Overview, R"({"a":1})");
  err(ApiOp::Today, "http 500");
  EXPECT_FALSE(app().in_flight.contains(ApiOp::Overview));
  EXPECT_FALSE(app().in_flight.contains(ApiOp::Today));
  // Not pending (as after a server switch): applied all the same.
  ok(ApiOp::Diagnosis, R"([1])");
  EXPECT_EQ(app().diagnosis_json, J("[1]"));
}

// Three operations have an error toast, each with its own wording; the others in the table fail
// silently. Me is absent because its toast depends on the time since the start and on whether a
// profile is held, which StartupToastRule checks.
TEST_F(Dispatch, ErrorToastsOnlyForTheirOperations) {
  struct Case {
    ApiOp op;
    Toasts want;
  };
  const Case cases[] = {
      {ApiOp::Guest, {{"服务端连接失败:网络错误:refused", colour::kError}}},
      {ApiOp::ProfilePut, {{"资料保存失败:网络错误:refused", colour::kError}}},
      {ApiOp::Reissue, {{"登录态失效且自动续期失败(网络错误:refused),请在「我的」页重新登录", colour::kError}}},
      {ApiOp::Overview, {}},
      {ApiOp::Courses, {}},
      {ApiOp::Meta, {}},
      {ApiOp::DesktopPoll, {}},
      {ApiOp::LeakMap, {}},
  };
  for (const auto& c : cases) {
    app().toasts.clear();
    err(c.op, "网络错误:refused");
    EXPECT_EQ(toasts(), c.want) << api::api_op_name(c.op);
  }
}

// Each value is first filled by a good reply and then its operation fails with a 502. A failed
// request says nothing about the data, so the old value stays. This differs from a successful
// reply that does not decode, which clears some records, today's among them.
TEST_F(Dispatch, AnErrorKeepsWhatIsHeld) {
  ok(ApiOp::Overview, R"({"x":1})");
  ok(ApiOp::Today, R"({"fallback":true})");
  ok(ApiOp::Meta, R"({"client":{"latest":"0.4.0"},"maintenance":true})");
  const auto before_today = app().today;
  for (ApiOp op : {ApiOp::Overview, ApiOp::Today, ApiOp::Meta}) err(op, "http 502");
  EXPECT_EQ(app().overview_json, J(R"({"x":1})"));
  EXPECT_EQ(app().today, before_today);
  ASSERT_TRUE(app().client_versions);
  EXPECT_EQ(app().notice, "系统维护中,新对局暂不可开");
}

// ---------------------------------------------------------------- logins

TEST_F(Dispatch, GuestReplyStoresAndSavesTheLoginThenAsksForTheProfile) {
  // The body names no kind and no refresh token, so the login is stored as kind guest without one.
  // Memory and file must agree, and the profile is then asked for under the new token. No toast
  // appears because this login renews nothing.
  ok(ApiOp::Guest, R"({"token":"tk","user_id":"pseudo-1"})");
  const TokenSave want{"tk", "guest", "pseudo-1", std::nullopt};
  EXPECT_EQ(app().config.token, want);
  EXPECT_EQ(saved().token, want);
  EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Me});
  EXPECT_TRUE(toasts().empty());

  started.clear();
  ok(ApiOp::Guest, R"({"token":5,"kind":"supabase"})");  // no token string: nothing
  EXPECT_EQ(app().config.token, want);
  EXPECT_TRUE(started.empty());
}

TEST_F(Dispatch, MeCopiesNicknameAndLevelOnlyWhenNotSet) {
  // The level is set beforehand and the nickname is not, so one reply shows both sides: the
  // nickname is copied from the profile, while the level stays "new" although the profile says
  // "reg".
  app().config.token = TokenSave{"t", "guest", "", std::nullopt};
  app().config.level = "new";
  ok(ApiOp::Me, R"({"user_id":"u9","profile":{"nickname":"阿明","level":"reg"}})");
  EXPECT_EQ(app().config.nickname, "阿明");
  EXPECT_EQ(app().config.level, "new");
  ASSERT_TRUE(app().me);
  EXPECT_EQ(app().me->user_id, "u9");
  // The chain after a login is Me and then the overview: the overview starts when the profile
  // lands, not when the login does.
  EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Overview});

  app().config.nickname.reset();
  ok(ApiOp::Me, R"({"user_id":"u9","profile":{"nickname":""}})");  // empty: not copied
  EXPECT_EQ(app().config.nickname, std::nullopt);
}

TEST_F(Dispatch, ProfilePutSuccessToastsAndReloadsTheProfile) {
  app().config.token = TokenSave{"t", "guest", "", std::nullopt};
  // The body is null and carries no profile, so the held one can only be brought up to date by
  // asking for it again.
  ok(ApiOp::ProfilePut, "null");
  EXPECT_EQ(toasts(), (Toasts{{"资料已保存 √", colour::kSuccess}}));
  EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Me});
}

struct PollCase {
  const char* name;
  std::string body;
  std::optional<TokenSave> login;  // stored when the login completes
  Toasts toasts;
};

// A sign-in completes when the status is the string "ok" in lower case and the blob holds a login.
// "OK" and true are treated like "pending", without a toast. An "ok" with an unusable blob warns,
// but leaves the nonce and the dialog in place, so the player can still finish or paste the login
// by hand.
TEST_F(Dispatch, DesktopPollOutcomes) {
  const std::string guest_blob = R"({"token":"g2","user_id":"u2"})";
  // JSON nested as text at each level: the body's blob is a string, that string has a keys object,
  // and each value under it is again a string of JSON. The login is put together from two entries:
  // token, kind and user id from the first, the refresh token r1 from the second.
  const std::string map_blob =
      util::Json{{"keys",
                  {{"kelst-guest-token", R"({"token":"s1","kind":"supabase","user_id":"u3"})"},
                   {"kelst-supabase-session", R"({"refresh_token":"r1"})"}}}}
          .dump();
  const std::vector<PollCase> cases = {
      {"pending", R"({"status":"pending"})", std::nullopt, {}},
      {"ok in upper case", util::Json{{"status", "OK"}, {"blob", guest_blob}}.dump(), std::nullopt, {}},
      {"status not a string", R"({"status":true})", std::nullopt, {}},
      {"unreadable blob", R"({"status":"ok","blob":"garbage"})", std::nullopt,
       {{"回传数据无法识别:可展开「手动粘贴导入」兜底", colour::kWarning}}},
      {"blob missing", R"({"status":"ok"})", std::nullopt,
       {{"回传数据无法识别:可展开「手动粘贴导入」兜底", colour::kWarning}}},
      {"guest login", util::Json{{"status", "ok"}, {"blob", guest_blob}}.dump(), TokenSave{"g2", "guest", "u2", std::nullopt},
       {{"登录成功:游客身份", colour::kSuccess}}},
      {"hosted login", util::Json{{"status", "ok"}, {"blob", map_blob}}.dump(), TokenSave{"s1", "supabase", "u3", "r1"},
       {{"登录成功:已绑定 Google 账号 √", colour::kSuccess}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().config.token.reset();
    app().toasts.clear();
    // A row that completes leaves a pending mark for Me, as no reply to it is applied here. The
    // marks are cleared so that one row cannot hold back the requests of the next.
    app().in_flight.clear();
    started.clear();
    app().login_nonce = "00112233445566778899aabbccddeeff";
    app().dialog = app::shell::OpenDialog::BrowserLoginWait;
    ok(ApiOp::DesktopPoll, c.body);
    EXPECT_EQ(toasts(), c.toasts);
    EXPECT_EQ(app().config.token, c.login);
    if (c.login) {
      EXPECT_EQ(saved().token, c.login);
      EXPECT_FALSE(app().login_nonce);
      EXPECT_FALSE(app().dialog);
      EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Me});
    } else {
      EXPECT_TRUE(app().login_nonce) << "the poll goes on";
      EXPECT_EQ(app().dialog, app::shell::OpenDialog::BrowserLoginWait);
      EXPECT_TRUE(started.empty());
    }
  }
}

// A renewed login is stored with kind supabase even where none was saved before. The refresh token
// carries over when the reply has none, but the user id does not: {"token":"T"} over user "u" with
// "r1" gives an empty user id and "r1". An id that is not a string, such as 7, also ends up empty.
TEST_F(Dispatch, ReissueOutcomes) {
  struct Case {
    const char* name;
    std::optional<TokenSave> before;
    std::string body;
    std::optional<TokenSave> after;
  };
  const Case cases[] = {
      {"new refresh token", TokenSave{"old", "supabase", "u", "r1"}, R"({"token":"T","user_id":"U","supa_refresh":"r2"})",
       TokenSave{"T", "supabase", "U", "r2"}},
      {"keeps the refresh token saved before", TokenSave{"old", "supabase", "u", "r1"}, R"({"token":"T"})",
       TokenSave{"T", "supabase", "", "r1"}},
      {"nothing saved before", std::nullopt, R"({"token":"T","user_id":7})", TokenSave{"T", "supabase", "", std::nullopt}},
      {"no token changes nothing", TokenSave{"old", "supabase", "u", "r1"}, R"({"supa_refresh":"r2"})",
       TokenSave{"old", "supabase", "u", "r1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().config.token = c.before;
    app().toasts.clear();
    app().in_flight.clear();
    started.clear();
    // Set as if a renewal had just gone out. Storing a login clears it, while a reply without a
    // token leaves it, so the one-minute limit goes on running.
    app().reissue_renewed_at = now;
    ok(ApiOp::Reissue, c.body);
    EXPECT_EQ(app().config.token, c.after);
    // Before and after are equal in the last row alone, the one whose reply has no token, so this
    // tells whether the row stores a login.
    const bool changed = c.after != c.before;
    if (changed) {
      EXPECT_EQ(saved().token, c.after);
      EXPECT_FALSE(app().reissue_renewed_at);
      EXPECT_EQ(toasts(), (Toasts{{"登录态已自动续期 √", colour::kSuccess}}));
      EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Me});
    } else {
      EXPECT_TRUE(app().reissue_renewed_at);
      EXPECT_TRUE(toasts().empty());
      EXPECT_TRUE(started.empty());
    }
  }
}

// ---------------------------------------------------------------- a login of another player

// Everything a page shows of the player, held.
void hold_player_figures(app::AppState& a) {
  // The two predicates below name the same fields as this function. A new figure kept for the
  // player belongs in all three, or the login case would not notice that it outlived its player.
  // The predicates ask just whether a value is held, so empty records and empty objects are enough
  // here.
  a.me = api::MeProfile{"u-1", std::string("老玩家"), std::string("reg")};
  a.overview_json = util::Json{{"decisions", 13}};
  a.heatmap_rows.emplace(1);
  a.rating_json = util::Json{{"rating", 1520}};
  a.rating_flash = std::make_pair(std::string("段位分上升 +20 → 1520 🎉"), app::Instant{});
  a.today.emplace();
  a.rating_history.emplace();
  a.rating_history_asked_for = "1520";
  a.benchmark.emplace();
  a.weekly.emplace();
  a.leak_map.emplace();
  a.diagnosis_json = util::Json::object();
  a.preflop_stats_json = util::Json::object();
  a.leak_trend_json = util::Json::object();
}

// Two predicates are needed because the cases prove opposite things. After another player's login
// not one figure may remain, which is this one being false; after the same player's login not one
// may be lost, which is the one below being true. A state that kept half of them fails both.
bool holds_any_player_figure(const app::AppState& a) {
  return a.me || a.overview_json || a.heatmap_rows || a.rating_json || a.rating_flash || a.today ||
         a.rating_history || a.rating_history_asked_for || a.benchmark || a.weekly || a.leak_map ||
         a.diagnosis_json || a.preflop_stats_json || a.leak_trend_json;
}

bool holds_every_player_figure(const app::AppState& a) {
  return a.me && a.overview_json && a.heatmap_rows && a.rating_json && a.rating_flash && a.today &&
         a.rating_history && a.rating_history_asked_for && a.benchmark && a.weekly && a.leak_map &&
         a.diagnosis_json && a.preflop_stats_json && a.leak_trend_json;
}

// A login whose user id differs from the one before (or either has none)
// forgets all that was held for the old player, but the nickname and level
// of the settings; the same player's new login forgets nothing. Either way
// the profile is asked for.
TEST_F(Dispatch, ALoginOfAnotherPlayerForgetsWhatWasHeldForTheOldOne) {
  const TokenSave old_guest{"g1", "guest", "u-1", std::nullopt};
  const TokenSave old_hosted{"h1", "supabase", "u-1", std::string("r1")};
  const struct {
    const char* name;
    TokenSave before;
    bool renewing;  // a guest renewal dropped the login, which it keeps aside
    // Run in the loop after the row's state is set up. The rows come in by different routes, a
    // reply or a manual import, and must meet the same rule.
    std::function<void()> login;
    bool another_player;
  } cases[] = {
      {"a guest renewal that made a new player", old_guest, true,
       [this] { ok(ApiOp::Guest, R"({"token":"g2","user_id":"u-2"})"); }, true},
      {"a guest login without a user id", old_guest, true, [this] { ok(ApiOp::Guest, R"({"token":"g2"})"); }, true},
      {"both logins without a user id", TokenSave{"g0", "guest", "", std::nullopt}, true,
       [this] { ok(ApiOp::Guest, R"({"token":"g2"})"); }, true},
      {"a browser login of another player", old_guest, false,
       [this] {
         ok(ApiOp::DesktopPoll, util::Json{{"status", "ok"}, {"blob", R"({"token":"g3","user_id":"u-3"})"}}.dump());
       },
       true},
      {"an imported login of another player", old_guest, false,
       [this] {
         app().manual_import_text = R"({"token":"g4","user_id":"u-4"})";
         app::shell::import_manual_login(app());
       },
       true},
      {"a renewal of the same player", old_hosted, false,
       [this] { ok(ApiOp::Reissue, R"({"token":"h2","user_id":"u-1","supa_refresh":"r2"})"); }, false},
      {"a renewal that names no player", old_hosted, false, [this] { ok(ApiOp::Reissue, R"({"token":"h2"})"); },
       true},
      {"a browser login of the same player", old_guest, false,
       [this] {
         ok(ApiOp::DesktopPoll, util::Json{{"status", "ok"}, {"blob", R"({"token":"g5","user_id":"u-1"})"}}.dump());
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().config.token = c.before;
    app().rejected_login.reset();
    // Moves the login from the slot in use to the one kept aside, as a guest renewal does. Such a
    // row starts with no login in use, so the player before it can be known from the rejected
    // login alone.
    if (c.renewing) std::swap(app().config.token, app().rejected_login);
    app().config.nickname = "阿飞";
    app().config.level = "some";
    app().login_nonce = "00112233445566778899aabbccddeeff";
    hold_player_figures(app());
    app().in_flight.clear();
    app().in_flight.insert(ApiOp::Overview);  // asked under the old login
    app().in_flight.insert(ApiOp::Courses);   // no player's
    // Taken before the login, to see whether it moves. It rises for another player, which makes
    // replies to the old requests stale. For the same player it stays, because those replies are
    // still about the right person, and the pending overview mark stays with them.
    const uint64_t generation = app().login_generation;
    started.clear();

    c.login();

    ASSERT_TRUE(app().config.token);
    EXPECT_NE(app().config.token, c.before);
    EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Me});
    EXPECT_EQ(app().config.nickname, "阿飞");
    EXPECT_EQ(app().config.level, "some");
    EXPECT_TRUE(app().in_flight.contains(ApiOp::Courses));
    if (c.another_player) {
      EXPECT_FALSE(holds_any_player_figure(app()));
      EXPECT_GT(app().login_generation, generation);
      EXPECT_FALSE(app().in_flight.contains(ApiOp::Overview)) << "the new player's overview may go at once";
    } else {
      EXPECT_TRUE(holds_every_player_figure(app()));
      EXPECT_EQ(app().login_generation, generation);
      EXPECT_TRUE(app().in_flight.contains(ApiOp::Overview));
    }
  }
}

// Replies to what the old player's login asked, arriving after another
// player's login was stored, are dropped whatever they say; the new login's
// are applied.
TEST_F(Dispatch, RepliesAskedForUnderTheOldPlayersLoginAreDropped) {
  app().config.token = TokenSave{"g1", "guest", "u-1", std::nullopt};
  // Replies given this number look as if they had been asked for with g1. The number moves on
  // below, when the renewal's guest reply brings in u-2.
  const uint64_t old_login = app().login_generation;
  advance(61s);
  err(ApiOp::Me, "invalid_token (http 401)");  // the guest renewal
  ok(ApiOp::Guest, R"({"token":"g2","user_id":"u-2"})");
  ASSERT_NE(app().login_generation, old_login);
  const uint64_t new_login = app().login_generation;
  app().toasts.clear();
  started.clear();

  // Leaves the stamp out, since none of the operations sent through it is a login request; the
  // generation is what these replies are judged by.
  const auto reply = [this](ApiOp op, api::ApiResult result, uint64_t generation) {
    app::shell::apply_api_reply(app(), ApiReply{op, std::move(result), generation});
  };
  reply(ApiOp::Overview, J(R"({"decisions":13})"), old_login);
  reply(ApiOp::Rating, J(R"({"rating":1520})"), old_login);
  reply(ApiOp::Me, J(R"({"user_id":"u-1"})"), old_login);
  reply(ApiOp::Heatmap, ApiError{"invalid_token (http 401)"}, old_login);
  // Moves past the one-minute limit on guest renewals. Without this the limit alone could hold
  // back a second renewal, and the check below would not show that the old generation does it.
  advance(61s);
  reply(ApiOp::Today, ApiError{"invalid_token (http 401)"}, old_login);
  EXPECT_FALSE(app().overview_json || app().rating_json || app().me);
  EXPECT_FALSE(app().config.last_rating_seen);
  EXPECT_TRUE(app().in_flight.contains(ApiOp::Me)) << "the new login's profile is still pending";
  EXPECT_EQ(app().config.token, (TokenSave{"g2", "guest", "u-2", std::nullopt})) << "no renewal for the old token";
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(toasts().empty());

  // Not bound to a player: applied whenever asked.
  reply(ApiOp::Meta, J(R"({"maintenance":true})"), old_login);
  EXPECT_EQ(app().notice, "系统维护中,新对局暂不可开");

  // The same operation that was dropped above is applied now that it carries the new generation,
  // and this is the reply that takes the pending mark out.
  reply(ApiOp::Me, J(R"({"user_id":"u-2"})"), new_login);
  ASSERT_TRUE(app().me);
  EXPECT_EQ(app().me->user_id, "u-2");
  EXPECT_FALSE(app().in_flight.contains(ApiOp::Me));
}

// A login reply whose request a login stored since has overtaken is dropped
// without a word, success or failure: a guest login, a guest renewal, a
// hosted renewal or a browser sign-in against an import made meanwhile. A
// login cleared with the local data overtakes nothing, and a browser
// sign-in is stored over a guest login sent after its poll.
TEST_F(Dispatch, ALateLoginReplyNeverReplacesALoginStoredFromALaterRequest) {
  const TokenSave hosted{"h1", "supabase", "u-1", std::string("r1")};
  const TokenSave imported{"imp", "supabase", "u-9", std::nullopt};
  // Names no kind, so wherever this sign-in is stored below it becomes a guest login, and the
  // toast speaks of a guest identity.
  const std::string sign_in = util::Json{{"status", "ok"}, {"blob", R"({"token":"b1","user_id":"u-3"})"}}.dump();
  // An import stores its login within the call, without waiting for a reply, so it overtakes each
  // login request sent before it.
  const auto import = [this] {
    app().manual_import_text = R"({"token":"imp","kind":"supabase","user_id":"u-9"})";
    app::shell::import_manual_login(app());
  };
  const struct {
    const char* name;
    std::optional<TokenSave> before;
    bool renewing;  // a guest renewal set the login aside
    ApiOp op;
    api::ApiResult result;
    std::function<void()> meanwhile;
    std::optional<TokenSave> after;
    Toasts toasts;
  } cases[] = {
      {"a guest login, an import meanwhile", std::nullopt, false, ApiOp::Guest, J(R"({"token":"g2","user_id":"u-2"})"),
       import, imported, {}},
      {"a failed guest login, an import meanwhile", std::nullopt, false, ApiOp::Guest,
       ApiError{"网络错误:Couldn't connect to server"}, import, imported, {}},
      {"a guest renewal, an import meanwhile", TokenSave{"g1", "guest", "u-1", std::nullopt}, true, ApiOp::Guest,
       J(R"({"token":"g2","user_id":"u-2"})"), import, imported, {}},
      {"a hosted renewal, an import meanwhile", hosted, false, ApiOp::Reissue,
       J(R"({"token":"h2","user_id":"u-1","supa_refresh":"r2"})"), import, imported, {}},
      {"a failed hosted renewal, an import meanwhile", hosted, false, ApiOp::Reissue, ApiError{"http 500"}, import,
       imported, {}},
      {"a browser sign-in, an import meanwhile", std::nullopt, false, ApiOp::DesktopPoll, J(sign_in), import, imported,
       {}},
      {"a guest login, an import cleared meanwhile", std::nullopt, false, ApiOp::Guest,
       J(R"({"token":"g2","user_id":"u-2"})"),
       [&] {
         import();
         app::shell::clear_local_data(app());
       },
       TokenSave{"g2", "guest", "u-2", std::nullopt}, {}},
      {"a browser sign-in, a guest login sent after its poll landed first", std::nullopt, false, ApiOp::DesktopPoll,
       J(sign_in),
       [this] {
         // Takes a later stamp than the poll, and its login lands first. The sign-in still
         // replaces it, because a guest login does not overtake a browser sign-in as an import
         // does.
         app::shell::send_guest_login(app());
         ok(ApiOp::Guest, R"({"token":"g3","user_id":"u-4"})");
       },
       TokenSave{"b1", "guest", "u-3", std::nullopt}, {{"登录成功:游客身份", colour::kSuccess}}},
      {"a browser sign-in, an import cleared meanwhile", std::nullopt, false, ApiOp::DesktopPoll, J(sign_in),
       [&] {
         import();
         app::shell::clear_local_data(app());
       },
       TokenSave{"b1", "guest", "u-3", std::nullopt}, {{"登录成功:游客身份", colour::kSuccess}}},
      {"a guest login, a sign-in from a poll sent after it stored and cleared meanwhile", std::nullopt, false,
       ApiOp::Guest, J(R"({"token":"g2","user_id":"u-2"})"),
       [&] {
         // Takes a stamp later than that of the guest request under test, so the sign-in stored
         // here overtakes it. Clearing the local data then withdraws that login, and the older
         // guest reply is accepted after all, ending with g2.
         const uint64_t poll = app::shell::next_login_stamp(app().login_order);
         app::shell::apply_api_reply(app(), ApiReply{ApiOp::DesktopPoll, J(sign_in), app().login_generation, poll});
         ASSERT_EQ(app().config.token, (TokenSave{"b1", "guest", "u-3", std::nullopt}));
         app::shell::clear_local_data(app());
       },
       TokenSave{"g2", "guest", "u-2", std::nullopt}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().config.token = c.before;
    app().rejected_login.reset();
    if (c.renewing) std::swap(app().config.token, app().rejected_login);
    app().in_flight.clear();
    app().login_nonce = "00112233445566778899aabbccddeeff";
    // The request goes, then what happens before its reply lands.
    const uint64_t stamp = app::shell::next_login_stamp(app().login_order);
    c.meanwhile();
    // Cleared between the events in the middle and the late reply, so whatever is recorded
    // afterwards was caused by the late reply alone.
    app().toasts.clear();
    started.clear();
    // The generation is read now, after the import, so it matches and cannot be what drops the
    // reply. The stamp, taken before the import, is the one thing that marks it as late.
    app::shell::apply_api_reply(app(), ApiReply{c.op, c.result, app().login_generation, stamp});
    EXPECT_EQ(app().config.token, c.after);
    EXPECT_EQ(saved().token, c.after);
    EXPECT_EQ(toasts(), c.toasts);
    // In these rows the late reply was dropped, so it must not ask for the profile either. In the
    // others its login was stored, and the requests that follow are checked elsewhere.
    if (c.after == imported) {
      EXPECT_TRUE(started.empty());
      if (c.op == ApiOp::DesktopPoll) {
        EXPECT_FALSE(app().login_nonce) << "nothing more comes for that sign-in";
      }
    }
  }
}

// A login of the program's own gives way to any login stored after its
// request went, whenever that login's own request went: with no login held,
// the poll goes, a guest login goes, the poll's sign-in is stored, and then
// the guest reply, a login or a failure, lands and is dropped without a word.
TEST_F(Dispatch, AGuestLoginSentDuringABrowserSignInsPollGivesWayToTheSignIn) {
  const TokenSave signed_in{"b1", "supabase", "u-3", std::nullopt};
  const api::ApiResult guest_results[] = {J(R"({"token":"g9","user_id":"u-9"})"),
                                          ApiError{"服务端错误 (http 503)"}};
  for (const api::ApiResult& guest_result : guest_results) {
    SCOPED_TRACE(std::holds_alternative<util::Json>(guest_result) ? "a guest login" : "a failed guest login");
    app().config.token.reset();
    app().in_flight.clear();
    // The second pass starts from a fresh order and without a last poll, as the first did;
    // otherwise the sign-in stored in the first pass would still stand in the record, and the poll
    // might not go out at once.
    app().login_order = {};
    app().login_nonce = "00112233445566778899aabbccddeeff";
    app().login_last_poll.reset();
    started.clear();
    app::shell::poll_browser_login(app());
    const uint64_t poll = app().login_order.last_stamp;
    ASSERT_TRUE(app::shell::send_guest_login(app()));
    const uint64_t guest = app().login_order.last_stamp;
    ASSERT_EQ(started, (std::vector<ApiOp>{ApiOp::DesktopPoll, ApiOp::Guest}));
    // The guest request is the later of the two, so comparing the stamps of the requests alone
    // would let its reply win. It must lose because the sign-in was stored after the guest request
    // had gone.
    ASSERT_LT(poll, guest);

    app().toasts.clear();
    app::shell::apply_api_reply(
        app(), ApiReply{ApiOp::DesktopPoll,
                        util::Json{{"status", "ok"}, {"blob", R"({"token":"b1","kind":"supabase","user_id":"u-3"})"}},
                        app().login_generation, poll});
    ASSERT_EQ(app().config.token, signed_in);
    EXPECT_EQ(toasts(), (Toasts{{"登录成功:已绑定 Google 账号 √", colour::kSuccess}}));

    app().toasts.clear();
    started.clear();
    app::shell::apply_api_reply(app(), ApiReply{ApiOp::Guest, guest_result, app().login_generation, guest});
    EXPECT_EQ(app().config.token, signed_in);
    EXPECT_EQ(saved().token, signed_in);
    // A login reply that is dropped still ends its own request, so the mark goes and another guest
    // login can be sent. A profile reply of an older generation, by contrast, leaves the mark
    // standing, since it belongs to the new login's request.
    EXPECT_FALSE(app().in_flight.contains(ApiOp::Guest));
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(started.empty());
  }
}

// ---------------------------------------------------------------- invalid-token renewal

TEST_F(Dispatch, GuestRenewalAtMostOnceAMinute) {
  const TokenSave guest{"g", "guest", "u", std::nullopt};
  struct Step {
    app::Duration after;  // since the previous step
    bool renews;
  };
  // Counted from the first step, the errors come at 0, 30, 60, 61, 121 and 121.001 seconds.
  // Exactly 60 seconds after a renewal is still too soon, at 60 as at 121. An error that is held
  // back does not restart the minute: 61 renews, although the one before it came just a second
  // earlier.
  const Step steps[] = {{0s, true}, {30s, false}, {30s, false}, {1s, true}, {60s, false}, {1ms, true}};
  for (const auto& s : steps) {
    advance(s.after);
    // A renewal takes the login out of use, so each step needs one stored again before its error
    // has a token to refuse.
    ok(ApiOp::Guest, R"({"token":"g","user_id":"u"})");  // the login (again)
    app().me = api::MeProfile{"u", std::nullopt, std::nullopt};  // no start-up toast here
    app().toasts.clear();
    started.clear();
    err(ApiOp::Me, "invalid_token (http 401)");
    if (s.renews) {
      EXPECT_EQ(app().config.token, std::nullopt);
      EXPECT_EQ(saved().token, guest) << "kept on disk until the new login comes";
      EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Guest});
      EXPECT_EQ(toasts(), (Toasts{{"登录状态已过期,正在以游客身份重新登录…", colour::kInfo}}));
    } else {
      EXPECT_EQ(app().config.token, guest);
      EXPECT_TRUE(started.empty());
      EXPECT_TRUE(toasts().empty());
    }
  }
}

// A program that ends before the new guest login arrives, or whose new guest
// login fails, still has the rejected login in its settings file; it goes
// only when a new login is saved.
TEST_F(Dispatch, ARejectedGuestLoginStaysSavedUntilANewLoginIsSaved) {
  const TokenSave rejected{"g", "guest", "u", std::nullopt};
  struct Case {
    const char* name;
    ApiOp op;
    std::string body;
    TokenSave login;
  };
  const Case cases[] = {
      {"new guest login", ApiOp::Guest, R"({"token":"g2","user_id":"u2"})", TokenSave{"g2", "guest", "u2", std::nullopt}},
      {"browser login", ApiOp::DesktopPoll, util::Json{{"status", "ok"}, {"blob", R"({"token":"g3","user_id":"u3"})"}}.dump(),
       TokenSave{"g3", "guest", "u3", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the second row's renewal from being held back by the first row's, which would leave
    // the rejected login in use.
    advance(61s);
    app().config.token = rejected;
    app().config.last_rating_seen.reset();
    app::save_settings(app());
    err(ApiOp::Me, "invalid_token (http 401)");
    ASSERT_EQ(started.back(), ApiOp::Guest);
    EXPECT_EQ(app().config.token, std::nullopt) << "no login is used meanwhile";
    EXPECT_EQ(saved().token, rejected);

    // Other settings saved meanwhile, a failed guest login and the exit hook keep it.
    ok(ApiOp::Rating, R"({"rating":1500})");
    // The new rating in the file shows that the settings were written again while no login was in
    // use. The rejected token found there afterwards was therefore written along with them, not
    // just left over from the earlier save.
    EXPECT_EQ(saved().last_rating_seen, 1500.0);
    err(ApiOp::Guest, "网络错误:refused");
    app::on_exit(app());
    EXPECT_EQ(saved().token, rejected);

    app().login_nonce = "00112233445566778899aabbccddeeff";
    ok(c.op, c.body);
    EXPECT_EQ(app().config.token, c.login);
    EXPECT_EQ(saved().token, c.login);
    app::on_exit(app());
    EXPECT_EQ(saved().token, c.login);
  }
}

TEST_F(Dispatch, RenewalOnlyForAnInvalidTokenOnARequestThatCarriedIt) {
  // With a profile held, the start-up toast stays out of the way. Two conditions are then tested
  // apart: a bare "http 401" without invalid_token renews nothing, and neither does invalid_token
  // on an operation sent without the token.
  app().me = api::MeProfile{"u", std::nullopt, std::nullopt};
  for (const TokenSave& t : {TokenSave{"g", "guest", "", std::nullopt}, TokenSave{"s", "supabase", "", "r"}}) {
    app().config.token = t;
    err(ApiOp::Me, "http 401");
    err(ApiOp::Overview, "http 401");
    // Sent without the token: its refusal says nothing of the login.
    for (ApiOp op : {ApiOp::Courses, ApiOp::Meta, ApiOp::Baseline, ApiOp::DesktopPoll})
      err(op, "invalid_token (http 401)");
    EXPECT_EQ(app().config.token, t);
  }
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(app().guest_renewed_at);
  EXPECT_FALSE(app().reissue_renewed_at);
}

TEST_F(Dispatch, HostedLoginRenewalThroughItsRefreshToken) {
  app().me = api::MeProfile{"u", std::nullopt, std::nullopt};
  app().config.token = TokenSave{"s", "supabase", "u", "r1"};
  err(ApiOp::Me, "invalid_token (http 401)");
  EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Reissue});
  // The hosted renewal starts without a word, where the guest one announces itself; a toast comes
  // when it has succeeded or failed.
  EXPECT_TRUE(toasts().empty());
  advance(59s);
  err(ApiOp::Me, "invalid_token (http 401)");
  EXPECT_EQ(started.size(), 1u) << "within the minute nothing more";
  // A successful renewal clears the moment: the next expiry renews at once.
  ok(ApiOp::Reissue, R"({"token":"s2","supa_refresh":"r2"})");
  started.clear();
  // No time has passed since the last error, so this is still 59 seconds after the first renewal.
  // It can start one because the success in between cleared the moment, not because the minute ran
  // out.
  err(ApiOp::Me, "invalid_token (http 401)");
  EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Reissue});

  // Kinds that cannot be renewed this way.
  for (const TokenSave& t : {TokenSave{"s", "Supabase", "u", "r1"}, TokenSave{"s", "supabase", "u", std::nullopt}}) {
    // Rules out the one-minute limit as the reason nothing starts. What stops these two is the
    // kind, compared with its case so that "Supabase" does not match, and the absence of a refresh
    // token to trade in.
    advance(61s);
    started.clear();
    app().config.token = t;
    err(ApiOp::Me, "invalid_token (http 401)");
    EXPECT_TRUE(started.empty()) << t.kind;
    EXPECT_EQ(app().config.token, t);
  }
}

TEST_F(Dispatch, StartupToastRule) {
  struct Case {
    app::Duration since_start;
    bool profile_held;
    bool toast;
  };
  // The toast needs more than two seconds since the start and no profile: exactly 2 s is silent,
  // 2.001 s is not. The row with a profile has to come last, because nothing takes the profile
  // away again.
  const Case cases[] = {{1s, false, false}, {2s, false, false}, {2s + 1ms, false, true}, {10s, true, false}};
  for (const auto& c : cases) {
    // Set from the start time and not advanced, so each row's offset is exact whatever the rows
    // before it did.
    now = app().started_at + c.since_start;
    app().toasts.clear();
    if (c.profile_held) app().me = api::MeProfile{};
    err(ApiOp::Me, "网络错误:refused");
    EXPECT_EQ(toasts(), (c.toast ? Toasts{{"服务端连接失败:网络错误:refused", colour::kError}} : Toasts{}))
        << c.since_start.count();
  }
}

TEST_F(Dispatch, GuestRenewalComesBeforeTheStartupToast) {
  // Five seconds in and without a profile, both rules apply to the same error. The renewal speaks
  // first, then the start-up toast, so the player reads what is being done before reading what
  // went wrong.
  advance(5s);
  app().config.token = TokenSave{"g", "guest", "", std::nullopt};
  err(ApiOp::Me, "invalid_token (http 401)");
  EXPECT_EQ(toasts(), (Toasts{{"登录状态已过期,正在以游客身份重新登录…", colour::kInfo},
                              {"服务端连接失败:invalid_token (http 401)", colour::kError}}));
}

// The renewal says it is under way, then that it succeeded once its guest
// login is stored, however many attempts that took; a guest login that
// renews nothing says nothing.
TEST_F(Dispatch, GuestRenewalSaysWhenItIsUnderWayAndWhenItIsDone) {
  app().me = api::MeProfile{"u", std::nullopt, std::nullopt};
  ok(ApiOp::Guest, R"({"token":"g","user_id":"u"})");
  EXPECT_TRUE(toasts().empty());
  // Rating is sent with the token too, so its refusal starts the renewal just as a refused profile
  // request does.
  err(ApiOp::Rating, "invalid_token (http 401)");
  err(ApiOp::Guest, "http 500");
  ok(ApiOp::Guest, R"({"token":"g2","user_id":"u2"})");
  EXPECT_EQ(toasts(), (Toasts{{"登录状态已过期,正在以游客身份重新登录…", colour::kInfo},
                              {"服务端连接失败:http 500", colour::kError},
                              {"已自动以游客身份重连 √", colour::kSuccess}}));
  app().toasts.clear();
  ok(ApiOp::Guest, R"({"token":"g3","user_id":"u3"})");
  EXPECT_TRUE(toasts().empty());
}

// Connected only while the latest reply came from the service: a refused or
// timed-out connection says it cannot be reached until a reply comes; an
// error status came from it. A renewal's failure may come from the hosted
// authentication service and says nothing either way.
TEST_F(Dispatch, TheLatestReplySaysWhetherTheServiceWasReached) {
  const struct {
    const char* name;
    std::function<void()> reply;
    bool unreachable;
  } steps[] = {
      {"refused", [this] { err(ApiOp::Overview, "网络错误:Couldn't connect to server"); }, true},
      {"a renewal that failed", [this] { err(ApiOp::Reissue, "invalid_grant (http 400)"); }, true},
      {"an error status", [this] { err(ApiOp::Today, "internal (http 500)"); }, false},
      {"timed out", [this] { err(ApiOp::Guest, "网络错误:Timeout was reached"); }, true},
      {"a body that does not decode", [this] { ok(ApiOp::Today, R"({"actions":7})"); }, false},
      {"cut off", [this] { err(ApiOp::Meta, "网络错误:Empty reply from server"); }, true},
      {"a success", [this] { ok(ApiOp::Baseline, R"({})"); }, false},
  };
  EXPECT_FALSE(app().service_unreachable);
  // The flag is not reset between steps. The failed renewal comes right after a refused
  // connection, so its true is the value left standing, not one it set. A body that does not
  // decode still counts as reached, because the service did answer.
  for (const auto& s : steps) {
    s.reply();
    EXPECT_EQ(app().service_unreachable, s.unreachable) << s.name;
  }
}

// ---------------------------------------------------------------- rating

TEST_F(Dispatch, RatingChangeSequence) {
  struct Step {
    const char* body;
    std::optional<double> remembered;
    Toasts toasts;
  };
  // Each rating is compared with the last one remembered, shown or not. 1511.5 is 0.9 below
  // 1512.4, too little for a notice, yet it is remembered, so 1510.5 counts as -1 and not as -1.9.
  // A rating that is a string or missing changes neither the memory nor the toasts, though the
  // body itself is still held.
  const Step steps[] = {
      {R"({"rating":1500})", 1500, {}},
      {R"({"rating":1512.4})", 1512.4, {{"段位分上升 +12 → 1512 🎉", colour::kSuccess}}},
      {R"({"rating":1511.5})", 1511.5, {}},
      {R"({"rating":1510.5})", 1510.5, {{"段位分下降 -1 → 1511(复盘今天的决策)", colour::kWarning}}},
      {R"({"rating":"1600"})", 1510.5, {}},
      {R"({"tier":"gold"})", 1510.5, {}},
  };
  // The remembered rating belongs to a user id. With none in the login there would be no owner to
  // match, and the changes in these steps could not be told.
  app().config.token = TokenSave{"t", "guest", "u-1", std::nullopt};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.body);
    app().toasts.clear();
    app().rating_flash.reset();
    // Gives each step a time of its own, so the check on the flash fails if it carries the time of
    // an earlier step.
    advance(1s);
    ok(ApiOp::Rating, s.body);
    EXPECT_EQ(app().rating_json, J(s.body));
    EXPECT_EQ(app().config.last_rating_seen, s.remembered);
    EXPECT_EQ(saved().last_rating_seen, s.remembered);
    EXPECT_EQ(toasts(), s.toasts);
    if (s.toasts.empty()) {
      EXPECT_FALSE(app().rating_flash);
    } else {
      ASSERT_TRUE(app().rating_flash);
      EXPECT_EQ(app().rating_flash->first, s.toasts[0].first);
      EXPECT_EQ(app().rating_flash->second, now);
    }
  }
}

// The notice measures a rating only against one seen for the same player:
// one seen for another player, or with no owner (an older settings file), is
// replaced silently, and the new player's next change is told.
TEST_F(Dispatch, TheRatingNoticeComparesOnlyRatingsOfTheSamePlayer) {
  const struct {
    const char* name;
    std::optional<std::string> owner;
    Toasts first;
  } cases[] = {
      {"seen for this player", "u-2", {{"段位分下降 -73 → 1500(复盘今天的决策)", colour::kWarning}}},
      {"seen for another player", "u-1", {}},
      {"seen with no owner", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().config.token = TokenSave{"t", "guest", "u-2", std::nullopt};
    // Against this the reply's 1500 is a fall of 73, well over the threshold. Silence in the last
    // two rows therefore comes from the owner and not from a change too small to tell.
    app().config.last_rating_seen = 1573.0;
    app().config.last_rating_user_id = c.owner;
    app().toasts.clear();
    app().rating_flash.reset();
    ok(ApiOp::Rating, R"({"rating":1500})");
    EXPECT_EQ(toasts(), c.first);
    EXPECT_EQ(app().rating_flash.has_value(), !c.first.empty());
    EXPECT_EQ(saved().last_rating_seen, 1500.0);
    EXPECT_EQ(saved().last_rating_user_id, "u-2");

    // The first reply has replaced both the rating and its owner, so from here all three rows
    // behave alike: 1512.4 against 1500 is told as +12.
    app().toasts.clear();
    ok(ApiOp::Rating, R"({"rating":1512.4})");
    EXPECT_EQ(toasts(), (Toasts{{"段位分上升 +12 → 1512 🎉", colour::kSuccess}}));
  }
}

TEST(RatingChangeText, RoundingAndThreshold) {
  struct Case {
    double old_r, new_r;
    std::optional<std::string> want;
  };
  // The threshold looks at the change before rounding: 0.999 would round to 1 but gives no text.
  // The two numbers in a text then round halves differently, so they need not add up. From 1500 to
  // 1502.5 the change 2.5 goes to the even 2, while the rating goes away from zero to 1503.
  const Case cases[] = {
      {1500, 1500.999, std::nullopt},
      {1500, 1501, "段位分上升 +1 → 1501 🎉"},
      {1500, 1502.5, "段位分上升 +2 → 1503 🎉"},   // change halves to even, rating away from zero
      {1500, 1503.5, "段位分上升 +4 → 1504 🎉"},
      {1500, 1492.4, "段位分下降 -8 → 1492(复盘今天的决策)"},
      {1500, 1522.5, "段位分上升 +22 → 1523 🎉"},  // 22.5 halves to 22
      {-2.5, -5.0, "段位分下降 -2 → -5(复盘今天的决策)"},
      {0, -1.5, "段位分下降 -2 → -2(复盘今天的决策)"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::shell::rating_change_text(c.old_r, c.new_r), c.want) << c.new_r;
}

// ---------------------------------------------------------------- metadata

TEST_F(Dispatch, MetaClientVersionsAndNotices) {
  struct Case {
    const char* body;
    std::optional<api::ClientVersionInfo> versions;
    std::optional<std::string> notice;
  };
  // Built from the host set in the fixture. It stands in where the reply's url is blank or not a
  // string, so a usable latest version comes with an address.
  const std::string dflt = "https://dl.example.test/downloads/velmor-desktop.exe";
  // Version info hangs on latest: blank after trimming, the ideographic space included, or not a
  // string, and the whole of it is dropped. A poor url or min costs just that field. For the
  // notice, maintenance and enabled must be the boolean true, so "true" and 1 do not count. Both
  // parts are joined with a dot, and the announcement's text is kept untrimmed.
  const Case cases[] = {
      {R"({"client":{"latest":" 0.4.0 ","url":" https://x/y.exe\n","min":" 0.3.0 "}})",
       api::ClientVersionInfo{"0.4.0", "https://x/y.exe", "0.3.0"}, std::nullopt},
      {R"({"client":{"latest":"0.4.0","url":"  "}})", api::ClientVersionInfo{"0.4.0", dflt, std::nullopt}, std::nullopt},
      {R"({"client":{"latest":"0.4.0","url":5,"min":""}})", api::ClientVersionInfo{"0.4.0", dflt, std::nullopt},
       std::nullopt},
      {R"({"client":{"latest":" \u3000 "}})", std::nullopt, std::nullopt},
      {R"({"client":{"latest":3}})", std::nullopt, std::nullopt},
      {R"({"client":"0.4.0"})", std::nullopt, std::nullopt},
      {R"({"maintenance":true,"announcement":{"enabled":true,"text":" 周五升级 "}})", std::nullopt,
       "系统维护中,新对局暂不可开 ·  周五升级 "},
      {R"({"maintenance":"true","announcement":{"enabled":true,"text":""}})", std::nullopt, ""},
      {R"({"maintenance":false,"announcement":{"enabled":1,"text":"x"}})", std::nullopt, std::nullopt},
      {R"({"announcement":{"enabled":true,"text":7}})", std::nullopt, std::nullopt},
      {R"([])", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Old values are planted before each row, so a row that expects none shows that the reply
    // cleared them. A failed request, unlike such a reply, would have kept them.
    app().client_versions = api::ClientVersionInfo{"9.9.9", "u", std::nullopt};
    app().notice = "old";
    ok(ApiOp::Meta, c.body);
    EXPECT_EQ(app().client_versions, c.versions) << c.body;
    EXPECT_EQ(app().notice, c.notice) << c.body;
  }
}

TEST(DefaultDownloadUrl, EmptyWithoutAHost) {
  api::testing::override_download_host(std::string(""));
  EXPECT_EQ(api::default_download_url(), "");
  // The slash at the end of the host must not be doubled in the address.
  api::testing::override_download_host(std::string("dl.example.test/"));
  EXPECT_EQ(api::default_download_url(), "https://dl.example.test/downloads/velmor-desktop.exe");
  // There is no fixture here to undo it, and the override would otherwise stay for the tests that
  // run after this one.
  api::testing::override_download_host(std::nullopt);
}

// ---------------------------------------------------------------- baseline and heatmap

TEST_F(Dispatch, BaselineReplyAndLabel) {
  ok(ApiOp::Baseline,
     R"({"method":"cfr","baseline_version":"2.1","strategy_kind":"mixed","verdict_gates_bb":{"a_max":0.5,"b_max":2},
         "streets":[{"street":"flop","label":"翻牌","source":"solver","covered":true},{"label":"河牌","covered":"yes"},7]})");
  ASSERT_TRUE(app().baseline);
  const api::BaselineMeta& b = *app().baseline;
  EXPECT_EQ(b.strategy_kind, "mixed");
  EXPECT_EQ(b.a_max, 0.5);
  EXPECT_EQ(b.b_max, 2.0);
  // The third entry is the number 7, and it still takes a place, as a street with default fields.
  // That is why the label below ends in a part with no name. "covered":"yes" is not a boolean and
  // reads as not covered.
  ASSERT_EQ(b.streets.size(), 3u);
  EXPECT_EQ(b.streets[2], api::BaselineStreet{});
  EXPECT_EQ(api::format_baseline_label(b), "cfr · 2.1 · 翻牌=solver / 河牌=未覆盖 / =未覆盖");

  ok(ApiOp::Baseline, R"({"method":"cfr","streets":{}})");
  EXPECT_FALSE(app().baseline) << "no streets array: nothing held";
}

TEST(BaselineLabel, Table) {
  struct Case {
    api::BaselineMeta meta;
    std::string want;
  };
  // A street that is not covered hides its source, even when one is given. Without streets the
  // label stops after the version, with no separator left over. The strategy kind is held but does
  // not appear in the label.
  const Case cases[] = {
      {{"2.1", "", "cfr", {{"flop", "翻牌", "solver", true}, {"river", "河牌", "solver", false}}, 0, 0},
       "cfr · 2.1 · 翻牌=solver / 河牌=未覆盖"},
      {{"2.1", "", "cfr", {}, 0, 0}, "cfr · 2.1"},
      {{}, " · "},
  };
  for (const auto& c : cases) EXPECT_EQ(api::format_baseline_label(c.meta), c.want);
  // Each gate is read on its own: "1" is a string and falls back to 0, while the 3 beside it is
  // still taken.
  const auto gates = api::parse_baseline_meta(J(R"({"streets":[],"verdict_gates_bb":{"a_max":"1","b_max":3}})"));
  ASSERT_TRUE(gates);
  EXPECT_EQ(gates->a_max, 0.0);
  EXPECT_EQ(gates->b_max, 3.0);
}

TEST_F(Dispatch, HeatmapRowsAreLenient) {
  ok(ApiOp::Heatmap,
     R"({"cells":[{"street":"flop","samples":12,"avg_ev_loss_bb":0.25,"greyed_out":false},
                  {"street":"turn","samples":-3,"avg_ev_loss_bb":"x"},
                  {"street":"river","samples":2.5,"greyed_out":"no"},
                  {"samples":4},"junk"]})");
  ASSERT_TRUE(app().heatmap_rows);
  // Five cells give three rows: the one without a street and the one that is no object are left
  // out. In the rest a bad field falls back alone: a negative or fractional sample count becomes
  // 0, an unreadable loss 0.0, and a missing or non-boolean greyed_out true, so that doubtful rows
  // show as greyed.
  const std::vector<api::StreetEvRow> want = {
      {"flop", 12, 0.25, false}, {"turn", 0, 0.0, true}, {"river", 0, 0.0, true}};
  EXPECT_EQ(*app().heatmap_rows, want);
  ok(ApiOp::Heatmap, R"({"cells":{}})");
  ASSERT_TRUE(app().heatmap_rows) << "held, not none";
  EXPECT_TRUE(app().heatmap_rows->empty());
}

// ---------------------------------------------------------------- records

TEST_F(Dispatch, CoursesKeepTheHeldListWhenTheyDoNotDecode) {
  ok(ApiOp::Courses, R"({"courses":[{"id":"c1","title":"t","subtitle":"s","scenarios":[]},
                                     {"id":"c2","title":"t","subtitle":"s","scenarios":[]}]})");
  ASSERT_TRUE(app().courses);
  app().selected_course = "c2";
  // A catalogue that does not decode is reported on stderr and nowhere in the state, so the stream
  // is captured around this one reply.
  testhttp::StderrCapture cap;
  ok(ApiOp::Courses, R"({"other":1})");
  cap.restore();
  EXPECT_TRUE(cap.text().starts_with("[api] 课程目录解析失败:")) << cap.text();
  EXPECT_EQ(app().courses->size(), 2u);
  EXPECT_EQ(app().selected_course, "c2");

  ok(ApiOp::Courses, R"({"courses":[{"id":"c1","title":"t","subtitle":"s","scenarios":[]}]})");
  EXPECT_EQ(app().selected_course, std::nullopt) << "the selected course is gone";
  ok(ApiOp::Courses, R"({"courses":[{"id":"c1","title":"t","subtitle":"s","scenarios":[]}]})");
  app().selected_course = "c1";
  // The course has a new title but the same id. The selection goes by the id, so it survives a
  // changed record and is lost when the id leaves the list.
  ok(ApiOp::Courses, R"({"courses":[{"id":"c1","title":"t2","subtitle":"s","scenarios":[]}]})");
  EXPECT_EQ(app().selected_course, "c1");
}

// Here a successful reply of the wrong shape clears the record, where the course list above would
// have been kept. The benchmark has to be an array, and today's fallback a boolean.
TEST_F(Dispatch, RecordsThatFailToDecodeLeaveNothingHeld) {
  ok(ApiOp::RatingBenchmark, R"([{"tier":"gold"}])");
  ASSERT_TRUE(app().benchmark);
  ok(ApiOp::RatingBenchmark, R"({"tier":"gold"})");
  EXPECT_FALSE(app().benchmark);
  ok(ApiOp::Today, R"({"fallback":true})");
  ASSERT_TRUE(app().today);
  ok(ApiOp::Today, R"({"fallback":"yes"})");
  EXPECT_FALSE(app().today);
}

// ---------------------------------------------------------------- a renewal that half failed

TEST_F(Dispatch, ReissueErrorStillStoresTheNewRefreshToken) {
  // The grant hands out a new refresh token (spending the old one), then the exchange fails.
  testhttp::Server server([](const testhttp::Request& r) {
    // One server plays both parts: the grant succeeds and hands out rB, and whatever else is
    // asked, the exchange included, gets a 502.
    if (r.target.starts_with("/auth/v1/token")) return testhttp::reply(200, R"({"access_token":"A","refresh_token":"rB"})");
    return testhttp::reply(502, "");
  });
  const api::HostedAuth auth{server.base(), "k"};
  struct Case {
    TokenSave saved_login;
    std::optional<std::string> refresh_after;
  };
  const Case cases[] = {
      {TokenSave{"s", "supabase", "u", "rA"}, "rB"},
      {TokenSave{"s2", "supabase", "u", "rOther"}, "rOther"},  // another login by now: left alone
  };
  for (const auto& c : cases) {
    app().config.token = c.saved_login;
    app().toasts.clear();
    // The call spends rA, gets rB and then returns an error. The new token is kept aside under the
    // old one, and applying the error stores it if the login still holds rA. Otherwise the login
    // would be left with a refresh token already spent.
    api::ApiResult r = api::run_token_reissue(auth, server.base(), "rA");
    ASSERT_FALSE(api::is_ok(r));
    app::shell::apply_api_reply(app(), ApiReply{ApiOp::Reissue, std::move(r)});
    ASSERT_TRUE(app().config.token);
    EXPECT_EQ(app().config.token->token, c.saved_login.token);
    EXPECT_EQ(app().config.token->supa_refresh, c.refresh_after);
    EXPECT_EQ(toasts(), (Toasts{{"登录态失效且自动续期失败(http 502),请在「我的」页重新登录", colour::kError}}));
  }
  // Still rB after the second row, which put its login in memory alone: finding another refresh
  // token there, it had nothing to save.
  EXPECT_EQ(saved().token->supa_refresh, "rB");
  (void)api::take_refresh_successor("rA");
}

// ---------------------------------------------------------------- browser login start

TEST_F(Dispatch, BrowserLoginStartStoresTheNonceAndOpensTheWebApplication) {
  std::vector<std::string> opened;
  platform::set_open_url_hook([&](const std::string& url) {
    opened.push_back(url);
    return false;  // a browser that cannot be opened changes nothing
  });
  testhttp::StderrCapture cap;
  // Given a value so that the check further down can see it being cleared.
  app().login_last_poll = now;
  app::shell::start_browser_login(app());
  cap.restore();
  // The hook holds a reference to a local of this test and is set for the whole process, so it is
  // removed before the test ends.
  platform::set_open_url_hook(nullptr);

  ASSERT_TRUE(app().login_nonce);
  const std::string web = config::web_app_base_url(app().config);
  EXPECT_EQ(opened, std::vector<std::string>{web + "/?desktop_login=" + *app().login_nonce});
  // The browser gets the address with the nonce, but the log line has the base address alone, so
  // the nonce that ties the sign-in to this program does not end up in the log.
  EXPECT_EQ(cap.text(), "[dlogin] open browser:" + web + "\n");
  EXPECT_EQ(app().login_started, now);
  EXPECT_FALSE(app().login_last_poll) << "the first poll goes out at once";
  EXPECT_EQ(app().dialog, app::shell::OpenDialog::BrowserLoginWait);

  const std::string first = *app().login_nonce;
  app::shell::start_browser_login(app());
  EXPECT_NE(app().login_nonce, first) << "a new login has its own nonce";
}

TEST_F(Dispatch, BrowserLoginIsRefusedWithoutTheSystemRandomSource) {
  std::vector<std::string> opened;
  platform::set_open_url_hook([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // Returning false stands for a random source that fails. Without random bytes there is no nonce,
  // so the login must stop before the browser and the dialog open, and say so in an error toast.
  api::testing::set_nonce_random_source([](std::span<std::uint8_t>) { return false; });
  app::shell::start_browser_login(app());
  api::testing::set_nonce_random_source(nullptr);
  platform::set_open_url_hook(nullptr);
  EXPECT_FALSE(app().login_nonce);
  EXPECT_FALSE(app().dialog);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(app().toasts.size(), 1u);
  EXPECT_EQ(app().toasts[0].colour, colour::kError);
}

TEST_F(Dispatch, WelcomeToastUsesTheDisplayName) {
  // The first confirmation runs without a login or a profile and greets with the plain fallback
  // name. The second has a profile without a nickname, so the last four characters of the user id
  // are added: pseudo-7f3a9c21 gives 玩家_9c21.
  app::shell::confirm_consent(app());
  app().config.token = TokenSave{"t", "guest", "", std::nullopt};
  app().me = api::MeProfile{"pseudo-7f3a9c21", std::nullopt, std::nullopt};
  app::shell::confirm_consent(app());
  EXPECT_EQ(toasts(), (Toasts{{"欢迎,玩家", colour::kSuccess}, {"欢迎,玩家_9c21", colour::kSuccess}}));
  // Two confirmations but one profile request, as the first had no login to ask under.
  EXPECT_EQ(started, std::vector<ApiOp>{ApiOp::Me});
}

}  // namespace
