/*
 * Turns the JSON of a drill table into typed records and names a seat by its distance from the
 * button. Each record type has a table of fields, and a field pairs a key with a reader that fills
 * one member or returns an error text. read_record walks such a table for both wire forms, objects
 * by key and arrays by position, and stops at the first error. The order of a table is therefore
 * part of the wire format.
 */
#include "proto/drill_scene.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "proto/positions.h"
#include "proto/wire_read.h"

namespace proto {

namespace {

using util::Json;

// A field reader: fills its member from one JSON value, or returns an error text.
template <class Rec>
struct Field {
  const char* key;
  // An empty string means success; callers test for just that.
  std::function<std::string(const Json&, Rec&)> read;
};

template <class U, class Rec>
Field<Rec> uint_field(const char* key, U Rec::*m) {
  return {key, [key, m](const Json& v, Rec& r) -> std::string {
            // The limit in the message follows the member's type: 255 for uint8_t, 4294967295 for
            // uint32_t.
            if (!wire::read_uint_as(v, r.*m)) return wire::uint_error(key, std::numeric_limits<U>::max());
            return {};
          }};
}

template <class Rec>
Field<Rec> bool_field(const char* key, bool Rec::*m) {
  return {key, [key, m](const Json& v, Rec& r) -> std::string {
            if (!v.is_boolean()) return wire::type_error(key, "布尔值");
            r.*m = v.get<bool>();
            return {};
          }};
}

// Clears `out` first and appends as it goes, so after an error it holds the cards read before the
// bad one.
std::string read_cards(const Json& v, const char* key, std::vector<CardCode>& out) {
  if (!v.is_array()) return wire::type_error(key, "牌的数组");
  out.clear();
  for (const Json& e : v) {
    CardCode c = 0;
    if (!wire::read_uint_as(e, c)) return wire::uint_error(key, 255);
    out.push_back(c);
  }
  return {};
}

// Array form relies on this order: [3, 500] sets seat 3 and stack 500.
const std::vector<Field<DrillSeat>>& seat_fields() {
  static const std::vector<Field<DrillSeat>> f{
      uint_field("seat", &DrillSeat::seat),        uint_field("stack", &DrillSeat::stack),
      uint_field("bet", &DrillSeat::bet),          bool_field("folded", &DrillSeat::folded),
      bool_field("allin", &DrillSeat::allin),
  };
  return f;
}

// Positions count from 0 and `hole` is number 5, the index read_drill_scene passes as required. A
// field inserted before it shifts both that index and the array form.
const std::vector<Field<DrillScene>>& scene_fields() {
  static const std::vector<Field<DrillScene>> f{
      uint_field("hand_no", &DrillScene::hand_no),
      {"street",
       [](const Json& v, DrillScene& s) -> std::string {
         if (!v.is_string()) return wire::type_error("street", "字符串");
         s.street = v.get<std::string>();
         return {};
       }},
      uint_field("button", &DrillScene::button),
      uint_field("seats", &DrillScene::seats),
      uint_field("user_seat", &DrillScene::user_seat),
      {"hole",
       [](const Json& v, DrillScene& s) -> std::string {
         std::vector<CardCode> cards;
         if (auto e = read_cards(v, "hole", cards); !e.empty()) return e;
         // Checked before indexing, since the array from the service can have any length.
         if (cards.size() != 2) return "字段 hole 应恰好有两张牌";
         s.hole = {cards[0], cards[1]};
         return {};
       }},
      {"board", [](const Json& v, DrillScene& s) { return read_cards(v, "board", s.board); }},
      uint_field("pot", &DrillScene::pot),
      uint_field("bb", &DrillScene::bb),
      uint_field("sb", &DrillScene::sb),
      {"players",
       [](const Json& v, DrillScene& s) -> std::string {
         if (!v.is_array()) return wire::type_error("players", "数组");
         s.players.clear();
         for (const Json& e : v) {
           // Each element may itself be an object or an array, whatever form the scene has.
           auto seat = read_drill_seat(e);
           if (!seat) return seat.error();
           s.players.push_back(seat.value());
         }
         return {};
       }},
  };
  return f;
}

// Object form by key (unknown keys skipped), or array form by position.
// `required` is the index of a field that must be present, or -1.
template <class Rec>
Result<Rec> read_record(const Json& v, const std::vector<Field<Rec>>& fields, int required, const char* what) {
  using R = Result<Rec>;
  // Members whose fields are absent keep their defaults from the struct.
  Rec rec;
  bool have_required = required < 0;
  if (v.is_object()) {
    for (size_t i = 0; i < fields.size(); ++i) {
      auto it = v.find(fields[i].key);
      if (it == v.end()) continue;
      if (static_cast<int>(i) == required) have_required = true;
      if (auto e = fields[i].read(*it, rec); !e.empty()) return R::failure(e);
    }
  } else if (v.is_array()) {
    // A shorter array is accepted and leaves the trailing fields at their defaults; a longer one
    // has no reader for the excess.
    if (v.size() > fields.size()) return R::failure(std::string(what) + " 数组元素过多");
    for (size_t i = 0; i < v.size(); ++i) {
      if (static_cast<int>(i) == required) have_required = true;
      if (auto e = fields[i].read(v[i], rec); !e.empty()) return R::failure(e);
    }
  } else {
    return R::failure(std::string(what) + " 应为 JSON 对象或数组");
  }
  // `required` is used as an index only here, where it cannot be -1, because -1 set have_required
  // at the start.
  if (!have_required) return R::failure(std::string(what) + " 缺少 " + fields[required].key);
  return rec;
}

}  // namespace

Result<DrillSeat> read_drill_seat(const Json& v) { return read_record(v, seat_fields(), -1, "players 元素"); }

Result<DrillScene> read_drill_scene(const Json& v) { return read_record(v, scene_fields(), 5, "scene"); }

// The size is `seats` when at least 2, else the number of players when at least 3, else 2. Adding
// n before subtracting keeps the unsigned value from wrapping: with n = 6, button 4 and seat 1, 1
// + 6 - 4 gives distance 3.
std::string seat_position_name(const DrillScene& scene, uint8_t seat) {
  unsigned n = 2;
  if (scene.seats >= 2)
    n = scene.seats;
  else if (scene.players.size() >= 3)
    n = static_cast<unsigned>(std::min<size_t>(scene.players.size(), 256));
  // A seat or button at or beyond the table size is reduced into it first.
  return std::string(position_name(n, (seat % n + n - scene.button % n) % n));
}

}  // namespace proto
