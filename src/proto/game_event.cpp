/*
 * Turns the JSON payload of one event into a typed GameEvent. The "type" text picks the struct to
 * fill; small field readers then run in a fixed order, each writing into a local struct and
 * answering with an error text that is empty on success. The struct is wrapped in the result after
 * its last reader succeeds, so a caller never gets a half-read event. Missing fields keep the
 * struct's defaults, apart from "type" and "action", which are required. Unknown keys are ignored.
 */
#include "proto/game_event.h"

#include <limits>

#include "proto/wire_read.h"
#include "util/text.h"

namespace proto {

namespace {

using util::Json;

// Each reader returns an empty text on success.
using Err = std::string;

// The type of `out` sets the limit named in the error: 255 for a uint8_t seat, 4294967295 for a
// uint32_t hand number. A new field thus gets its range from its declaration in the struct.
template <class U>
Err read_uint_field(const Json& obj, const char* key, U& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return {};  // default stays
  if (!wire::read_uint_as(*it, out)) return wire::uint_error(key, std::numeric_limits<U>::max());
  return {};
}

// A missing key leaves `out` as it was, but a present null is an error, because null is not a
// string.
Err read_string_field(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  if (!it->is_string()) return wire::type_error(key, "字符串");
  out = it->get<std::string>();
  return {};
}

// Numbers are not taken as truth values: 0 or 1 fails here.
Err read_bool_field(const Json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  if (!it->is_boolean()) return wire::type_error(key, "布尔值");
  out = it->get<bool>();
  return {};
}

// Takes exactly [seat, amount]. The length is checked before indexing, so both elements exist.
// When the amount fails, `out` already has the seat; callers drop the pair then.
bool read_pair(const Json& v, SeatAmount& out) {
  if (!v.is_array() || v.size() != 2) return false;
  return wire::read_uint_as(v[0], out.seat) && wire::read_uint_as(v[1], out.amount);
}

bool read_two_cards(const Json& v, std::array<CardCode, 2>& out) {
  if (!v.is_array() || v.size() != 2) return false;
  return wire::read_uint_as(v[0], out[0]) && wire::read_uint_as(v[1], out[1]);
}

// Appends to `out` as it goes, so after a bad third pair the first two are already in it. That
// does no harm because read_game_event throws away the whole struct on an error.
Err read_pairs_field(const Json& obj, const char* key, std::vector<SeatAmount>& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  const std::string want = "[[座位, 数额], ...] 数组";
  if (!it->is_array()) return wire::type_error(key, want);
  for (const Json& e : *it) {
    SeatAmount p;
    if (!read_pair(e, p)) return wire::type_error(key, want);
    out.push_back(p);
  }
  return {};
}

// The conditions run left to right, so e[0] and e[1] are touched only once the entry is known to
// be an array of two.
Err read_holes(const Json& obj, std::vector<HoleEntry>& out) {
  auto it = obj.find("holes");
  if (it == obj.end()) return {};
  const char* want = "[[座位, [牌, 牌]], ...] 数组";
  if (!it->is_array()) return wire::type_error("holes", want);
  for (const Json& e : *it) {
    HoleEntry h;
    if (!e.is_array() || e.size() != 2 || !wire::read_uint_as(e[0], h.seat) || !read_two_cards(e[1], h.cards))
      return wire::type_error("holes", want);
    out.push_back(h);
  }
  return {};
}

// Missing or null leaves `out` as none, while an empty array gives a present but empty list. The
// entries gather in a local list, so `out` is set only after the last one has been read.
Err read_showdown(const Json& obj, std::optional<std::vector<ShowdownEntry>>& out) {
  auto it = obj.find("showdown");
  if (it == obj.end() || it->is_null()) return {};
  const char* want = "[[座位, [牌, 牌], 牌力], ...] 数组或 null";
  if (!it->is_array()) return wire::type_error("showdown", want);
  std::vector<ShowdownEntry> list;
  for (const Json& e : *it) {
    ShowdownEntry s;
    if (!e.is_array() || e.size() != 3 || !wire::read_uint_as(e[0], s.seat) || !read_two_cards(e[1], s.cards) ||
        !wire::read_uint_as(e[2], s.value))
      return wire::type_error("showdown", want);
    list.push_back(s);
  }
  out = std::move(list);
  return {};
}

// Null means the same as a missing key here, unlike in read_pairs_field, where null is an error.
Err read_uncalled(const Json& obj, std::optional<SeatAmount>& out) {
  auto it = obj.find("uncalled_returned");
  if (it == obj.end() || it->is_null()) return {};
  SeatAmount p;
  if (!read_pair(*it, p)) return wire::type_error("uncalled_returned", "[座位, 数额] 或 null");
  out = p;
  return {};
}

// Runs the readers in order; stops at the first failure.
template <class... F>
Err first_error(F&&... steps) {
  // The comma fold runs the steps left to right. Once `e` holds a text, the remaining steps are
  // skipped, so the error reported is that of the first bad field in the order listed by the
  // caller.
  Err e;
  ((e.empty() ? (void)(e = steps()) : (void)0), ...);
  return e;
}

}  // namespace

std::string_view GameEvent::type() const {
  // The numbers are positions in the variant `data`, so reordering or inserting an alternative
  // there means changing this switch too. The same texts are compared in read_game_event.
  switch (data.index()) {
    case 0: return "hand_started";
    case 1: return "cards_dealt";
    case 2: return "street_dealt";
    case 3: return "action_taken";
    default: return "hand_ended";
  }
}

Result<GameEvent> read_game_event(const Json& p) {
  using R = Result<GameEvent>;
  if (!p.is_object()) return R::failure("事件应为 JSON 对象");
  auto t = p.find("type");
  if (t == p.end()) return R::failure("事件缺少 type 字段");
  if (!t->is_string()) return R::failure("事件的 type 字段应为字符串");
  // Refers to the string inside `p` without copying it; the string check above must come first, as
  // get_ref demands the matching type.
  const std::string& tag = t->get_ref<const std::string&>();

  if (tag == "hand_started") {
    HandStarted e;
    Err err = first_error([&] { return read_uint_field(p, "hand_no", e.hand_no); },
                          [&] { return read_uint_field(p, "button", e.button); },
                          [&] { return read_pairs_field(p, "blinds_posted", e.blinds_posted); });
    if (!err.empty()) return R::failure(err);
    // The type of the moved struct selects the variant alternative, which is what type() later
    // reads back.
    return GameEvent{std::move(e)};
  }
  if (tag == "cards_dealt") {
    CardsDealt e;
    Err err = first_error([&] { return read_uint_field(p, "hand_no", e.hand_no); },
                          [&] { return read_holes(p, e.holes); });
    if (!err.empty()) return R::failure(err);
    return GameEvent{std::move(e)};
  }
  if (tag == "street_dealt") {
    StreetDealt e;
    Err err = first_error([&] { return read_uint_field(p, "hand_no", e.hand_no); },
                          [&] { return read_string_field(p, "street", e.street); },
                          [&] { return read_uint_field(p, "card", e.card); });
    if (!err.empty()) return R::failure(err);
    return GameEvent{std::move(e)};
  }
  if (tag == "action_taken") {
    ActionTaken e;
    Err err = first_error([&] { return read_uint_field(p, "hand_no", e.hand_no); },
                          [&] { return read_uint_field(p, "seq", e.seq); },
                          [&] { return read_uint_field(p, "seat", e.seat); },
                          [&] { return read_string_field(p, "street", e.street); },
                          [&]() -> Err {
                            // Without an action the event has no meaning to fall back on, so a
                            // missing key fails here. An error from decode_action is passed on
                            // unchanged.
                            auto a = p.find("action");
                            if (a == p.end()) return "action_taken 缺少 action 字段";
                            auto r = decode_action(*a);
                            if (!r) return r.error();
                            e.action = r.value();
                            return {};
                          },
                          [&] { return read_bool_field(p, "is_allin", e.is_allin); },
                          [&] { return read_uncalled(p, e.uncalled_returned); },
                          [&] { return read_uint_field(p, "pot_after", e.pot_after); });
    if (!err.empty()) return R::failure(err);
    return GameEvent{std::move(e)};
  }
  if (tag == "hand_ended") {
    HandEnded e;
    Err err = first_error([&] { return read_uint_field(p, "hand_no", e.hand_no); },
                          [&] { return read_showdown(p, e.showdown); },
                          [&] { return read_pairs_field(p, "awards", e.awards); });
    if (!err.empty()) return R::failure(err);
    return GameEvent{std::move(e)};
  }
  // The tag goes into the text as received, control characters included; decode_server_message
  // escapes the error before logging it.
  return R::failure(util::fill("未知事件类型:{}", tag));
}

}  // namespace proto
