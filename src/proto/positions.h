#pragma once
// Position names at a table: the button and the seats after it, named by
// their distance from the button in a table of a given size.
#include <string_view>

namespace proto {

// Distance 0 is "BTN"; the seat after the button is 1. Size 2 names 1 "BB";
// 4 "SB", "BB", "CO"; 5 "SB", "BB", "UTG", "CO"; 6 "SB", "BB", "UTG", "MP",
// "CO"; 7 "SB", "BB", "UTG", "MP1", "HJ", "CO"; 8 "SB", "BB", "UTG", "MP1",
// "MP2", "HJ", "CO"; any other size the nine-seat row "SB" … "CO", so 3 seats
// read "BTN", "SB", "BB". The seat before the button is the cutoff at every
// size from 4. A distance past its row (tables above 9 seats) keeps the row's
// last name.
std::string_view position_name(unsigned table_size, unsigned distance);

}  // namespace proto
