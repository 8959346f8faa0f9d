/*
 * Converts fault settings between JSON and the Faults struct. merge_faults walks the members of an
 * incoming object, overwriting single settings and appending HTTP rules, each parsed by
 * read_http_rule into a fresh rule. Both readers report trouble as a returned text and turn JSON
 * type exceptions into such a text, so an empty optional means success. faults_to_json goes the
 * other way and reports the current settings.
 */
#include "faults.h"

namespace standin {

using nlohmann::json;

// Members absent from j leave r as it was. On an error r may already be partly filled, so the
// caller should drop it, as merge_faults does.
std::optional<std::string> read_http_rule(const json& j, HttpRule& r) {
  if (!j.is_object()) return "a rule is a JSON object";
  try {
    // The contains test must come first: operator[] on a const json does not insert a missing key
    // and requires that it exists.
    if (!j.contains("path") || !j["path"].is_string()) return "rule needs \"path\"";
    r.path = j["path"].get<std::string>();
    if (j.contains("method")) r.method = j["method"].get<std::string>();
    if (j.contains("times")) r.times = j["times"].get<int64_t>();
    if (j.contains("status")) r.status = j["status"].get<int>();
    if (j.contains("body")) r.body = j["body"].get<std::string>();
    // The order of these blocks sets precedence: json replaces body, and code replaces both.
    if (j.contains("json")) {
      r.body = j["json"].dump();
      r.content_type = "application/json";
    }
    if (j.contains("code")) {
      // Shorthand for an error body {"code": ...}.
      r.body = json{{"code", j["code"]}}.dump();
      r.content_type = "application/json";
    }
    // Read after json and code so that an explicit type overrides the one they set.
    if (j.contains("content_type")) r.content_type = j["content_type"].get<std::string>();
    if (j.contains("gzip")) r.gzip = j["gzip"].get<bool>();
    if (j.contains("redirects")) r.redirects = j["redirects"].get<int>();
    if (j.contains("redirect_status")) r.redirect_status = j["redirect_status"].get<int>();
    if (j.contains("delay_ms")) r.delay_ms = j["delay_ms"].get<int64_t>();
    if (j.contains("stall")) r.stall = j["stall"].get<bool>();
    if (j.contains("close")) r.close = j["close"].get<bool>();
  } catch (const json::exception& e) {
    return std::string("bad rule: ") + e.what();
  }
  // An unset status passes; the range check applies only to a given one.
  if (r.status && (*r.status < 100 || *r.status > 999)) return "status out of range";
  if (r.redirects < 0 || r.redirects > 50) return "redirects out of range";
  return std::nullopt;
}

// Settings are applied as they are met, so those handled before a failing member stay in force.
// Members not named in j keep their values.
std::optional<std::string> merge_faults(const json& j, Faults& f) {
  if (!j.is_object()) return "faults are a JSON object";
  try {
    for (const auto& [key, v] : j.items()) {
      if (key == "http_rules") {
        for (const auto& rj : v) {
          HttpRule r;
          if (auto err = read_http_rule(rj, r)) return err;
          // Rules add to the list instead of replacing it, so sending the same rule twice stores
          // it twice.
          f.http_rules.push_back(std::move(r));
        }
      } else if (key == "reset_next") {
        f.reset_next = v.get<int64_t>();
      } else if (key == "stall_upgrade") {
        f.stall_upgrade = v.get<bool>();
      } else if (key == "drop_after_frames") {
        f.drop_after_frames = v.get<int64_t>();
      } else if (key == "mute") {
        f.mute = v.get<bool>();
      } else if (key == "frame_delay_ms") {
        f.frame_delay_ms = v.get<int64_t>();
      } else if (key == "start_error") {
        // Null clears the error, which differs from leaving the key out: that keeps the earlier
        // one.
        if (v.is_null()) f.start_error.reset();
        else if (v.is_object()) f.start_error = v;
        else return "start_error is an object {\"code\", \"detail\"} or null";
      } else if (key == "resume_error") {
        if (v.is_null()) f.resume_error.reset();
        else if (v.is_object()) f.resume_error = v;
        else return "resume_error is an object {\"code\", \"detail\"} or null";
      } else if (key == "drill_variant") {
        const std::string s = v.get<std::string>();
        // The empty string is accepted because it lifts the override.
        if (!s.empty() && s != "scene" && s != "legal_only" && s != "none")
          return "drill_variant is scene, legal_only or none";
        f.drill_variant = s;
      } else if (key == "drop_on_type") {
        f.drop_on_type = v.get<std::string>();
      } else if (key == "drop_before_type") {
        f.drop_before_type = v.get<std::string>();
      } else if (key == "keep_grades") {
        f.keep_grades = v.get<bool>();
      } else if (key == "resend_grades") {
        f.resend_grades = v.get<bool>();
      } else if (key == "auth_omit_refresh_token") {
        f.auth_omit_refresh_token = v.get<bool>();
      } else if (key == "auth_omit_access_token") {
        f.auth_omit_access_token = v.get<bool>();
      } else {
        // An unknown key is refused, so a misspelt name gives an error instead of being silently
        // ignored.
        return "unknown fault " + key;
      }
    }
  } catch (const json::exception& e) {
    return std::string("bad faults: ") + e.what();
  }
  return std::nullopt;
}

json faults_to_json(const Faults& f) {
  // Starting from an explicit array makes an empty rule list print as [] and not null.
  json rules = json::array();
  for (const auto& r : f.http_rules) {
    json rj = {{"path", r.path}, {"times", r.times}, {"redirects", r.redirects},
               {"delay_ms", r.delay_ms}, {"stall", r.stall}, {"close", r.close}, {"gzip", r.gzip}};
    // Method, status and body appear only when set, so a missing member tells an unset value from
    // a given one.
    if (!r.method.empty()) rj["method"] = r.method;
    if (r.status) rj["status"] = *r.status;
    if (r.body) rj["body"] = *r.body;
    rules.push_back(std::move(rj));
  }
  return {{"http_rules", rules},
          {"reset_next", f.reset_next},
          {"stall_upgrade", f.stall_upgrade},
          {"drop_after_frames", f.drop_after_frames},
          {"mute", f.mute},
          {"frame_delay_ms", f.frame_delay_ms},
          {"start_error", f.start_error ? *f.start_error : json(nullptr)},
          {"resume_error", f.resume_error ? *f.resume_error : json(nullptr)},
          {"drill_variant", f.drill_variant},
          {"drop_on_type", f.drop_on_type},
          {"drop_before_type", f.drop_before_type},
          {"keep_grades", f.keep_grades},
          {"resend_grades", f.resend_grades},
          {"auth_omit_refresh_token", f.auth_omit_refresh_token},
          {"auth_omit_access_token", f.auth_omit_access_token}};
}

}  // namespace standin
