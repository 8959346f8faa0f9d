// Pasted hand-history text: every hand read writes a file that reads back to
// the same record, under a name within the file system's limit (the file
// target covers what the page shows of it).
#include <string>
#include <variant>
#include <vector>

#include "fuzz.h"
#include "handhistory/imported_hand.h"
#include "handhistory/parser.h"

void fuzz_one(std::string_view input) {
  auto parsed = handhistory::parse_hand_history(input);
  if (const std::string* message = std::get_if<std::string>(&parsed)) {
    FUZZ_CHECK(!message->empty());
    return;
  }
  const auto& hands = std::get<std::vector<handhistory::ImportedHand>>(parsed);
  FUZZ_CHECK(!hands.empty());
  for (const handhistory::ImportedHand& hand : hands) {
    FUZZ_CHECK(handhistory::hand_file_digest_name(hand).size() <= handhistory::kMaxHandFileNameBytes);
    const std::string written = handhistory::imported_hand_json(hand);
    const std::optional<handhistory::ImportedHand> again = handhistory::parse_imported_hand_file(written);
    FUZZ_CHECK_SHOW(again.has_value(), written);
    FUZZ_CHECK_SHOW(*again == hand, written);
  }
}
