// REST side of the stand-in: the operations of the training service under
// "/api/v1/", the hosted-authentication token endpoint, the local sign-in
// page, and (with --test-control) the "/__test/" control paths.
#include <algorithm>
#include <random>

#include "app.h"
#include "courses.h"
#include "sessions.h"
#include "stats.h"
#include "util.h"

namespace standin {

using nlohmann::json;

// dump() throws on a string that is not valid UTF-8; during a request, handle_http turns that into
// a 500.
HttpResponse json_response(int status, const json& body) {
  HttpResponse r;
  r.status = status;
  r.body = body.dump();
  return r;
}

HttpResponse error_response(int status, const std::string& code) { return json_response(status, {{"code", code}}); }

namespace {

// A given seed is used as it stands, 0 included. Otherwise two draws of the random device are
// joined, the first in the upper 32 bits.
uint64_t pick_seed(const Options& o) {
  if (o.seed) return *o.seed;
  std::random_device rd;
  return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

// A missing header and an empty one look the same to the caller; where presence matters,
// handle_http asks headers.count() instead.
std::string header(const HttpRequest& req, const std::string& name) {
  auto it = req.headers.find(name);
  return it == req.headers.end() ? std::string() : it->second;
}

// The token of an "Authorization: Bearer ..." header, or empty.
std::string bearer_of(const HttpRequest& req) {
  // The scheme is matched without regard to case, and 7 is the length of "bearer ". "Bearer   abc"
  // gives "abc"; another scheme gives an empty token.
  const std::string v = header(req, "authorization");
  if (!ascii_istarts_with(v, "bearer ")) return {};
  std::string t = v.substr(7);
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}

// Accepts 1 to 128 letters, digits, '-' or '_'. The sign-in page, its form, the polling path and
// the control path share this check, so a nonce taken by one of them is taken by the others.
bool valid_nonce(const std::string& n) {
  if (n.empty() || n.size() > 128) return false;
  for (char c : n)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
      return false;
  return true;
}

// The two gates repeat the green and yellow limits coded in grade_action, 0.5 and 2.0 bb. Nothing
// ties them together, so a change there has to be made here too.
json baseline_json() {
  json streets = json::array();
  for (int s = 0; s < 4; ++s)
    streets.push_back({{"street", street_key(s)}, {"label", street_label(s)}, {"source", "equity-rule"}, {"covered", true}});
  return {{"baseline_version", "standin-1"},
          {"strategy_kind", "heuristic"},
          {"method", "rule"},
          {"streets", streets},
          {"verdict_gates_bb", {{"a_max", 0.5}, {"b_max", 2.0}}}};
}

HttpResponse html_response(int status, const std::string& html) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.body = html;
  return r;
}

}  // namespace

// Members are initialised in the order app.h declares them, not the order written here. seed_
// reads opts_, and log_ and accounts_ read opts_ and seed_, so that declaration order must hold.
// Entries stay in memory only with test control on, the mode in which /__test/log answers.
App::App(boost::asio::io_context& io, Options opts)
    : io_(io),
      opts_(std::move(opts)),
      seed_(pick_seed(opts_)),
      log_(opts_.log_path, opts_.test_control, !opts_.quiet),
      accounts_(mix_seed(seed_, 1)),
      sessions_(std::make_unique<Sessions>(*this)) {
  if (!opts_.faults_json.empty()) {
    // Parsing with exceptions off yields a discarded value for bad JSON, which is handed to
    // merge_faults like the rest. A throw from this constructor ends up in main, which prints the
    // text and exits with 1.
    json j = json::parse(opts_.faults_json, nullptr, false);
    if (auto err = merge_faults(j, faults_)) throw std::runtime_error("--faults: " + *err);
  }
}

// Defined here because destroying the unique_ptr needs the complete Sessions type, which this file
// includes.
App::~App() = default;

// Built anew for each request, so changes made through /__test/config show in the next reply.
// Empty "url" and "min" are left out rather than sent as empty texts, and the announcement counts
// as enabled when its text is not empty.
json App::meta_json() const {
  json client = {{"latest", opts_.latest_version}};
  if (!opts_.download_url.empty()) client["url"] = opts_.download_url;
  if (!opts_.min_version.empty()) client["min"] = opts_.min_version;
  return {{"client", client},
          {"maintenance", opts_.maintenance},
          {"announcement", {{"enabled", !opts_.announcement.empty()}, {"text", opts_.announcement}}},
          {"service", {{"name", "velmor-standin"}, {"protocol", 1}}}};
}

// Entry point for a request: it logs it, then sends it to the control paths, a fault rule or the
// normal routes. Exceptions from these three become a 500 reply, so the handlers below may let a
// JSON or number conversion throw.
HttpResponse App::handle_http(const HttpRequest& req) {
  // The entry is written before routing, so a request that later fails is recorded too. The bearer
  // token and the apikey are noted only as present, while the body is kept in full.
  json entry = {{"kind", "http"},
                {"conn", req.conn},
                {"method", req.method},
                {"path", req.path},
                {"target", req.target},
                {"bearer", !bearer_of(req).empty()},
                {"body", req.body}};
  if (req.headers.count("apikey")) entry["apikey"] = true;
  if (req.headers.count("content-type")) entry["content_type"] = header(req, "content-type");
  if (req.headers.count("accept-encoding")) entry["accept_encoding"] = header(req, "accept-encoding");
  const bool control = req.path.rfind("/__test/", 0) == 0;
  // Control calls are not logged, so tests read only what the client sent.
  if (!control) log_.add(std::move(entry));
  try {
    if (control) {
      // Without test control a control path gets the same answer as an unknown one.
      if (!opts_.test_control) return error_response(404, "not_found");
      return route_control(req);
    }
    if (opts_.test_control) {
      bool handled = false;
      // When no rule takes over, r may still carry a delay, which is copied to the normal reply.
      // route() has run by then, so its changes to accounts take place before the delay, not after
      // it.
      HttpResponse r = apply_rule(req, handled);
      if (handled) return r;
      HttpResponse normal = route(req);
      normal.delay_ms = r.delay_ms;
      return normal;
    }
    return route(req);
  } catch (const std::exception& e) {
    return json_response(500, {{"code", "internal"}, {"detail", e.what()}});
  }
}

// Finds the first rule, in the order they were added, whose path and method fit. "handled" tells
// the caller whether the returned reply is complete or just carries a delay.
HttpResponse App::apply_rule(const HttpRequest& req, bool& handled) {
  HttpResponse r;
  for (auto it = faults_.http_rules.begin(); it != faults_.http_rules.end(); ++it) {
    HttpRule& rule = *it;
    // A rule matches the bare path, whatever the query, or the full target with its query. An
    // empty method in the rule fits all methods.
    if (rule.path != req.path && rule.path != req.target) continue;
    if (!rule.method.empty() && rule.method != req.method) continue;
    // The copy is needed because erase() destroys the rule and invalidates it. A rule with times 2
    // serves two requests, going 2, 1, 0, and is then removed; one with times 0 is not counted
    // down and stays until cleared.
    const HttpRule used = rule;
    if (rule.times > 0 && --rule.times == 0) faults_.http_rules.erase(it);
    r.delay_ms = used.delay_ms;
    // If a rule sets several effects the first branch wins: stall, then close, then redirects,
    // then a fixed status or body.
    if (used.stall) {
      r.stall = true;
      handled = true;
    } else if (used.close) {
      r.close = true;
      handled = true;
    } else if (used.redirects > 0) {
      // The count includes this reply: with redirects 3 the client goes to hop/2, then hop/1, then
      // back to the original target. A rule with times 0 still matches there and starts the chain
      // again.
      r.status = used.redirect_status;
      r.content_type = "text/plain";
      r.body = "";
      const std::string location = used.redirects > 1 ? "/__test/hop/" + std::to_string(used.redirects - 1) +
                                                            "?to=" + url_encode(req.target)
                                                      : req.target;
      r.headers.emplace_back("Location", location);
      handled = true;
    } else if (used.status || used.body) {
      // A rule with only a body answers 200, and one with only a status sends an empty body.
      // Ordinary compression is switched off, so just the rule's own gzip flag decides.
      r.status = used.status.value_or(200);
      r.body = used.body.value_or("");
      r.content_type = used.content_type;
      r.force_gzip = used.gzip;
      r.allow_gzip = false;
      handled = true;
    }
    // A rule with only a delay delays the normal answer.
    return r;
  }
  return r;
}

// Matches the path from top to bottom: first the paths that need no bearer token, then the listed
// ones that do. For the listed group the order of checks decides the error: an unknown path is
// 404, a wrong method 405, and only then a bad token 401.
HttpResponse App::route(const HttpRequest& req) {
  const std::string& p = req.path;
  const std::string& m = req.method;
  const int64_t now = unix_ms();

  auto need = [&](const char* method) { return m == method; };

  // Another method on these two paths does not match here and falls through to the 404 below,
  // unlike the API paths, which answer 405.
  if (p == "/" && need("GET")) return web_page(req);
  if (p == "/web/desktop_login" && need("POST")) return web_login(req);
  if (p == "/auth/v1/token") {
    if (!need("POST")) return error_response(405, "method_not_allowed");
    return auth_token(req);
  }

  // Operations without a bearer token.
  if (p == "/api/v1/auth/guest") {
    if (!need("POST")) return error_response(405, "method_not_allowed");
    // Each call creates a new guest, so a client that wants to stay the same user has to keep the
    // token.
    User& u = accounts_.create_user("guest");
    if (!opts_.guest_nickname.empty()) u.nickname = opts_.guest_nickname;
    const std::string token = accounts_.issue_token(u.user_id);
    return json_response(200, {{"token", token}, {"kind", "guest"}, {"user_id", u.user_id}});
  }
  if (p == "/api/v1/meta") return need("GET") ? json_response(200, meta_json()) : error_response(405, "method_not_allowed");
  if (p == "/api/v1/baseline")
    return need("GET") ? json_response(200, baseline_json()) : error_response(405, "method_not_allowed");
  if (p == "/api/v1/courses")
    return need("GET") ? json_response(200, courses_json()) : error_response(405, "method_not_allowed");
  if (p.rfind("/api/v1/desktop_login/", 0) == 0) {
    if (!need("GET")) return error_response(405, "method_not_allowed");
    const std::string nonce = p.substr(std::string("/api/v1/desktop_login/").size());
    if (!valid_nonce(nonce)) return error_response(400, "bad_nonce");
    // The other half of the browser login: the program polls with its nonce until complete_login
    // has stored a blob for it. While take_login returns nothing the reply is "pending" with
    // status 200, not an error.
    if (auto blob = accounts_.take_login(nonce)) return json_response(200, {{"status", "ok"}, {"blob", *blob}});
    return json_response(200, {{"status", "pending"}});
  }
  if (p == "/api/v1/auth/supabase") {
    if (!need("POST")) return error_response(405, "method_not_allowed");
    // Bad JSON gives a discarded value here instead of an exception; it is not an object, so the
    // check below answers 400.
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("access_token") || !body["access_token"].is_string())
      return error_response(400, "bad_request");
    // Exchanges an access token of the hosted authentication for a token of this service. It takes
    // two lookups, token to user id and id to user, and a miss in either gives 401.
    auto user_id = accounts_.user_for_access_token(body["access_token"].get<std::string>());
    User* u = user_id ? accounts_.user(*user_id) : nullptr;
    if (!u) return error_response(401, "invalid_token");
    const std::string token = accounts_.issue_token(u->user_id);
    return json_response(200, {{"token", token}, {"kind", "supabase"}, {"user_id", u->user_id}});
  }

  // Operations with a bearer token.
  static const char* bearer_paths[] = {"/api/v1/me",          "/api/v1/profile",         "/api/v1/stats/overview",
                                       "/api/v1/heatmap",     "/api/v1/rating",          "/api/v1/diagnosis",
                                       "/api/v1/preflop_stats", "/api/v1/leak_trend",    "/api/v1/today",
                                       "/api/v1/rating/history", "/api/v1/rating/benchmark", "/api/v1/progress/weekly",
                                       "/api/v1/leak_map"};
  bool known = false;
  for (const char* bp : bearer_paths)
    if (p == bp) known = true;
  if (!known) return error_response(404, "not_found");
  // The profile path is the one here that takes PUT; the rest take GET.
  const bool put = p == "/api/v1/profile";
  if (m != (put ? "PUT" : "GET")) return error_response(405, "method_not_allowed");
  User* u = accounts_.user_for_token(bearer_of(req));
  if (!u) return error_response(401, "invalid_token");
  const Stats& s = u->stats;

  if (p == "/api/v1/me") {
    json profile = json::object();
    if (u->nickname) profile["nickname"] = *u->nickname;
    if (u->level) profile["level"] = *u->level;
    return json_response(200, {{"user_id", u->user_id}, {"kind", u->kind}, {"profile", profile}});
  }
  if (put) {
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return error_response(400, "bad_request");
    // Both keys are checked before either is stored, so a bad level leaves the nickname as it was.
    // A missing key keeps its old value, null is refused because it is not a string, and the limit
    // of 64 counts bytes.
    for (const char* key : {"nickname", "level"}) {
      if (!body.contains(key)) continue;
      const json& v = body[key];
      if (!v.is_string()) return error_response(400, "bad_request");
      if (v.get<std::string>().size() > 64) return error_response(400, "too_long");
    }
    if (body.contains("nickname")) u->nickname = body["nickname"].get<std::string>();
    if (body.contains("level")) u->level = body["level"].get<std::string>();
    json profile = json::object();
    if (u->nickname) profile["nickname"] = *u->nickname;
    if (u->level) profile["level"] = *u->level;
    return json_response(200, {{"ok", true}, {"profile", profile}});
  }
  if (p == "/api/v1/stats/overview") return json_response(200, overview_json(s, now));
  if (p == "/api/v1/heatmap") return json_response(200, heatmap_json(s));
  if (p == "/api/v1/rating") return json_response(200, rating_json(s));
  if (p == "/api/v1/diagnosis") return json_response(200, diagnosis_json(s));
  if (p == "/api/v1/preflop_stats") return json_response(200, preflop_stats_json(s));
  if (p == "/api/v1/leak_trend") {
    // 14 days apply when the query has no "days". stoi throws on text without a leading number or
    // on a value too large for int, and both become 400.
    int days = 14;
    const auto q = parse_query(req.query);
    if (auto it = q.find("days"); it != q.end()) {
      try {
        days = std::stoi(it->second);
      } catch (...) {
        return error_response(400, "bad_request");
      }
    }
    return json_response(200, leak_trend_json(s, days, now));
  }
  if (p == "/api/v1/today") return json_response(200, today_json(s));
  if (p == "/api/v1/rating/history") return json_response(200, rating_history_json(s));
  if (p == "/api/v1/rating/benchmark") return json_response(200, benchmark_json());
  if (p == "/api/v1/progress/weekly") return json_response(200, weekly_json(s, now));
  // The leak map is what remains after the tests above. A path added to bearer_paths without its
  // own branch would get this reply.
  return json_response(200, leak_map_json(s));
}

// Hosted authentication: POST /auth/v1/token?grant_type=refresh_token.
HttpResponse App::auth_token(const HttpRequest& req) {
  // The key is checked before the grant type and the body, so a wrong key gives 401 whatever else
  // is sent. Errors here carry "message" or "error" fields instead of the "code" used under
  // /api/v1/.
  const std::string key = header(req, "apikey");
  if (key != opts_.auth_key)
    return json_response(401, {{"message", "Invalid API key"}, {"hint", "Double check your apikey header."}});
  const auto q = parse_query(req.query);
  auto gt = q.find("grant_type");
  if (gt == q.end() || gt->second != "refresh_token")
    return json_response(400, {{"error", "unsupported_grant_type"}, {"error_description", "grant_type must be refresh_token"}});
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("refresh_token") || !body["refresh_token"].is_string())
    return json_response(400, {{"error", "invalid_request"}, {"error_description", "refresh_token missing"}});
  auto session = accounts_.refresh(body["refresh_token"].get<std::string>());
  if (!session)
    return json_response(400, {{"error", "invalid_grant"}, {"error_description", "Invalid Refresh Token: Refresh Token Not Found"}});
  // The two fault switches leave a token out of the reply, but refresh() has already run by then,
  // so the exchange has taken place even if the client cannot use the answer.
  json out = {{"token_type", "bearer"}, {"expires_in", 3600}, {"user", {{"id", session->user_id}}}};
  if (!faults_.auth_omit_access_token) out["access_token"] = session->access_token;
  if (!faults_.auth_omit_refresh_token) out["refresh_token"] = session->refresh_token;
  return json_response(200, out);
}

// The local web application's sign-in page, opened by the browser login.
HttpResponse App::web_page(const HttpRequest& req) {
  // Without a desktop_login parameter this is only a notice that the service runs. With one, it
  // offers a form per kind of account, each carrying the nonce in a hidden field on to web_login.
  const auto q = parse_query(req.query);
  auto it = q.find("desktop_login");
  if (it == q.end())
    return html_response(200,
                         "<!doctype html><meta charset=utf-8><title>velmor-standin</title>"
                         "<p>本地联调服务(训练服务替身)正在运行。</p>");
  if (!valid_nonce(it->second)) return html_response(400, "<!doctype html><meta charset=utf-8><p>登录链接无效</p>");
  const std::string nonce = html_escape(it->second);
  std::string html =
      "<!doctype html><meta charset=utf-8><title>本地联调登录</title>"
      "<h3>本地联调登录</h3><p>选择登录方式,完成后回到桌面程序。</p>";
  for (const auto& [kind, label] : {std::pair<const char*, const char*>{"guest", "以游客身份登录"},
                                    std::pair<const char*, const char*>{"google", "模拟 Google 登录"}}) {
    html += "<form method=post action=\"/web/desktop_login\">"
            "<input type=hidden name=nonce value=\"" + nonce + "\">"
            "<input type=hidden name=kind value=\"" + kind + "\">"
            "<button type=submit>" + label + "</button></form>";
  }
  return html_response(200, html);
}

HttpResponse App::web_login(const HttpRequest& req) {
  // A posted form has the same name=value&name=value shape as a query string, so parse_query reads
  // both.
  const auto form = parse_query(req.body);
  auto n = form.find("nonce");
  auto k = form.find("kind");
  if (n == form.end() || !valid_nonce(n->second) || k == form.end())
    return html_response(400, "<!doctype html><meta charset=utf-8><p>登录请求无效</p>");
  // Any kind other than "google" signs in as a guest. Both branches end in complete_login, which
  // files the blob under the nonce for the polling path to find.
  if (k->second == "google") {
    const AuthSession a = accounts_.create_auth_session();
    // The pointer is used without a check, which relies on create_auth_session having registered
    // the user it names.
    User& u = *accounts_.user(a.user_id);
    accounts_.complete_login(n->second, accounts_.supabase_blob(u, accounts_.issue_token(u.user_id), a));
  } else {
    User& u = accounts_.create_user("guest");
    accounts_.complete_login(n->second, accounts_.guest_blob(u, accounts_.issue_token(u.user_id)));
  }
  return html_response(200, "<!doctype html><meta charset=utf-8><p>登录完成,可以回到桌面程序了。</p>");
}

// Test control, only with --test-control.
HttpResponse App::route_control(const HttpRequest& req) {
  const std::string& p = req.path;
  // An empty body counts as an empty object, so the value() calls below return their defaults.
  // Apart from /__test/faults, where GET reads and other methods write, these paths do not look at
  // the method.
  json body = json::object();
  if (!req.body.empty()) {
    body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return json_response(400, {{"code", "bad_request"}, {"detail", "body is not JSON"}});
  }
  auto ok = [] { return json_response(200, {{"ok", true}}); };
  auto bad = [](const std::string& detail) { return json_response(400, {{"code", "bad_request"}, {"detail", detail}}); };

  if (p.rfind("/__test/hop/", 0) == 0) {
    // k is the number of redirects left, this one included: hop/2?to=/a leads to hop/1?to=%2Fa and
    // that one to /a. The target is encoded again at each hop because parse_query hands it out for
    // use as plain text.
    int k = 0;
    try {
      k = std::stoi(p.substr(std::string("/__test/hop/").size()));
    } catch (...) {
      return bad("hop count");
    }
    const auto q = parse_query(req.query);
    auto to = q.find("to");
    if (to == q.end() || to->second.empty() || to->second.front() != '/') return bad("hop target");
    HttpResponse r;
    r.status = 302;
    r.content_type = "text/plain";
    r.headers.emplace_back("Location", k > 1 ? "/__test/hop/" + std::to_string(k - 1) + "?to=" + url_encode(to->second)
                                             : to->second);
    return r;
  }
  if (p == "/__test/download" || p.rfind("/__test/download/", 0) == 0) {
    // A generated file: `size` bytes starting with `head`, the rest "x".
    const auto q = parse_query(req.query);
    uint64_t size = 0;
    try {
      if (auto it = q.find("size"); it != q.end()) size = std::stoull(it->second);
    } catch (...) {
      return bad("size");
    }
    // Checked before the allocation, since the whole body is built in memory. 64 MiB itself is
    // still allowed.
    if (size > (64u << 20)) return bad("size above 64 MiB");
    const std::string head = q.count("head") ? q.at("head") : "";
    HttpResponse r;
    r.status = 200;
    r.content_type = q.count("type") ? q.at("type") : "application/octet-stream";
    r.body.assign(size, 'x');
    // Overwrites the start without changing the length: size 5 with head "ab" gives "abxxx", and
    // size 3 with head "abcdef" gives "abc".
    r.body.replace(0, std::min<size_t>(head.size(), r.body.size()), head.substr(0, r.body.size()));
    // Compression is off so that the body stays at the requested number of bytes. length=none asks
    // for a chunked reply, which does not announce its size.
    r.allow_gzip = false;
    r.chunked = q.count("length") && q.at("length") == "none";
    return r;
  }
  if (p == "/__test/log") {
    // Starts at 0, which returns all entries still held. Text that is no number makes stoull
    // throw, which handle_http reports as 500.
    uint64_t since = 0;
    const auto q = parse_query(req.query);
    if (auto it = q.find("since"); it != q.end()) since = std::stoull(it->second);
    return json_response(200, log_.since(since));
  }
  if (p == "/__test/log/clear") {
    log_.clear();
    return ok();
  }
  if (p == "/__test/faults") {
    if (req.method == "GET") return json_response(200, faults_to_json(faults_));
    if (auto err = merge_faults(body, faults_)) return bad(*err);
    return ok();
  }
  if (p == "/__test/faults/clear") {
    // The HTTP rules are part of Faults, so this removes them as well; /__test/http/rules/clear
    // leaves the other faults in force.
    faults_ = Faults{};
    return ok();
  }
  if (p == "/__test/http/rules") {
    HttpRule r;
    if (auto err = read_http_rule(body, r)) return bad(*err);
    // Added at the end, and apply_rule takes the first match, so rules for one path work as a
    // sequence: a 503 with times 1 followed by a second rule gives one failure, then the second
    // answer.
    faults_.http_rules.push_back(std::move(r));
    return ok();
  }
  if (p == "/__test/http/rules/clear") {
    faults_.http_rules.clear();
    return ok();
  }
  if (p == "/__test/refuse") {
    // 1000 ms by default, at most ten minutes. Without a net_ nothing is paused, yet the reply is
    // still ok.
    const int64_t ms = body.value("ms", int64_t{1000});
    if (ms <= 0 || ms > 600000) return bad("ms out of range");
    if (net_) net_->pause_listening(ms);
    return ok();
  }
  if (p == "/__test/config") {
    try {
      // Keys are applied one after another, so a wrong type in a later key gives 400 but leaves
      // the earlier ones changed.
      if (body.contains("action_timeout_ms")) opts_.action_timeout_ms = body["action_timeout_ms"].get<uint64_t>();
      if (body.contains("latest")) opts_.latest_version = body["latest"].get<std::string>();
      if (body.contains("min")) opts_.min_version = body["min"].get<std::string>();
      if (body.contains("url")) opts_.download_url = body["url"].get<std::string>();
      if (body.contains("maintenance")) opts_.maintenance = body["maintenance"].get<bool>();
      if (body.contains("announcement")) opts_.announcement = body["announcement"].get<std::string>();
      if (body.contains("drill_variant")) {
        const std::string v = body["drill_variant"].get<std::string>();
        // The same three values are listed in parse_options; a new variant has to be added in both
        // places.
        if (v != "scene" && v != "legal_only" && v != "none") return bad("drill_variant");
        opts_.drill_variant = v;
      }
    } catch (const json::exception& e) {
      return bad(e.what());
    }
    return ok();
  }
  // Completes a login without the browser page. A given "blob" is stored as it is, so a test can
  // hand the client a text of its own choosing; otherwise a new account is made and its blob
  // stored under the nonce.
  if (p.rfind("/__test/desktop_login/", 0) == 0) {
    const std::string nonce = p.substr(std::string("/__test/desktop_login/").size());
    if (!valid_nonce(nonce)) return bad("nonce");
    if (body.contains("blob")) {
      if (!body["blob"].is_string()) return bad("blob is a text");
      accounts_.complete_login(nonce, body["blob"].get<std::string>());
      return ok();
    }
    const std::string kind = body.value("kind", std::string("guest"));
    if (kind == "supabase") {
      const AuthSession a = accounts_.create_auth_session();
      User& u = *accounts_.user(a.user_id);
      const std::string token = accounts_.issue_token(u.user_id);
      accounts_.complete_login(nonce, accounts_.supabase_blob(u, token, a));
      // Returns the tokens next to the stored blob, so the caller can later expire the service
      // token or use the refresh token at /auth/v1/token.
      return json_response(200, {{"ok", true}, {"token", token}, {"user_id", u.user_id},
                                 {"refresh_token", a.refresh_token}});
    }
    User& u = accounts_.create_user("guest");
    if (!opts_.guest_nickname.empty()) u.nickname = opts_.guest_nickname;
    const std::string token = accounts_.issue_token(u.user_id);
    accounts_.complete_login(nonce, accounts_.guest_blob(u, token));
    return json_response(200, {{"ok", true}, {"token", token}, {"user_id", u.user_id}});
  }
  if (p == "/__test/supabase_session") {
    // Makes the same kind of account as the login above but files nothing under a nonce; the
    // tokens go straight to the caller.
    const AuthSession a = accounts_.create_auth_session();
    const std::string token = accounts_.issue_token(a.user_id);
    return json_response(200, {{"user_id", a.user_id}, {"token", token}, {"access_token", a.access_token},
                               {"refresh_token", a.refresh_token}});
  }
  if (p == "/__test/tokens/expire") {
    // "auth" is read only together with "all". For a single token the status is 200 either way,
    // and "ok" carries the result of expire_token.
    if (body.value("all", false)) {
      accounts_.expire_all_tokens();
      if (body.value("auth", false)) accounts_.expire_auth_tokens();
      return ok();
    }
    if (!body.contains("token") || !body["token"].is_string()) return bad("token");
    return json_response(200, {{"ok", accounts_.expire_token(body["token"].get<std::string>())}});
  }
  if (p == "/__test/ban") {
    User* u = accounts_.user(body.value("user_id", std::string()));
    if (!u) return bad("user_id");
    // "banned" defaults to true, so a ban needs just the user id, and sending false lifts it.
    u->banned = body.value("banned", true);
    return ok();
  }
  if (p == "/__test/state") {
    json users = json::array();
    for (const auto& [id, u] : accounts_.users()) {
      // Drill decisions are left out of this count but are part of "decisions", so the difference
      // between the two is the number of drill decisions.
      const auto match_decisions = std::count_if(u.stats.decisions.begin(), u.stats.decisions.end(),
                                                 [](const DecisionRecord& d) { return !d.drill; });
      users.push_back({{"user_id", id},
                       {"kind", u.kind},
                       {"nickname", u.nickname ? json(*u.nickname) : json(nullptr)},
                       {"level", u.level ? json(*u.level) : json(nullptr)},
                       {"decisions", u.stats.decisions.size()},
                       {"match_decisions", match_decisions},
                       {"hands", u.stats.hands.size()},
                       {"rating", u.stats.rating}});
    }
    // Includes the seed in use, so a run that picked its own can be started again with --seed.
    return json_response(200, {{"seed", seed_}, {"users", users}, {"matches", sessions_->state_json()}});
  }
  // The rest of the path is handed on as the command, with the parsed body; an empty request body
  // arrives as an empty object.
  if (p.rfind("/__test/ws/", 0) == 0) return sessions_->control(p.substr(std::string("/__test/ws/").size()), body);
  return error_response(404, "not_found");
}

}  // namespace standin
