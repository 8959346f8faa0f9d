// Imported-hand files: loaded as the review list loads them, shown, written
// back and read again to the same record.
#include "app/review/imported_hands.h"
#include "fuzz.h"
#include "handhistory/imported_hand.h"

// Loads the input the way the list does and takes the first hand it yields, runs the row, street
// and river-equity helpers on it, then checks that its JSON text parses back to an equal record.
// Input that gives no hand ends the run early.
void fuzz_one(std::string_view input) {
  const fuzz::MemFile file(input);
  app::review::ImportedHandsState st;
  st.hands = app::review::load_imported_hands({file.path()});
  st.loaded = true;
  if (st.hands.empty()) return;
  // A copy, so the comparison at the end does not depend on what the click does to the hands in
  // st.
  const handhistory::ImportedHand hand = st.hands.front();

  (void)app::review::imported_row_title(hand);
  (void)app::review::imported_row_subtitle(hand);
  (void)app::review::imported_net_text(app::review::imported_net_bb(hand));
  (void)handhistory::hand_file_name(hand, 0, 1);
  app::review::click_imported_row(st, 0);
  for (size_t street = 0; street < 5; ++street) (void)app::review::imported_shown_street(hand, street);
  if (auto equity = app::review::river_equity_for(st, hand)) {
    FUZZ_CHECK(*equity >= 0.0 && *equity <= 1.0);
    (void)app::review::river_equity_text(*equity);
    (void)app::review::river_equity_colour(*equity);
  }

  const std::string written = handhistory::imported_hand_json(hand);
  const std::optional<handhistory::ImportedHand> again = handhistory::parse_imported_hand_file(written);
  FUZZ_CHECK_SHOW(again.has_value(), written);
  FUZZ_CHECK_SHOW(*again == hand, written);
}
