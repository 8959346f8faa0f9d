// Pasted hand-history text: every hand read writes a file that reads back to
// the same record, under a name within the file system's limit (the file
// target covers what the page shows of it).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "fuzz.h"
#include "handhistory/imported_hand.h"
#include "handhistory/parser.h"

namespace {
// Counts the runs, so that the compared values below are the last run's only.
std::uint32_t current_run = 0;
}

void fuzz_one(std::string_view input) {
  ++current_run;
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

extern "C" size_t LLVMFuzzerMutate(std::uint8_t* data, size_t size, size_t max_size);

// The values the reader compared integers with, by the value they were
// compared to: the link wraps libFuzzer's comparison hooks (CMakeLists.txt), so
// that a number of the text can be rewritten as the value it met, in decimal
// (libFuzzer's own use of comparisons writes them in binary).
namespace {

constexpr size_t kPartners = 8;
struct Compared {
  std::uint64_t value;
  std::uint64_t partners[kPartners];
  std::uint32_t count;
  std::uint32_t run;  // the run that noted them
};
// The hooks run at every comparison: a plain array (anything instrumented,
// such as std::array's checked index, would call them again), small enough to
// stay in the cache. Of each value it keeps the first partners of the run: the
// reader's own comparisons come before those of the file read back.
Compared compared[1 << 12];

__attribute__((no_sanitize("coverage", "address"))) inline Compared& slot_of(std::uint64_t value) {
  return compared[(value * 0x9E3779B97F4A7C15ull) >> 52];
}

__attribute__((no_sanitize("coverage", "address"))) inline void note_pair(std::uint64_t value, std::uint64_t partner) {
  Compared& slot = slot_of(value);
  if (slot.value != value || slot.run != current_run) {
    slot.value = value;
    slot.run = current_run;
    slot.count = 0;
  } else if (slot.count == kPartners) {
    return;
  }
  // A loop compares the same pair over and over: it takes one place.
  for (size_t i = 0; i < slot.count; ++i)
    if (slot.partners[i] == partner) return;
  if (slot.count < kPartners) slot.partners[slot.count++] = partner;
}

__attribute__((no_sanitize("coverage", "address"))) inline void note(std::uint64_t a, std::uint64_t b) {
  if (a == b) return;
  note_pair(a, b);
  note_pair(b, a);
}

// A constant (the first operand) is worth learning, the value met is not.
__attribute__((no_sanitize("coverage", "address"))) inline void note_constant(std::uint64_t constant, std::uint64_t value) {
  if (constant != value) note_pair(value, constant);
}

// A value the number `value` (or its hundredths) was compared with; none when
// it met none.
std::optional<std::uint64_t> compared_partner(std::uint64_t value, std::minstd_rand& rng) {
  const bool hundredths_first = rng() % 2 == 0;
  for (const std::uint64_t scale : {hundredths_first ? 100ull : 1ull, hundredths_first ? 1ull : 100ull}) {
    const Compared& slot = slot_of(value * scale);
    if (slot.value != value * scale || slot.run != current_run || slot.count == 0) continue;
    const std::uint64_t partner = slot.partners[rng() % slot.count];
    if (partner % scale == 0) return partner / scale;
  }
  return std::nullopt;
}

}  // namespace

// The hooks keep their caller's return address (musttail): value profiling
// tells comparisons apart by it.
#define VELMOR_WRAP_CMP(name, type, noter)                                                          \
  extern "C" void __real_##name(type a, type b);                                                    \
  extern "C" __attribute__((no_sanitize("coverage", "address"))) void __wrap_##name(type a, type b) { \
    noter(a, b);                                                                                    \
    [[clang::musttail]] return __real_##name(a, b);                                                 \
  }
VELMOR_WRAP_CMP(__sanitizer_cov_trace_cmp4, std::uint32_t, note)
VELMOR_WRAP_CMP(__sanitizer_cov_trace_cmp8, std::uint64_t, note)
VELMOR_WRAP_CMP(__sanitizer_cov_trace_const_cmp4, std::uint32_t, note_constant)
VELMOR_WRAP_CMP(__sanitizer_cov_trace_const_cmp8, std::uint64_t, note_constant)

// Seat numbers, stacks, blinds and bets are decimal numbers, and libFuzzer's
// own mutations keep a number's count of digits: half the mutations edit one
// number of the text instead (a step of one, a digit changed, added or taken
// away, a fresh number, or a value it was compared with).
extern "C" size_t LLVMFuzzerCustomMutator(std::uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  std::minstd_rand rng(seed);
  if (rng() % 2 == 0) return LLVMFuzzerMutate(data, size, max_size);
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto random_digit = [&rng] { return static_cast<char>('0' + rng() % 10); };
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<size_t, size_t>> numbers;  // [begin, end) of each run of digits
  for (size_t i = 0; i < text.size();) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    numbers.emplace_back(begin, i);
  }
  if (numbers.empty()) return LLVMFuzzerMutate(data, size, max_size);
  // The text with number `n` written as `number`, as the mutation's result.
  const auto rewrite = [&](size_t n, const std::string& number) {
    text.replace(numbers[n].first, numbers[n].second - numbers[n].first, number);
    if (text.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::copy(text.begin(), text.end(), data);
    return text.size();
  };
  const auto value_of = [&text](std::pair<size_t, size_t> run) {
    std::uint64_t value = 0;
    for (size_t i = run.first; i < run.second && i < run.first + 18; ++i)
      value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return value;
  };
  // A quarter of them: one of the numbers that met a comparison becomes the
  // value it met.
  if (rng() % 4 == 0) {
    std::vector<std::pair<size_t, std::uint64_t>> met;  // (number, value it met)
    for (size_t n = 0; n < numbers.size(); ++n)
      if (const auto partner = compared_partner(value_of(numbers[n]), rng)) met.emplace_back(n, *partner);
    if (!met.empty()) {
      const auto [n, partner] = met[rng() % met.size()];
      return rewrite(n, std::to_string(partner));
    }
  }
  const size_t n = rng() % numbers.size();
  std::string number = text.substr(numbers[n].first, numbers[n].second - numbers[n].first);
  const size_t at = rng() % number.size();
  switch (rng() % 6) {
    case 0: {  // one up
      size_t i = number.size();
      while (i > 0 && number[i - 1] == '9') number[--i] = '0';
      if (i == 0) number.insert(number.begin(), '1');
      else ++number[i - 1];
      break;
    }
    case 1: {  // one down, never below zero
      size_t i = number.size();
      while (i > 0 && number[i - 1] == '0') number[--i] = '9';
      if (i == 0) number.assign(number.size(), '0');
      else --number[i - 1];
      break;
    }
    case 2: number[at] = random_digit(); break;
    case 3: number.insert(number.begin() + static_cast<std::ptrdiff_t>(rng() % (number.size() + 1)), random_digit()); break;
    case 4:
      if (number.size() > 1) number.erase(at, 1);
      break;
    default: {  // a fresh number of one to six digits
      number.clear();
      for (unsigned d = 1 + rng() % 6; d > 0; --d) number += random_digit();
    }
  }
  return rewrite(n, number);
}
