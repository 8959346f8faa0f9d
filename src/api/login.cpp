/*
 * Turns login texts, profile replies and refresh grants into the values the client keeps, and
 * swaps a single-use refresh token for a new login. A reissue runs on a worker: request_reissue
 * moves its inputs into a job that calls run_token_reissue, which makes two service calls in a
 * fixed order, first the grant and then the exchange. When a later step fails after a new refresh
 * token came in, that token goes into a map shared between threads, where take_refresh_successor
 * finds it by the spent token. The map and the replaceable random source each have their own
 * mutex.
 */
#include "api/login.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <utility>

#include "api/hosted_auth.h"
#include "api/http_client.h"
#include "api/workers.h"
#include "platform/platform.h"
#include "util/text.h"
#include "util/unicode.h"

namespace api {

namespace {

constexpr std::string_view kGuestTokenKey = "kelst-guest-token";
constexpr std::string_view kSupabaseSessionKey = "kelst-supabase-session";
constexpr std::string_view kExchangePath = "/api/v1/auth/supabase";

// A JSON text held inside a JSON string.
std::optional<util::Json> parse_embedded(const util::Json* v) {
  // Storage map entries are JSON texts themselves and need this second parse. A member that is a
  // plain object gives nothing, just as broken JSON does.
  if (!v || !v->is_string()) return std::nullopt;
  util::JsonParsed parsed = util::parse_json(v->get_ref<const std::string&>());
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed.value);
}

std::mutex g_random_mu;
std::function<bool(std::span<std::uint8_t>)> g_random_source;

bool fill_random(std::span<std::uint8_t> out) {
  // The source is copied under the lock and called after its release, so a slow source holds up no
  // other thread and one that calls set_nonce_random_source does not deadlock.
  std::function<bool(std::span<std::uint8_t>)> source;
  {
    std::lock_guard lk(g_random_mu);
    source = g_random_source;
  }
  return source ? source(out) : platform::random_bytes(out);
}

std::mutex g_successor_mu;
std::map<std::string, std::string> g_successors;

void keep_successor(const std::string& spent, const std::string& successor) {
  std::lock_guard lk(g_successor_mu);
  // A later successor for the same spent token replaces the earlier one.
  g_successors[spent] = successor;
}

}  // namespace

MeProfile parse_me_reply(const util::Json& body) {
  MeProfile me;
  me.user_id = util::get_string(body, "user_id").value_or(std::string());
  if (const util::Json* profile = util::get_member(body, "profile"); profile && profile->is_object()) {
    me.nickname = util::get_string(*profile, "nickname");
    me.level = util::get_string(*profile, "level");
  }
  return me;
}

std::optional<std::string> generate_login_nonce() {
  std::array<std::uint8_t, 16> bytes{};
  if (!fill_random(std::span<std::uint8_t>(bytes))) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t b : bytes) {
    // High half first: 0x3f becomes "3f", and 16 bytes fill exactly the 32 reserved digits.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

std::optional<std::string> extract_refresh_token(const util::Json& keys) {
  std::optional<util::Json> session = parse_embedded(util::get_member(keys, kSupabaseSessionKey));
  if (!session) return std::nullopt;
  std::optional<std::string> refresh = util::get_string(*session, "refresh_token");
  if (!refresh || refresh->empty()) return std::nullopt;
  return refresh;
}

std::optional<config::TokenSave> parse_login_data(std::string_view text) {
  util::JsonParsed parsed = util::parse_json(util::trim_white_space(text));
  if (!parsed.ok()) return std::nullopt;
  const util::Json& value = parsed.value;

  config::TokenSave save;
  const util::Json* keys = util::get_member(value, "keys");
  // Once "keys" is an object the text counts as a storage map: a missing or broken guest entry
  // ends in nothing, and a flat "token" beside it is not tried.
  if (keys && keys->is_object()) {
    std::optional<util::Json> entry = parse_embedded(util::get_member(*keys, kGuestTokenKey));
    if (!entry) return std::nullopt;
    std::optional<std::string> token = util::get_string(*entry, "token");
    if (!token || token->empty()) return std::nullopt;
    save.token = std::move(*token);
    save.kind = util::get_string(*entry, "kind").value_or("guest");
    save.user_id = util::get_string(*entry, "user_id").value_or(std::string());
    // A missing session entry does not reject the login; it leaves supa_refresh without a value,
    // and can_reissue_token then answers false.
    save.supa_refresh = extract_refresh_token(*keys);
    return save;
  }
  std::optional<std::string> token = util::get_string(value, "token");
  if (!token) return std::nullopt;
  save.token = std::move(*token);
  save.kind = util::get_string(value, "kind").value_or("guest");
  save.user_id = util::get_string(value, "user_id").value_or(std::string());
  return save;
}

bool can_reissue_token(const config::TokenSave& token) {
  return token.kind == "supabase" && token.supa_refresh.has_value();
}

RefreshGrant read_refresh_grant(const util::Json& reply, const std::string& spent_refresh_token) {
  RefreshGrant grant;
  grant.keep = spent_refresh_token;
  if (auto next = util::get_string(reply, "refresh_token"); next && !next->empty()) grant.keep = std::move(*next);
  grant.access_token = util::get_string(reply, "access_token");
  return grant;
}

ApiResult run_token_reissue(const HostedAuth& auth, const std::string& base, const std::string& refresh_token) {
  ApiResult grant = post_refresh_grant(auth, refresh_token);
  const util::Json* g = result_json(grant);
  // Without a grant there is no new refresh token, so the error goes back unchanged and no
  // successor is recorded.
  if (!g) return grant;

  // A refresh token the service handed out is the one to keep, whatever follows.
  RefreshGrant read = read_refresh_grant(*g, refresh_token);
  const std::string keep = std::move(read.keep);
  auto fail = [&](ApiResult r) {
    // read_refresh_grant falls back to the spent token when the reply brings no new one; recording
    // that would map a token to itself.
    if (keep != refresh_token) keep_successor(refresh_token, keep);
    return r;
  };

  if (!read.access_token) return fail(ApiError{"supabase 会话已失效,请重新登录"});

  util::Json body = util::Json::object();
  body["access_token"] = std::move(*read.access_token);
  ApiResult exchange = http_send_json(base, std::string(kExchangePath), "POST", std::nullopt, body);
  util::Json* login = std::get_if<util::Json>(&exchange);
  if (!login) return fail(std::move(exchange));
  // A null reply to a successful exchange becomes an empty object so that supa_refresh can still
  // be handed back; an array or a text is an error.
  if (login->is_null()) *login = util::Json::object();
  if (!login->is_object()) return fail(ApiError{"解析失败:login exchange reply is not an object"});
  (*login)["supa_refresh"] = keep;
  return exchange;
}

bool request_reissue(ReplySender tx, std::string base, std::string refresh_token, uint64_t login_stamp) {
  // hosted_auth() runs in the capture, on the calling thread, and the strings are moved into the
  // job, so the worker does not refer to the caller's strings.
  return spawn_api_worker(
      std::move(tx), ApiOp::Reissue,
      [auth = hosted_auth(), base = std::move(base), refresh = std::move(refresh_token)] {
        return run_token_reissue(auth, base, refresh);
      },
      0, login_stamp);
}

std::optional<std::string> take_refresh_successor(const std::string& spent_refresh_token) {
  std::lock_guard lk(g_successor_mu);
  auto it = g_successors.find(spent_refresh_token);
  if (it == g_successors.end()) return std::nullopt;
  // Find, move and erase share one lock, so two callers asking for the same token cannot both get
  // it.
  std::string next = std::move(it->second);
  g_successors.erase(it);
  return next;
}

namespace testing {
void set_nonce_random_source(std::function<bool(std::span<std::uint8_t>)> source) {
  std::lock_guard lk(g_random_mu);
  g_random_source = std::move(source);
}
}  // namespace testing

std::string resolve_display_name(const std::optional<std::string>& nickname_setting, const MeProfile* me) {
  if (nickname_setting && !nickname_setting->empty()) return *nickname_setting;
  if (!me) return "玩家";
  if (me->nickname && !me->nickname->empty()) return *me->nickname;
  std::string_view id = me->user_id;
  constexpr std::string_view kPrefix = "pseudo-";
  while (id.starts_with(kPrefix)) id.remove_prefix(kPrefix.size());
  // Also keeps the subtraction below from wrapping: "pseudo-ab1" leaves 3 bytes and gives the
  // fallback, while "pseudo-user1234" ends as "玩家_1234".
  if (id.size() <= 3) return "玩家";
  // The last 4 bytes, moved forward to where a character begins.
  size_t start = id.size() - 4;
  while (start < id.size() && (static_cast<unsigned char>(id[start]) & 0xC0) == 0x80) ++start;
  // Reached only when all four bytes are continuation bytes, which valid UTF-8 cannot have, since
  // a character holds at most three.
  if (start == id.size()) return "玩家";
  return "玩家_" + std::string(id.substr(start));
}

}  // namespace api
