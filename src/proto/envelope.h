#pragma once
// The frame record of the web-socket session: one JSON object per text frame,
// both directions.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace proto {

inline constexpr uint64_t kProtocolVersion = 1;

struct Envelope {
  uint64_t v = kProtocolVersion;
  std::string t;                        // message type
  std::optional<std::string> match_id;  // written as null when none
  std::optional<uint64_t> seq;          // written as null when none; a read frame always has one (0 by default)
  uint64_t ts = 0;                      // Unix milliseconds
  util::Json payload = util::Json::object();
  bool operator==(const Envelope&) const = default;
};

// Wall clock for "ts"; tests inject a fixed one.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Whole Unix milliseconds (sub-millisecond part dropped); 0 before 1970.
uint64_t unix_millis(std::chrono::system_clock::time_point t);

// Compact JSON with the keys of every object in byte order and nulls written:
// {"match_id":null,"payload":{},"seq":null,"t":"ping","ts":1,"v":1}.
std::string encode_envelope(const Envelope& e);

// Reads a frame of the service. None when the text is not JSON. Otherwise "t"
// is the text type or empty, "match_id" the text or none, "seq" a
// non-negative 64-bit integer or 0, "payload" the value or an empty object.
std::optional<Envelope> read_envelope(std::string_view text);

}  // namespace proto
