/*
 * Lists, for each reply record, which JSON key fills which member, and builds the parse functions
 * for whole replies on top of these lists. The macro declares a RecordSpec per type, the fields()
 * bodies supply the keys in order, and the parse functions pass a JSON body to the decoder in
 * api::decode and return either the value or a DecodeError. A new record needs both a macro line
 * and a fields() body. The lists hold no reply data, so all decodes can share them.
 */
#include "api/records.h"

namespace api::decode {

// Expands to a specialisation whose fields() is only declared; the bodies follow below. #Type
// turns the type into its text, so RatingCurrent gets the name "RatingCurrent".
#define VM_RECORD(Type)                                  \
  template <>                                            \
  struct RecordSpec<Type> {                              \
    static constexpr std::string_view name = #Type;      \
    static const std::vector<FieldSpec<Type>>& fields(); \
  }

// The specialisations come before the first fields() body because C++ wants each one declared
// ahead of a use that would instantiate the general template.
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
  // A function-local static is built once, on the first call, even when several threads arrive
  // together. Later calls return a reference to the same vector, so callers need no copy.
  static const std::vector<FieldSpec<R>> f{field("rating", &R::rating), field("rd", &R::rd), field("tier", &R::tier)};
  return f;
}

const std::vector<FieldSpec<RatingEvent>>& RecordSpec<RatingEvent>::fields() {
  using R = RatingEvent;
  // Position matters for the array form: ts is item 0, before is item 2 and summary is item 6. An
  // entry inserted in the middle shifts the ones after it.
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
  // In the array form start is item 0, bb100 item 3 and next item 7, so a reordering here changes
  // how such replies are read.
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
  static const std::vector<FieldSpec<R>> f{field("street", &R::street), field("scenario", &R::scenario),
                                           field("attribution", &R::attribution), field("n", &R::n),
                                           field("ev_loss_bb100", &R::ev_loss_bb100)};
  return f;
}

const std::vector<FieldSpec<LeakMapJson>>& RecordSpec<LeakMapJson>::fields() {
  using R = LeakMapJson;
  // With one field, the array form is an array whose single item is the cells value, not the cells
  // value itself.
  static const std::vector<FieldSpec<R>> f{field("cells", &R::cells)};
  return f;
}

}  // namespace api::decode

namespace api {

Decoded<std::vector<CourseJson>> parse_course_list(const util::Json& body) {
  static const util::Json null_value;
  // A body that is not an object, or one without "courses", is decoded as null, so the decoder
  // alone decides what a missing list means.
  const util::Json* courses = &null_value;
  if (body.is_object()) {
    auto it = body.find("courses");
    if (it != body.end()) courses = &*it;
  }
  std::vector<CourseJson> list;
  DecodeError err;
  if (!decode::decode_value(*courses, list, err)) {
    // decode_value sees only the member's value and not its key, so the key is added to the error
    // here. A partly filled list is dropped on this path.
    decode::detail::name_field(err, "courses");
    return err;
  }
  return list;
}

// Here the body itself is the record, so no member is looked up first as parse_course_list does.
Decoded<TodayJson> parse_today_reply(const util::Json& body) { return decode::decode_as<TodayJson>(body); }

Decoded<RatingHistoryJson> parse_rating_history(const util::Json& body) {
  return decode::decode_as<RatingHistoryJson>(body);
}

Decoded<std::vector<BenchmarkRow>> parse_benchmark_rows(const util::Json& body) {
  // The rows are the body itself rather than a member of it.
  return decode::decode_as<std::vector<BenchmarkRow>>(body);
}

Decoded<WeeklyJson> parse_weekly_report(const util::Json& body) { return decode::decode_as<WeeklyJson>(body); }

Decoded<LeakMapJson> parse_leak_map(const util::Json& body) { return decode::decode_as<LeakMapJson>(body); }

}  // namespace api
