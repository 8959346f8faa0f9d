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
#include "util/unicode.h"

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
  const auto& [hands, failed, played_at] = std::get<handhistory::ReadHistory>(parsed);
  FUZZ_CHECK(!hands.empty());
  FUZZ_CHECK(played_at.size() == hands.size());
  // Each header, wherever it stands in its line and in any letter case,
  // gives one hand or one failure, unless a whole chat line quotes it: no
  // hand takes another's lines. (Counted in the text as read: bytes that are
  // not UTF-8 read as U+FFFD.)
  const std::string text = util::to_valid_utf8(input);
  size_t headers = 0;
  for (size_t start = 0; start <= text.size();) {
    const size_t nl = std::min(text.find('\n', start), text.size());
    std::string_view line = std::string_view(text).substr(start, nl - start);
    const std::string_view trimmed = util::trim_white_space(line);
    line = line.substr(0, trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - line.data()) + trimmed.size());
    const size_t quoted = handhistory::chat_quote_at(line);
    for (auto h = handhistory::find_hand_header(line); h && h->at < quoted; h = handhistory::find_hand_header(line, h->at + 1))
      ++headers;
    start = nl + 1;
  }
  FUZZ_CHECK(hands.size() + failed.size() == headers);
  // A hand's id is its header's digits.
  const auto digits = [](std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  for (const handhistory::FailedHand& f : failed) FUZZ_CHECK(!f.message.empty() && digits(f.hand_id));
  // A time is a date and a time of day: yyyymmddhhmmss.
  for (const auto& when : played_at) {
    if (!when) continue;
    const auto part = [w = *when](std::uint64_t scale) { return w / scale % 100; };
    FUZZ_CHECK(*when / 10000000000 <= 9999 && part(100000000) >= 1 && part(100000000) <= 12 && part(1000000) >= 1 &&
               part(1000000) <= 31 && part(10000) <= 23 && part(100) <= 59 && part(1) <= 59);
  }
  for (size_t i = 0; i < hands.size(); ++i) {
    const handhistory::ImportedHand& hand = hands[i];
    FUZZ_CHECK(digits(hand.hand_id));
    // A hand stored says one thing of the hero's cards: those it shows of him
    // are the ones he was dealt.
    for (const handhistory::ImportShowdown& shown : hand.showdown)
      if (shown.name == hand.hero) FUZZ_CHECK(std::is_permutation(shown.cards.begin(), shown.cards.end(), hand.hole.begin()));
    FUZZ_CHECK(handhistory::hand_file_digest_name(hand, i, hands.size()).size() <= handhistory::kMaxHandFileNameBytes);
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

// An amount in hundredths as the text writes one with cents ("1273.45").
std::string cents_text(std::uint64_t cents) {
  std::string text = std::to_string(cents / 100) + ".00";
  text[text.size() - 2] = static_cast<char>('0' + cents / 10 % 10);
  text[text.size() - 1] = static_cast<char>('0' + cents % 10);
  return text;
}

// A value the number `value` was compared with in the last run; none when it
// met none.
std::optional<std::uint64_t> compared_partner(std::uint64_t value, std::minstd_rand& rng) {
  const Compared& slot = slot_of(value);
  if (slot.value != value || slot.run != current_run || slot.count == 0) return std::nullopt;
  return slot.partners[rng() % slot.count];
}

// What a number of the text becomes as a value it was compared with; none when
// it met none. A whole number may have met itself or its hundredths (amounts
// are read to the cent), an amount with cents (`value` in hundredths) only
// its hundredths; hundredths are written back with their cents unless whole.
std::optional<std::string> compared_text(std::uint64_t value, bool has_cents, std::minstd_rand& rng) {
  if (has_cents) {
    const auto partner = compared_partner(value, rng);
    return partner ? std::optional(cents_text(*partner)) : std::nullopt;
  }
  const bool hundredths_first = rng() % 2 == 0;
  for (const bool hundredths : {hundredths_first, !hundredths_first}) {
    const auto partner = compared_partner(hundredths ? value * 100 : value, rng);
    if (!partner) continue;
    if (!hundredths) return std::to_string(*partner);
    return *partner % 100 == 0 ? std::to_string(*partner / 100) : cents_text(*partner);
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
  // The text with [begin, end) written as `number`, as the mutation's result.
  const auto rewrite = [&](size_t begin, size_t end, const std::string& number) {
    text.replace(begin, end - begin, number);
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
  // value it met. Digits, a point and one or two digits are one amount, met
  // in hundredths ("25.87" as 2587) and rewritten whole.
  if (rng() % 4 == 0) {
    struct Met {
      size_t begin, end;  // of the number in the text
      std::string text;   // the value it met, to write there
    };
    std::vector<Met> met;
    for (size_t n = 0; n < numbers.size(); ++n) {
      const auto [begin, end] = numbers[n];
      const bool has_cents = n + 1 < numbers.size() && numbers[n + 1].first == end + 1 && text[end] == '.' &&
                             numbers[n + 1].second - numbers[n + 1].first <= 2;
      std::uint64_t value = value_of(numbers[n]);
      if (has_cents) {
        const auto [cents_begin, cents_end] = numbers[++n];
        value = value * 100 + value_of(numbers[n]) * (cents_end - cents_begin == 1 ? 10 : 1);
      }
      if (auto partner = compared_text(value, has_cents, rng))
        met.push_back(Met{begin, numbers[n].second, std::move(*partner)});
    }
    if (!met.empty()) {
      const Met& chosen = met[rng() % met.size()];
      return rewrite(chosen.begin, chosen.end, chosen.text);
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
  return rewrite(numbers[n].first, numbers[n].second, number);
}
