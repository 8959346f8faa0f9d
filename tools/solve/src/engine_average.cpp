// The average strategy of a trained block state, and strategy maps in dense form.
#include "engine.h"

namespace solve::engine {

// Works on labels, not slots: a touched slot enters its key's table even when its sum is 0.0, so
// it still counts in the uniform split of step 3.
StrategyMap average_strategy(const CompiledGame& g, const TrainState& s, const NodeLock* lock) {
  StrategyMap out;
  // 1. Group the strategy sums by key; only touched entries exist.
  for (std::uint32_t iset = 0; iset < g.isets; ++iset) {
    const std::uint8_t bits = s.touched[iset];
    // An untouched infoset gets no key, and dense_strategy then gives it uniform play.
    if (!bits) continue;
    auto& table = out[g.key_text(iset)];
    for (int slot = 0; slot < 3; ++slot)
      if (bits & (1u << slot)) table[g.slot_label(iset, slot)] = s.sum[static_cast<std::size_t>(iset) * 3 + slot];
  }
  // 2. Locked keys take the lock's table, normalised again.
  if (lock) {
    for (const auto& [key, table] : lock->table) {
      auto copy = table;
      double total = 0.0;
      for (const auto& [label, p] : copy) total += p;
      // A lock table with a ~0 sum is copied as it is; step 3 makes it uniform.
      if (total > kZeroSum)
        for (auto& [label, p] : copy) p = p / total;
      // The whole table is replaced, so trained labels that the lock lacks disappear.
      out[key] = std::move(copy);
    }
  }
  // 3. Normalise every key (uniform over its labels when the sum is ~0).
  for (auto& [key, table] : out) {
    double total = 0.0;
    for (const auto& [label, p] : table) total += p;
    if (total <= kZeroSum) {
      const double u = 1.0 / static_cast<double>(table.size());
      for (auto& [label, p] : table) p = u;
    } else {
      for (auto& [label, p] : table) p = p / total;
    }
  }
  return out;
}

DenseStrategy dense_strategy(const CompiledGame& g, const StrategyMap& s) {
  DenseStrategy d;
  d.has_table.assign(g.isets, 0);
  d.has_label.assign(g.isets, 0);
  d.value.assign(static_cast<std::size_t>(g.isets) * 3, 0.0);
  d.total.assign(g.isets, 0.0);
  for (std::uint32_t iset = 0; iset < g.isets; ++iset) {
    const auto it = s.find(g.key_text(iset));
    if (it == s.end()) continue;
    d.has_table[iset] = 1;
    // Labels that match no slot still count in the total.
    double total = 0.0;
    for (const auto& [label, p] : it->second) total += p;  // byte order of the labels
    d.total[iset] = total;
    for (int slot = 0; slot < 3; ++slot) {
      const auto f = it->second.find(g.slot_label(iset, slot));
      if (f == it->second.end()) continue;
      // The bit tells a label stored at 0.0 from a missing one; initial_guess chooses only among
      // labels present.
      d.has_label[iset] |= static_cast<std::uint8_t>(1u << slot);
      d.value[static_cast<std::size_t>(iset) * 3 + slot] = f->second;
    }
  }
  d.response_probability.assign(static_cast<std::size_t>(g.isets) * 6, 0.0);
  for (std::uint32_t iset = 0; iset < g.isets; ++iset) {
    for (int na = 2; na <= 3; ++na) {
      // For iset 5, the row for 2 actions starts at 30 and the row for 3 at 33; entry 32 stays
      // 0.0.
      double* out = &d.response_probability[(static_cast<std::size_t>(iset) * 2 + static_cast<std::size_t>(na - 2)) * 3];
      for (int slot = 0; slot < na; ++slot) {
        if (!d.has_table[iset] || d.total[iset] <= kZeroSum) {
          out[slot] = 1.0 / static_cast<double>(na);
          continue;
        }
        const double v = d.value[static_cast<std::size_t>(iset) * 3 + slot];
        // The total covers the whole table, so a 2-action row is not rescaled: values 0.5, 0.25,
        // 0.25 give 0.5 and 0.25. The negated test also turns a NaN into 0.0.
        out[slot] = (!(d.has_label[iset] & (1u << slot)) || !(v > 0.0)) ? 0.0 : v / d.total[iset];
      }
    }
  }
  return d;
}

}  // namespace solve::engine
