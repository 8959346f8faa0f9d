/*
 * Tests the login helpers: reading pasted login data, refresh grants and profile replies, choosing
 * a display name, making nonces, and trading a refresh token for a new login token. Most tests are
 * tables that feed one input per row to a parser and compare the whole result, so a row pins the
 * fallback values too. The reissue test runs the full exchange against a loopback server that
 * plays both services, then checks the requests, the result and the refresh token kept for a
 * failed attempt. The nonce tests replace a random source shared by the process and must clear it
 * again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "api/login.h"
#include "loopback_http.h"
#include "stderr_capture.h"
#include "util/json.h"

using api::MeProfile;
using config::TokenSave;

namespace {

util::Json J(const std::string& text) { return util::Json::parse(text); }

// A storage map whose entries are JSON texts inside JSON strings.
std::string storage_map(const std::optional<util::Json>& guest, const std::optional<util::Json>& session) {
  // Each entry is encoded twice: the object {"token":"g1"} is dumped to text, and that text
  // becomes a string value in the outer dump. A nullopt leaves the entry out altogether, which is
  // a different case from an entry with an empty token. The unrelated key is there in each map, so
  // a parser has to pick entries by name.
  util::Json keys = util::Json::object();
  if (guest) keys["kelst-guest-token"] = guest->dump();
  if (session) keys["kelst-supabase-session"] = session->dump();
  keys["unrelated"] = "x";
  return util::Json{{"keys", keys}}.dump();
}

// ---------------------------------------------------------------- parse_login_data

struct LoginDataCase {
  const char* name;
  std::string text;
  // Nullopt means the text must be refused as a whole.
  std::optional<TokenSave> want;
};

TEST(ParseLoginData, Table) {
  // The two accepted forms differ in strictness. A flat object may have an empty token, while a
  // storage map with an empty token is refused. The map form applies when "keys" is an object;
  // with "keys" as a string the flat fields are read. In both forms a missing kind becomes "guest"
  // and a missing user id the empty text. A bad session entry costs just the refresh token, not
  // the login.
  const util::Json guest = {{"token", "g1"}, {"kind", "guest"}, {"user_id", "u-7"}};
  const std::vector<LoginDataCase> cases = {
      {"flat token only", R"({"token":"abc"})", TokenSave{"abc", "guest", "", std::nullopt}},
      {"flat with blanks and line breaks", " \n\t{\"token\":\"abc\"}\r\n \u3000", TokenSave{"abc", "guest", "", std::nullopt}},
      {"flat empty token accepted", R"({"token":""})", TokenSave{"", "guest", "", std::nullopt}},
      {"flat with kind and user id", R"({"token":"t","kind":"supabase","user_id":"u1"})",
       TokenSave{"t", "supabase", "u1", std::nullopt}},
      {"flat kind not a string falls back", R"({"token":"t","kind":5,"user_id":null})", TokenSave{"t", "guest", "", std::nullopt}},
      {"flat numeric token", R"({"token":123})", std::nullopt},
      {"flat without token", R"({"kind":"guest"})", std::nullopt},
      {"keys given as a string reads the flat form", R"({"keys":"x","token":"abc"})",
       TokenSave{"abc", "guest", "", std::nullopt}},
      {"not json", "token=abc", std::nullopt},
      {"json array", R"(["abc"])", std::nullopt},
      {"empty text", "   ", std::nullopt},
      {"storage map with session", storage_map(guest, util::Json{{"refresh_token", "r1"}, {"access_token", "a"}}),
       TokenSave{"g1", "guest", "u-7", "r1"}},
      {"storage map without session", storage_map(guest, std::nullopt), TokenSave{"g1", "guest", "u-7", std::nullopt}},
      {"storage map with empty refresh token", storage_map(guest, util::Json{{"refresh_token", ""}}),
       TokenSave{"g1", "guest", "u-7", std::nullopt}},
      {"storage map with session that is no json",
       R"({"keys":{"kelst-guest-token":"{\"token\":\"g1\"}","kelst-supabase-session":"nope"}})",
       TokenSave{"g1", "guest", "", std::nullopt}},
      {"storage map with empty token", storage_map(util::Json{{"token", ""}}, std::nullopt), std::nullopt},
      {"storage map with numeric token", storage_map(util::Json{{"token", 5}}, std::nullopt), std::nullopt},
      {"storage map without guest entry", storage_map(std::nullopt, util::Json{{"refresh_token", "r1"}}), std::nullopt},
      {"storage map guest entry not a string", R"({"keys":{"kelst-guest-token":{"token":"g1"}}})", std::nullopt},
      {"storage map guest entry not json", R"({"keys":{"kelst-guest-token":"g1"}})", std::nullopt},
      {"storage map keeps kind as it stands", storage_map(util::Json{{"token", "s"}, {"kind", "Supabase"}}, std::nullopt),
       TokenSave{"s", "Supabase", "", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(api::parse_login_data(c.text), c.want);
  }
}

TEST(ExtractRefreshToken, ReadsOnlyANonEmptyString) {
  // The argument is the inner object of the storage map, not the text around it, and the session
  // in it is still JSON text that needs a second parse. Wrong types at either level give nullopt
  // instead of an error.
  EXPECT_EQ(api::extract_refresh_token(J(R"({"kelst-supabase-session":"{\"refresh_token\":\"r9\"}"})")), "r9");
  EXPECT_EQ(api::extract_refresh_token(J(R"({"kelst-supabase-session":"{\"refresh_token\":7}"})")), std::nullopt);
  EXPECT_EQ(api::extract_refresh_token(J(R"({"kelst-supabase-session":"[1]"})")), std::nullopt);
  // Differs from the first input by its capital K alone: key names are matched exactly.
  EXPECT_EQ(api::extract_refresh_token(J(R"({"Kelst-supabase-session":"{\"refresh_token\":\"r9\"}"})")), std::nullopt);
  EXPECT_EQ(api::extract_refresh_token(J(R"("kelst-supabase-session")")), std::nullopt);
}

// ---------------------------------------------------------------- read_refresh_grant

TEST(ReadRefreshGrant, KeepsTheNewRefreshTokenAndReadsOnlyTexts) {
  struct Case {
    const char* reply;
    api::RefreshGrant want;
  };
  // "spent" stands for the refresh token used for the request. It comes back whenever the reply
  // has no usable successor, so the caller is never left without one. The two fields are read
  // independently: an access token of the wrong type still lets "r2" through.
  const Case cases[] = {
      {R"({"access_token":"a1","refresh_token":"r2","expires_in":3600})", {"r2", "a1"}},
      {R"({"access_token":"a1"})", {"spent", "a1"}},
      {R"({"access_token":"a1","refresh_token":""})", {"spent", "a1"}},
      {R"({"access_token":null,"refresh_token":7})", {"spent", std::nullopt}},
      {R"({"access_token":["a1"],"refresh_token":"r2"})", {"r2", std::nullopt}},
      {R"(["a1","r2"])", {"spent", std::nullopt}},
      {R"("r2")", {"spent", std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(api::read_refresh_grant(J(c.reply), "spent"), c.want) << c.reply;
}

// ---------------------------------------------------------------- can_reissue_token

TEST(CanReissueToken, Table) {
  struct Case {
    TokenSave t;
    bool want;
  };
  // Both conditions are needed: the kind spelled exactly "supabase" and a refresh token that is
  // present.
  const Case cases[] = {
      {{"t", "supabase", "", "r"}, true},
      {{"t", "supabase", "", ""}, true},  // an empty refresh token counts as given
      {{"t", "supabase", "", std::nullopt}, false},
      {{"t", "Supabase", "", "r"}, false},
      {{"t", "guest", "", "r"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(api::can_reissue_token(c.t), c.want) << c.t.kind;
}

// ---------------------------------------------------------------- parse_me_reply

TEST(ParseMeReply, Table) {
  struct Case {
    const char* body;
    MeProfile want;
  };
  // A missing or non-text user id becomes the empty text, but nickname and level stay apart as
  // nullopt (not given) and "" (given but empty). Replies that are no object yield the same empty
  // profile and do not fail.
  const Case cases[] = {
      {R"({"user_id":"u1","profile":null})", {"u1", std::nullopt, std::nullopt}},
      {R"({"user_id":"u1","profile":{"nickname":"阿明","level":"reg"}})", {"u1", "阿明", "reg"}},
      {R"({"user_id":"u1","profile":{"nickname":"","level":""}})", {"u1", "", ""}},
      {R"({"user_id":5,"profile":{"nickname":3,"level":true}})", {"", std::nullopt, std::nullopt}},
      {R"({"profile":"x"})", {"", std::nullopt, std::nullopt}},
      {R"([1,2])", {"", std::nullopt, std::nullopt}},
      {R"(null)", {"", std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(api::parse_me_reply(J(c.body)), c.want) << c.body;
}

// ---------------------------------------------------------------- resolve_display_name

TEST(ResolveDisplayName, Table) {
  struct Case {
    std::optional<std::string> setting;
    std::optional<MeProfile> me;
    std::string want;
  };
  // The order is setting, then nickname, then a name built from the end of the user id, with an
  // empty text passing the turn on. The "pseudo-" prefix is dropped before the length is judged:
  // "pseudo-abc" leaves three bytes, fewer than the four needed, so the bare word is used, while
  // "abcd" just suffices.
  const Case cases[] = {
      {std::nullopt, MeProfile{"pseudo-pseudo-x1y2z3", std::nullopt, std::nullopt}, "玩家_y2z3"},
      {std::nullopt, MeProfile{"pseudo-7f3a9c21", std::nullopt, std::nullopt}, "玩家_9c21"},
      {std::nullopt, MeProfile{"abcd", std::nullopt, std::nullopt}, "玩家_abcd"},
      {std::nullopt, MeProfile{"ab", std::nullopt, std::nullopt}, "玩家"},
      {std::nullopt, MeProfile{"pseudo-abc", std::nullopt, std::nullopt}, "玩家"},
      {std::nullopt, MeProfile{"", std::nullopt, std::nullopt}, "玩家"},
      {std::nullopt, std::nullopt, "玩家"},
      {std::string(" "), MeProfile{"abcd", "阿明", std::nullopt}, " "},  // only the empty text is skipped
      {std::string(""), MeProfile{"abcd", "阿明", std::nullopt}, "阿明"},
      {std::string(""), MeProfile{"abcd", "", std::nullopt}, "玩家_abcd"},
      {std::string("小李"), std::nullopt, "小李"},
      // The last 4 bytes start inside a character: the cut moves to the next character.
      {std::nullopt, MeProfile{"用户名字", std::nullopt, std::nullopt}, "玩家_字"},
      {std::nullopt, MeProfile{"abc名", std::nullopt, std::nullopt}, "玩家_c名"},
      {std::nullopt, MeProfile{"a名名", std::nullopt, std::nullopt}, "玩家_名"},
  };
  for (const auto& c : cases) {
    // A null pointer means that no profile was fetched, unlike a profile with empty fields. The
    // pointer refers into the table row, which outlives the call.
    const MeProfile* me = c.me ? &*c.me : nullptr;
    EXPECT_EQ(api::resolve_display_name(c.setting, me), c.want) << (c.me ? c.me->user_id : "-");
  }
}

// ---------------------------------------------------------------- generate_login_nonce

TEST(GenerateLoginNonce, ThirtyTwoLowerHexDigitsEachTimeNew) {
  // The set refuses a second copy, so insert reports any repeat among the 50 nonces. Having 32
  // digits means 16 random bytes.
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto n = api::generate_login_nonce();
    ASSERT_TRUE(n);
    ASSERT_EQ(n->size(), 32u);
    for (char ch : *n) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << *n;
    EXPECT_TRUE(seen.insert(*n).second) << "repeated nonce " << *n;
  }
}

TEST(GenerateLoginNonce, WritesEachByteAsTwoDigitsInOrder) {
  api::testing::set_nonce_random_source([](std::span<std::uint8_t> out) {
    // Gives bytes with differing digits, so swapped halves or a wrong order would show. Byte 0 is
    // 0x0a and byte 1 is 0x1b; byte 15 is 255 + 10 = 265, which the cast cuts to 0x09. The first
    // and last byte also prove that a leading zero is written.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 17 + 0x0a);
    return true;
  });
  auto n = api::generate_login_nonce();
  // Cleared before the check, so the fixed bytes cannot carry over into a later test.
  api::testing::set_nonce_random_source(nullptr);
  EXPECT_EQ(n, "0a1b2c3d4e5f708192a3b4c5d6e7f809");
}

TEST(GenerateLoginNonce, NoneWithoutTheSystemSource) {
  // False reports that no random bytes could be had. The nonce must then be missing, not built
  // from a buffer nobody filled.
  api::testing::set_nonce_random_source([](std::span<std::uint8_t>) { return false; });
  auto n = api::generate_login_nonce();
  api::testing::set_nonce_random_source(nullptr);
  EXPECT_EQ(n, std::nullopt);
}

// ---------------------------------------------------------------- run_token_reissue

struct ReissueCase {
  // One run of the two-step exchange: the hosted service turns the refresh token into an access
  // token, and the program's own server turns that into a login token. A row sets either want_json
  // or want_error.
  const char* name;
  std::string grant_reply;     // raw reply of the hosted authentication service
  std::string exchange_reply;  // raw reply of "/api/v1/auth/supabase"; empty: must not be asked
  std::optional<util::Json> want_json;
  std::string want_error;                 // when no JSON
  std::optional<std::string> successor;   // refresh token kept beside an error
};

TEST(RunTokenReissue, Table) {
  using testhttp::reply;
  // All rows start with the refresh token "R1". On success, supa_refresh in the result holds the
  // token to use next: "R2" if the grant gave one, otherwise "R1", and it overwrites a field of
  // that name in the exchange reply. On failure a new token has no result to travel in, so it must
  // be kept aside as the successor.
  const std::vector<ReissueCase> cases = {
      {"new refresh token passed on", reply(200, R"({"access_token":"A1","refresh_token":"R2"})"),
       reply(200, R"({"token":"T","user_id":"U"})"), J(R"({"token":"T","user_id":"U","supa_refresh":"R2"})"), "",
       std::nullopt},
      {"no refresh token keeps the old one", reply(200, R"({"access_token":"A1"})"), reply(200, R"({"token":"T"})"),
       J(R"({"token":"T","supa_refresh":"R1"})"), "", std::nullopt},
      {"empty refresh token keeps the old one", reply(200, R"({"access_token":"A1","refresh_token":""})"),
       reply(200, R"({"token":"T","supa_refresh":"x"})"), J(R"({"token":"T","supa_refresh":"R1"})"), "", std::nullopt},
      {"null exchange reply", reply(200, R"({"access_token":"A1","refresh_token":"R2"})"), reply(200, "null"),
       J(R"({"supa_refresh":"R2"})"), "", std::nullopt},
      {"missing access token", reply(200, R"({"refresh_token":"R2"})"), "", std::nullopt,
       "supabase 会话已失效,请重新登录", "R2"},
      {"access token not a string", reply(200, R"({"access_token":5})"), "", std::nullopt,
       "supabase 会话已失效,请重新登录", std::nullopt},
      {"grant refused", reply(400, R"({"error":"invalid_grant"})"), "", std::nullopt, "http 400", std::nullopt},
      {"grant not json", reply(200, "oops", "", "text/plain"), "", std::nullopt, "解析失败:", std::nullopt},
      {"exchange fails after the token was spent", reply(200, R"({"access_token":"A1","refresh_token":"R2"})"),
       reply(401, R"({"code":"invalid_token"})"), std::nullopt, "invalid_token (http 401)", "R2"},
      {"exchange answers an array", reply(200, R"({"access_token":"A1","refresh_token":"R2"})"), reply(200, "[1]"),
       std::nullopt, "解析失败:", "R2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One server plays both services, told apart by the "/hosted" prefix. An exchange the row does
    // not expect gets a 500, and the request count below reports it.
    testhttp::Server server([&](const testhttp::Request& r) {
      if (r.target.starts_with("/hosted/auth/v1/token")) return c.grant_reply;
      return c.exchange_reply.empty() ? reply(500, "") : c.exchange_reply;
    });
    const api::HostedAuth auth{server.base() + "/hosted", "pk_test_key"};
    testhttp::StderrCapture err;
    api::ApiResult r = api::run_token_reissue(auth, server.base(), "R1");
    // Ends the capture right after the call, so err holds what was written during the reissue and
    // nothing from the checks.
    err.restore();

    // The server records a request before it answers, so after the call has returned the list is
    // complete.
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 1u);
    const auto& grant = requests[0];
    EXPECT_EQ(grant.method, "POST");
    EXPECT_EQ(grant.target, "/hosted/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(grant.header("apikey"), "pk_test_key");
    EXPECT_FALSE(grant.has("authorization"));
    EXPECT_EQ(J(grant.body), J(R"({"refresh_token":"R1"})"));
    // The exchange carries the access token alone: the key belongs to the hosted service, and the
    // refresh token must not be sent here.
    if (c.exchange_reply.empty()) {
      EXPECT_EQ(requests.size(), 1u) << "no exchange after a failed grant";
    } else {
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].method, "POST");
      EXPECT_EQ(requests[1].target, "/api/v1/auth/supabase");
      EXPECT_FALSE(requests[1].has("authorization"));
      EXPECT_FALSE(requests[1].has("apikey"));
      EXPECT_EQ(J(requests[1].body), J(R"({"access_token":"A1"})"));
    }
    if (c.want_json) {
      ASSERT_TRUE(api::is_ok(r)) << *api::result_error(r);
      EXPECT_EQ(*api::result_json(r), *c.want_json);
    } else {
      ASSERT_FALSE(api::is_ok(r));
      // Compared by its beginning, because parse errors go on with details that the table leaves
      // open.
      EXPECT_TRUE(api::result_error(r)->starts_with(c.want_error)) << *api::result_error(r);
      // Error texts may end up in front of users or in logs, so none of the tokens in play may
      // appear in them.
      for (const char* secret : {"R1", "R2", "A1"}) EXPECT_EQ(api::result_error(r)->find(secret), std::string::npos);
    }
    // The successor is looked up by the token that was spent. Since it outlasts the call and every
    // row uses "R1", taking it here also keeps one row's leftover out of the next.
    EXPECT_EQ(api::take_refresh_successor("R1"), c.successor);
    EXPECT_EQ(api::take_refresh_successor("R1"), std::nullopt) << "handed out once";
    EXPECT_EQ(err.text(), "");
  }
}

TEST(RunTokenReissue, WithoutAnAddressFailsAsANetworkError) {
  // Without an address the grant cannot be requested. The failure must arrive as an ordinary error
  // result with the network prefix, like a lost connection.
  api::ApiResult r = api::run_token_reissue(api::HostedAuth{"", "k"}, "http://127.0.0.1:9", "R1");
  ASSERT_FALSE(api::is_ok(r));
  EXPECT_TRUE(api::result_error(r)->starts_with("网络错误:")) << *api::result_error(r);
}

}  // namespace
