/*
 * Converts service replies into typed values in two ways. Records such as TodayJson go through the
 * decoder in api::decode, driven by the ordered key lists in the RecordSpec specialisations, and a
 * mismatch comes back as a DecodeError. Version information, notices, baseline data and heat rows
 * are instead read member by member with small helpers that replace a missing or wrongly typed
 * value by a default, and a reader returns nothing only when it lacks what it cannot do without.
 * The two format functions then turn a parsed baseline into display text.
 */
#include "api/reply_records.h"

#include "api/deployment.h"
#include "util/text.h"
#include "util/unicode.h"

namespace api::decode {

// Only declares fields(), so each type named below also needs a body further down, or its use
// fails at link time. The name is the type's own spelling.
#define VM_RECORD(Type)                                  \
  template <>                                            \
  struct RecordSpec<Type> {                              \
    static constexpr std::string_view name = #Type;      \
    static const std::vector<FieldSpec<Type>>& fields(); \
  }

// Kept ahead of the field lists so that a list whose members are other records finds their
// specialisations already declared.
VM_RECORD(RatingCurrent);
VM_RECORD(RatingEvent);
VM_RECORD(RatingHistoryJson);
VM_RECORD(BenchmarkRow);
VM_RECORD(ScenarioJson);
VM_RECORD(CourseJson);
VM_RECORD(TodayFocus);
VM_RECORD(TodayAction);
VM_RECORD(TodayJson);
VM_RECORD(LeakImproved);
VM_RECORD(LeakResolved);
VM_RECORD(WeeklyJson);
VM_RECORD(LeakCell);
VM_RECORD(LeakMapJson);
#undef VM_RECORD

// Fields in declared order: the order of the array form and of missing-field reports.
const std::vector<FieldSpec<RatingCurrent>>& RecordSpec<RatingCurrent>::fields() {
  using R = RatingCurrent;
  // Built on the first call, with initialisation that C++ makes thread-safe, and shared from then
  // on. In the array form rating, rd and tier are items 0, 1 and 2.
  static const std::vector<FieldSpec<R>> f{field("rating", &R::rating), field("rd", &R::rd), field("tier", &R::tier)};
  return f;
}

const std::vector<FieldSpec<RatingEvent>>& RecordSpec<RatingEvent>::fields() {
  using R = RatingEvent;
  // The keys are matched to members by these pairs, so renaming a member leaves the JSON key
  // alone, while moving a pair changes the array form.
  static const std::vector<FieldSpec<R>> f{
      field("ts", &R::ts),       field("period", &R::period), field("before", &R::before),
      field("after", &R::after), field("delta", &R::delta),   field("effective_decisions", &R::effective_decisions),
      field("summary", &R::summary)};
  return f;
}

const std::vector<FieldSpec<RatingHistoryJson>>& RecordSpec<RatingHistoryJson>::fields() {
  using R = RatingHistoryJson;
  static const std::vector<FieldSpec<R>> f{field("current", &R::current), field("events", &R::events)};
  return f;
}

const std::vector<FieldSpec<BenchmarkRow>>& RecordSpec<BenchmarkRow>::fields() {
  using R = BenchmarkRow;
  static const std::vector<FieldSpec<R>> f{field("tier", &R::tier), field("approx", &R::approx),
                                           field("desc", &R::desc)};
  return f;
}

const std::vector<FieldSpec<ScenarioJson>>& RecordSpec<ScenarioJson>::fields() {
  using R = ScenarioJson;
  static const std::vector<FieldSpec<R>> f{field("id", &R::id, true), field("label", &R::label, true),
                                           field("note", &R::note, true), field("street", &R::street, true),
                                           field("difficulty", &R::difficulty)};
  return f;
}

const std::vector<FieldSpec<CourseJson>>& RecordSpec<CourseJson>::fields() {
  using R = CourseJson;
  static const std::vector<FieldSpec<R>> f{field("id", &R::id, true), field("title", &R::title, true),
                                           field("subtitle", &R::subtitle, true),
                                           field("scenarios", &R::scenarios, true)};
  return f;
}

const std::vector<FieldSpec<TodayFocus>>& RecordSpec<TodayFocus>::fields() {
  using R = TodayFocus;
  static const std::vector<FieldSpec<R>> f{field("key", &R::key), field("label", &R::label),
                                           field("reason", &R::reason)};
  return f;
}

const std::vector<FieldSpec<TodayAction>>& RecordSpec<TodayAction>::fields() {
  using R = TodayAction;
  static const std::vector<FieldSpec<R>> f{field("kind", &R::kind), field("street", &R::street),
                                           field("count", &R::count)};
  return f;
}

const std::vector<FieldSpec<TodayJson>>& RecordSpec<TodayJson>::fields() {
  using R = TodayJson;
  static const std::vector<FieldSpec<R>> f{field("fallback", &R::fallback), field("focus", &R::focus),
                                           field("actions", &R::actions)};
  return f;
}

const std::vector<FieldSpec<LeakImproved>>& RecordSpec<LeakImproved>::fields() {
  using R = LeakImproved;
  static const std::vector<FieldSpec<R>> f{field("key", &R::key), field("before", &R::before),
                                           field("after", &R::after)};
  return f;
}

const std::vector<FieldSpec<LeakResolved>>& RecordSpec<LeakResolved>::fields() {
  using R = LeakResolved;
  static const std::vector<FieldSpec<R>> f{field("key", &R::key), field("resolved_at", &R::resolved_at)};
  return f;
}

const std::vector<FieldSpec<WeeklyJson>>& RecordSpec<WeeklyJson>::fields() {
  using R = WeeklyJson;
  // One pair per line in array order: hands is item 2 and rating_delta item 4. Append new pairs at
  // the end to keep the existing positions.
  static const std::vector<FieldSpec<R>> f{
      field("start", &R::start),
      field("end", &R::end),
      field("hands", &R::hands),
      field("bb100", &R::bb100),
      field("rating_delta", &R::rating_delta),
      field("leaks_improved", &R::leaks_improved),
      field("leaks_resolved", &R::leaks_resolved),
      field("next", &R::next),
  };
  return f;
}

const std::vector<FieldSpec<LeakCell>>& RecordSpec<LeakCell>::fields() {
  using R = LeakCell;
  // In the array form the count n is item 3 and ev_loss_bb100 item 4, after the three items that
  // name the cell.
  static const std::vector<FieldSpec<R>> f{field("street", &R::street), field("scenario", &R::scenario),
                                           field("attribution", &R::attribution), field("n", &R::n),
                                           field("ev_loss_bb100", &R::ev_loss_bb100)};
  return f;
}

const std::vector<FieldSpec<LeakMapJson>>& RecordSpec<LeakMapJson>::fields() {
  using R = LeakMapJson;
  static const std::vector<FieldSpec<R>> f{field("cells", &R::cells)};
  return f;
}

}  // namespace api::decode

namespace api {

Decoded<std::vector<CourseJson>> parse_course_list(const util::Json& body) {
  static const util::Json null_value;
  // Starts at null and moves to the member only when it exists. The pointer then refers into body,
  // so nothing is copied before decoding.
  const util::Json* courses = &null_value;
  if (body.is_object()) {
    auto it = body.find("courses");
    if (it != body.end()) courses = &*it;
  }
  std::vector<CourseJson> list;
  DecodeError err;
  if (!decode::decode_value(*courses, list, err)) {
    // Adds the outer key to an error that arose inside the value, so the report names "courses" as
    // well.
    decode::detail::name_field(err, "courses");
    return err;
  }
  return list;
}

// No wrapper key is expected for this reply or the ones below: the whole body is decoded as the
// named type.
Decoded<TodayJson> parse_today_reply(const util::Json& body) { return decode::decode_as<TodayJson>(body); }

Decoded<RatingHistoryJson> parse_rating_history(const util::Json& body) {
  return decode::decode_as<RatingHistoryJson>(body);
}

Decoded<std::vector<BenchmarkRow>> parse_benchmark_rows(const util::Json& body) {
  return decode::decode_as<std::vector<BenchmarkRow>>(body);
}

Decoded<WeeklyJson> parse_weekly_report(const util::Json& body) { return decode::decode_as<WeeklyJson>(body); }

Decoded<LeakMapJson> parse_leak_map(const util::Json& body) { return decode::decode_as<LeakMapJson>(body); }

// ---------------------------------------------------------------- service metadata, baseline, heat rows

namespace {

// A member of another type counts as absent, so callers cannot tell a missing text from an empty
// one.
std::string text_or_empty(const util::Json& obj, std::string_view key) {
  const util::Json* v = util::get_member(obj, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Integers and fractions both pass; a number sent as text, such as "1.5", gives 0.
double number_or_zero(const util::Json& obj, std::string_view key) {
  const util::Json* v = util::get_member(obj, key);
  return v && v->is_number() ? v->get<double>() : 0.0;
}

// A string member trimmed of Unicode white space; nothing when absent, not a
// string or blank.
std::optional<std::string> trimmed_text(const util::Json& obj, std::string_view key) {
  const util::Json* v = util::get_member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  // get_ref gives a reference into the JSON value, so the trimmed view stays valid until the copy
  // below. A string copied out with get would be destroyed at the end of this statement and leave
  // the view dangling.
  std::string_view t = util::trim_white_space(v->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before each part but the first: "a" and "b" with " / " give "a / b", a
    // single part stays as it is, and no parts give an empty text.
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Only "latest" is required: without it, or when it is blank, the whole result is nothing. A blank
// "url" counts as missing and takes the default download address, while a missing "min" stays
// without a value.
std::optional<ClientVersionInfo> read_client_version(const util::Json& body) {
  const util::Json* client = util::get_member(body, "client");
  if (!client || !client->is_object()) return std::nullopt;
  std::optional<std::string> latest = trimmed_text(*client, "latest");
  if (!latest) return std::nullopt;
  ClientVersionInfo info;
  info.latest = std::move(*latest);
  info.url = trimmed_text(*client, "url").value_or(default_download_url());
  info.min = trimmed_text(*client, "min");
  return info;
}

// Collects up to two notices, maintenance first, and joins them with " · ". The flags must be real
// booleans: 1 or "true" does not switch a notice on, and an announcement also needs a "text" that
// is a string.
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

// Gives one row per array element in the same order, even when members are missing; such a row has
// empty texts and counts as not covered. Anything but an array gives an empty list.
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
  // The streets array marks the body as baseline data, and an empty array is enough. Missing texts
  // further down only become empty.
  if (!streets || !streets->is_array()) return std::nullopt;
  BaselineMeta meta;
  meta.streets = read_baseline_streets(*streets);
  meta.baseline_version = text_or_empty(body, "baseline_version");
  meta.strategy_kind = text_or_empty(body, "strategy_kind");
  meta.method = text_or_empty(body, "method");
  // Without this member both limits keep the defaults of BaselineMeta; when it is present, a limit
  // that is missing or not a number is set to 0.
  if (const util::Json* gates = util::get_member(body, "verdict_gates_bb")) {
    meta.a_max = number_or_zero(*gates, "a_max");
    meta.b_max = number_or_zero(*gates, "b_max");
  }
  return meta;
}

std::vector<std::string> format_baseline_streets(const std::vector<BaselineStreet>& streets) {
  std::vector<std::string> out;
  out.reserve(streets.size());
  // The source is shown only for a covered street, so an uncovered one reads "未覆盖" even if the
  // reply named a source.
  for (const BaselineStreet& s : streets)
    out.push_back(s.covered ? util::fill("{}={}", s.label, s.source) : util::fill("{}=未覆盖", s.label));
  return out;
}

std::string format_baseline_label(const BaselineMeta& meta) {
  std::string street_part;
  // The street part brings its own leading separator, so a baseline without streets leaves none
  // dangling. Method "M", version "V", a covered street "A" from "s" and an uncovered "B" give "M
  // · V · A=s / B=未覆盖".
  if (!meta.streets.empty()) street_part = " · " + join(format_baseline_streets(meta.streets), " / ");
  return util::fill("{} · {}{}", meta.method, meta.baseline_version, street_part);
}

// A row without a street name cannot be placed, so it is the one member whose absence gives
// nothing.
std::optional<StreetEvRow> read_street_ev_row(const util::Json& cell) {
  const util::Json* street = util::get_member(cell, "street");
  if (!street || !street->is_string()) return std::nullopt;
  StreetEvRow row;
  row.street = street->get<std::string>();
  // When the count cannot be read, samples keeps the default of StreetEvRow; greyed_out below
  // works the same way, whereas avg_ev_loss_bb is always written and falls back to 0.
  if (std::optional<uint64_t> n = util::get_u64(cell, "samples")) row.samples = *n;
  row.avg_ev_loss_bb = number_or_zero(cell, "avg_ev_loss_bb");
  if (std::optional<bool> g = util::get_bool(cell, "greyed_out")) row.greyed_out = *g;
  return row;
}

}  // namespace api
