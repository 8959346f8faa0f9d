#include "proto/envelope.h"

namespace proto {

uint64_t unix_millis(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

std::string encode_envelope(const Envelope& e) {
  // util::Json keeps object keys in a std::map, so every level comes out in
  // byte order.
  util::Json j = util::Json::object();
  j["v"] = e.v;
  j["t"] = e.t;
  j["match_id"] = e.match_id ? util::Json(*e.match_id) : util::Json(nullptr);
  j["seq"] = e.seq ? util::Json(*e.seq) : util::Json(nullptr);
  j["ts"] = e.ts;
  j["payload"] = e.payload;
  // Texts come from the program or the settings file; a broken byte must not
  // stop the frame from being written.
  return j.dump(-1, ' ', false, util::Json::error_handler_t::replace);
}

namespace {
std::optional<uint64_t> non_negative_integer(const util::Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}
}  // namespace

std::optional<Envelope> read_envelope(std::string_view text) {
  util::JsonParsed parsed = util::parse_json(text, util::DupKeys::LastWins);
  if (!parsed.ok()) return std::nullopt;
  const util::Json& j = parsed.value;
  Envelope e;
  e.v = 0;
  e.seq = 0;
  if (!j.is_object()) return e;
  if (auto it = j.find("t"); it != j.end() && it->is_string()) e.t = it->get<std::string>();
  if (auto it = j.find("match_id"); it != j.end() && it->is_string()) e.match_id = it->get<std::string>();
  if (auto it = j.find("seq"); it != j.end()) e.seq = non_negative_integer(*it).value_or(0);
  if (auto it = j.find("v"); it != j.end()) e.v = non_negative_integer(*it).value_or(0);
  if (auto it = j.find("ts"); it != j.end()) e.ts = non_negative_integer(*it).value_or(0);
  if (auto it = j.find("payload"); it != j.end()) e.payload = *it;
  return e;
}

}  // namespace proto
