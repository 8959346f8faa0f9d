#pragma once
// Seeded generator of the stand-in: SplitMix64, so every run under one
// --seed deals, names and grades exactly alike.
#include <cstdint>
#include <string>

namespace standin {

class Rng {
 public:
  explicit Rng(uint64_t seed = 0) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); 0 when n is 0.
  uint64_t below(uint64_t n) {
    if (n == 0) return 0;
    // Rejection keeps the draw unbiased.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t v;
    do v = next(); while (v >= limit);
    return v % n;
  }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // nbytes random bytes as lower-case hexadecimal.
  std::string hex(size_t nbytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(nbytes * 2);
    uint64_t word = 0;
    for (size_t i = 0; i < nbytes; ++i) {
      if (i % 8 == 0) word = next();
      const unsigned b = static_cast<unsigned>(word & 0xff);
      word >>= 8;
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
    return out;
  }

 private:
  uint64_t state_;
};

// Mixes several values into one seed.
inline uint64_t mix_seed(uint64_t a, uint64_t b) {
  Rng r(a ^ (b * 0xD1B54A32D192ED03ull));
  return r.next();
}

}  // namespace standin
