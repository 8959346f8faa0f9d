// External chart configurations: the input is read both as the folder's
// index and as one configuration, and every spot of a configuration is
// looked up as the charts page does. Only read, never written.
#include "app/charts/matrix.h"
#include "fuzz.h"

void fuzz_one(std::string_view input) {
  if (const auto index = app::charts::parse_matrix_index(input)) {
    for (const app::charts::MatrixIndexEntry& entry : index->configs) (void)app::charts::is_safe_config_id(entry.id);
  }
  const auto config = app::charts::parse_matrix_config(input);
  if (!config) return;
  for (const auto& [name, spot] : config->spots) {
    (void)app::charts::precision_badge(spot.precision);
    for (const auto& [hand, values] : spot.hands) {
      const app::charts::HandShares shares = app::charts::hand_shares(spot, hand);
      FUZZ_CHECK(shares.fold >= 0.0f);
    }
    (void)app::charts::hand_shares(spot, "AKs");
  }
}
