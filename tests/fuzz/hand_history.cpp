// Pasted hand-history text: every hand read writes a file that reads back to
// the same record, under a name within the file system's limit (the file
// target covers what the page shows of it).
#include <cstdint>
#include <random>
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

extern "C" size_t LLVMFuzzerMutate(std::uint8_t* data, size_t size, size_t max_size);

// Seat numbers, stacks, blinds and bets are decimal numbers, and libFuzzer's
// own mutations keep a number's count of digits: half the mutations edit one
// number of the text digit by digit instead (a step of one, a digit changed,
// added or taken away, or a fresh number), which value profiling can steer
// towards the values the reader compares against.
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
  const auto [begin, end] = numbers[rng() % numbers.size()];
  std::string number = text.substr(begin, end - begin);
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
  text.replace(begin, end - begin, number);
  if (text.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::copy(text.begin(), text.end(), data);
  return text.size();
}
