/*
 * Reads the service's replies into small records and formats some of them as display text. The
 * readers are lenient: a missing or mistyped optional member leaves a default, and only the member
 * a record cannot do without makes the result nullopt. The small helpers at the top carry that
 * rule, so the readers seldom check types themselves.
 */
#include "api/dispatch_records.h"

#include "api/deployment.h"
#include "util/text.h"
#include "util/unicode.h"

namespace api {

namespace {

// A member of another kind counts as absent: a numeric label reads as empty text, not as "5".
std::string text_or_empty(const util::Json& obj, std::string_view key) {
  const util::Json* v = util::get_member(obj, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

double number_or_zero(const util::Json& obj, std::string_view key) {
  const util::Json* v = util::get_member(obj, key);
  return v && v->is_number() ? v->get<double>() : 0.0;
}

// A string member trimmed of Unicode white space; nothing when absent, not a
// string or blank.
std::optional<std::string> trimmed_text(const util::Json& obj, std::string_view key) {
  const util::Json* v = util::get_member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  // The view points into the JSON string, so the result is copied before it is returned.
  std::string_view t = util::trim_white_space(v->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The separator goes only between parts: one part comes back unchanged, none gives an empty
// string.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::optional<ClientVersionInfo> read_client_version(const util::Json& body) {
  const util::Json* client = util::get_member(body, "client");
  if (!client || !client->is_object()) return std::nullopt;
  std::optional<std::string> latest = trimmed_text(*client, "latest");
  if (!latest) return std::nullopt;
  ClientVersionInfo info;
  info.latest = std::move(*latest);
  // A blank address counts as missing, so "  " also leads to the default, which is itself empty
  // when no host is configured.
  info.url = trimmed_text(*client, "url").value_or(default_download_url());
  info.min = trimmed_text(*client, "min");
  return info;
}

// Both flags must be the boolean true; 1 or "true" does not count. The maintenance text comes
// first when both notices apply.
std::optional<std::string> read_notice(const util::Json& body) {
  std::vector<std::string> notices;
  if (const util::Json* m = util::get_member(body, "maintenance"); m && m->is_boolean() && m->get<bool>())
    notices.emplace_back("系统维护中,新对局暂不可开");
  if (const util::Json* a = util::get_member(body, "announcement"); a && a->is_object()) {
    const util::Json* enabled = util::get_member(*a, "enabled");
    const util::Json* text = util::get_member(*a, "text");
    if (enabled && enabled->is_boolean() && enabled->get<bool>() && text && text->is_string())
      notices.push_back(text->get<std::string>());
  }
  if (notices.empty()) return std::nullopt;
  return join(notices, " · ");
}

// Entries keep the array's order, and one with missing members is still kept. Covered is true only
// for an explicit boolean true.
std::vector<BaselineStreet> read_baseline_streets(const util::Json& streets) {
  std::vector<BaselineStreet> out;
  if (!streets.is_array()) return out;
  out.reserve(streets.size());
  for (const util::Json& el : streets) {
    BaselineStreet s;
    s.street = text_or_empty(el, "street");
    s.label = text_or_empty(el, "label");
    s.source = text_or_empty(el, "source");
    const util::Json* covered = util::get_member(el, "covered");
    s.covered = covered && covered->is_boolean() && covered->get<bool>();
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<BaselineMeta> parse_baseline_meta(const util::Json& body) {
  const util::Json* streets = util::get_member(body, "streets");
  if (!streets || !streets->is_array()) return std::nullopt;
  BaselineMeta meta;
  meta.streets = read_baseline_streets(*streets);
  meta.baseline_version = text_or_empty(body, "baseline_version");
  meta.strategy_kind = text_or_empty(body, "strategy_kind");
  meta.method = text_or_empty(body, "method");
  // Without this member both limits stay at 0.0.
  if (const util::Json* gates = util::get_member(body, "verdict_gates_bb")) {
    meta.a_max = number_or_zero(*gates, "a_max");
    meta.b_max = number_or_zero(*gates, "b_max");
  }
  return meta;
}

// With label L and source S, a covered street gives "L=S" and an uncovered one "L=未覆盖", leaving
// its source out.
std::vector<std::string> format_baseline_streets(const std::vector<BaselineStreet>& streets) {
  std::vector<std::string> out;
  out.reserve(streets.size());
  for (const BaselineStreet& s : streets)
    out.push_back(s.covered ? util::fill("{}={}", s.label, s.source) : util::fill("{}=未覆盖", s.label));
  return out;
}

// Method M, version V and two streets give "M · V · L1=S1 / L2=未覆盖"; without streets the text ends
// after V, with no dangling separator.
std::string format_baseline_label(const BaselineMeta& meta) {
  std::string street_part;
  if (!meta.streets.empty()) street_part = " · " + join(format_baseline_streets(meta.streets), " / ");
  return util::fill("{} · {}{}", meta.method, meta.baseline_version, street_part);
}

std::optional<StreetEvRow> read_street_ev_row(const util::Json& cell) {
  const util::Json* street = util::get_member(cell, "street");
  if (!street || !street->is_string()) return std::nullopt;
  StreetEvRow row;
  row.street = street->get<std::string>();
  if (std::optional<uint64_t> n = util::get_u64(cell, "samples")) row.samples = *n;
  row.avg_ev_loss_bb = number_or_zero(cell, "avg_ev_loss_bb");
  // A row without this flag stays greyed out, the record's default.
  if (std::optional<bool> g = util::get_bool(cell, "greyed_out")) row.greyed_out = *g;
  return row;
}

}  // namespace api
