// Spec and node-lock checks, block plan and block seeds.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "cpus.h"
#include "solve/workbench.h"

namespace solve {
namespace {

// Replaces each "{}" in order by the next text.
std::string fill(std::string pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto it = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Inserted text goes straight to out and is not scanned again, so a key that itself contains
    // "{}" cannot take the next argument. Once args run out, a remaining "{}" is copied as it
    // stands.
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && it != args.end()) {
      out += *it++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

unsigned available_solve_threads() { return detail::affinity_cpu_count(); }

std::optional<std::string> check_workbench_spec(const WorkbenchSpec& spec) {
  if (spec.buckets < 1 || spec.buckets > 255) return fill("buckets 必须在 1..=255（got {}）", {std::to_string(spec.buckets)});
  if (spec.deals == 0) return std::string("deals 必须 ≥ 1");
  if (!positive_finite(spec.bet1) || !positive_finite(spec.bet2)) return std::string("bet1/bet2 必须为正有限数");
  if (spec.max_raises > 32) return fill("max_raises ≤ {}（got {}）", {"32", std::to_string(spec.max_raises)});
  if (!positive_finite(spec.stack)) return std::string("stack 必须为正有限数（bb）");
  // check_node_lock narrows player to int, so the range has to be settled here first.
  if (spec.nodelock && spec.nodelock->player >= 2) return std::string("nodelock.player 必须是 0 或 1");
  return std::nullopt;
}

std::optional<std::string> check_node_lock(const NodeLockSpec& spec, const WorkbenchGame& game, NodeLock& out) {
  out.player = static_cast<int>(spec.player);
  out.table.clear();
  const auto keys = list_infoset_keys(game, out.player);
  // Holds pointers into keys, which must stay alive and unchanged while index is in use.
  std::unordered_map<std::string, const std::vector<TreeAction>*> index;
  for (const auto& [key, actions] : keys) index.emplace(key, &actions);
  // Entries go into out as they pass, so after a failure its table holds only the keys before the
  // bad one.
  for (const auto& [key, v] : spec.probabilities) {
    const auto it = index.find(key);
    if (it == index.end()) return fill("nodelock 未知信息集键 {}（合法键形如 P1:Rb3 / P0:Rb3:CB1，见 workbench 模块文档）", {key});
    const auto& actions = *it->second;
    // Equal lengths are what let the loop below index actions by positions of v.
    if (v.size() != actions.size()) {
      std::string list = "[";
      for (std::size_t i = 0; i < actions.size(); ++i) {
        if (i) list += ", ";
        list += "\"" + format_tree_action(actions[i]) + "\"";
      }
      list += "]";
      return fill("nodelock {} 概率向量长度 {} 与动作数 {} 不符（动作序 {}）", {key, std::to_string(v.size()), std::to_string(actions.size()), list});
    }
    // A negative or non-finite entry would be used as a probability as it is.
    if (std::any_of(v.begin(), v.end(), [](double x) { return !std::isfinite(x) || x < 0.0; }))
      return fill("nodelock {} 概率向量含负数或非有限值", {key});
    double sum = 0.0;
    for (double x : v) sum += x;
    // Finite entries can still overflow: two of 1e308 add up to infinity. All zeros fail here too,
    // before the division by sum.
    if (v.empty() || !positive_finite(sum)) return fill("nodelock {} 概率向量之和必须为正有限数", {key});
    // Entries are weights and need not add up to 1: {1, 3} is stored as 0.25 and 0.75.
    auto& table = out.table[key];
    // A -0.0 entry is a zero; kept as it is, it would print as "-0.0000" and change the result id.
    for (std::size_t i = 0; i < v.size(); ++i) table[format_tree_action(actions[i])] = v[i] == 0.0 ? 0.0 : v[i] / sum;
  }
  return std::nullopt;
}

std::vector<BlockPlan> plan_solve_blocks(std::uint64_t iters, unsigned threads) {
  // With several blocks, each gets at least 32768 iterations. For 100000 iterations and 8 threads,
  // 100000 >> 15 gives 3 blocks with counts 33334, 33333, 33333 and starts 0, 33334, 66667. Zero
  // threads count as one, and zero iterations still give one block, of count 0.
  std::uint64_t blocks = std::min<std::uint64_t>(iters >> 15, std::max(1u, threads));
  if (blocks == 0) blocks = 1;
  const std::uint64_t base = iters / blocks, rem = iters % blocks;
  std::vector<BlockPlan> plan;
  std::uint64_t start = 0;
  for (std::uint64_t k = 0; k < blocks; ++k) {
    const std::uint64_t count = base + (k < rem ? 1 : 0);
    plan.push_back({start, count});
    start += count;
  }
  return plan;
}

// Below 8 iterations the division gives 0, a step that would never advance.
std::uint64_t progress_chunk(std::uint64_t count) { return std::max<std::uint64_t>(count / 8, 1); }

std::uint64_t block_seed(std::uint64_t seed, std::uint64_t index) {
  // The product wraps modulo 2^64. Without the + 1, block 0 would start from mix(0) = 0 whatever
  // the seed.
  return splitmix64_mix((seed + kSplitMixGamma) * (index + 1));
}

}  // namespace solve
