// Pasted hand-history text, imported as the review page imports it: every
// hand read is saved as a file that reads back to the same record (the
// file target covers what the page shows of it).
#include "app/review/imported_hands.h"
#include "fuzz.h"
#include "handhistory/imported_hand.h"

void fuzz_one(std::string_view input) {
  app::ImportedHandsState st;
  st.loaded = true;
  st.paste_text = std::string(input);
  const std::optional<std::string> toast = app::import_pasted_hands(st, 1700000000, std::nullopt);
  if (!toast) {
    FUZZ_CHECK(st.import_message.has_value());
    return;
  }
  FUZZ_CHECK(!st.hands.empty());
  for (const handhistory::ImportedHand& hand : st.hands) {
    const std::string written = handhistory::imported_hand_json(hand);
    const std::optional<handhistory::ImportedHand> again = handhistory::parse_imported_hand_file(written);
    FUZZ_CHECK_SHOW(again.has_value(), written);
    FUZZ_CHECK_SHOW(*again == hand, written);
  }
}
