#pragma once
#include <cstdint>

namespace proto {
// One card as one byte: rank * 4 + suit (rank 0 = deuce .. 12 = ace; suits
// spades, hearts, diamonds, clubs). Values from the service are kept as sent,
// even above 51.
using CardCode = uint8_t;
}  // namespace proto
