// Draws the 256x256 window icon (a dark spade on a rounded green square) and
// writes it as PNG bytes in a C++ include file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int kSize = 256;
constexpr int kSamples = 4;  // per axis

bool in_rounded_square(double x, double y) {
  const double m = 8, r = 56;
  const double lo = m, hi = kSize - m;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  const double cx = std::clamp(x, lo + r, hi - r);
  const double cy = std::clamp(y, lo + r, hi - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// An upside-down heart with a flared stem.
bool in_spade(double x, double y) {
  const double u = (x - 128.0) / 62.0;
  const double v = (y - 118.0) / 62.0;  // heart upside down: flip v
  const double a = u * u + v * v - 1.0;
  if (a * a * a - u * u * (v * v * v) <= 0.0) return true;
  // Stem: a trapezoid below the body.
  if (y >= 150 && y <= 206) {
    const double t = (y - 150) / 56.0;
    const double half = 6 + 26 * t * t;
    return std::fabs(x - 128.0) <= half;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.inc\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> px(kSize * kSize * 4, 0);
  for (int py = 0; py < kSize; ++py) {
    for (int pxl = 0; pxl < kSize; ++pxl) {
      int green = 0, dark = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = pxl + (sx + 0.5) / kSamples;
          const double y = py + (sy + 0.5) / kSamples;
          if (!in_rounded_square(x, y)) continue;
          if (in_spade(x, y)) ++dark; else ++green;
        }
      }
      const int n = kSamples * kSamples;
      const int cover = green + dark;
      uint8_t* p = &px[(py * kSize + pxl) * 4];
      if (cover == 0) continue;
      // Colours mixed by coverage inside the square; alpha is the square's coverage.
      p[0] = static_cast<uint8_t>((52 * green + 6 * dark) / cover);
      p[1] = static_cast<uint8_t>((211 * green + 35 * dark) / cover);
      p[2] = static_cast<uint8_t>((153 * green + 26 * dark) / cover);
      p[3] = static_cast<uint8_t>(255 * cover / n);
    }
  }
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(px.data(), kSize * 4, kSize, kSize, 4, &len);
  if (!png) return 1;
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  std::fprintf(f, "// Generated: the window icon, %dx%d RGBA PNG.\n", kSize, kSize);
  std::fprintf(f, "static const unsigned char kIconPng[%d] = {", len);
  for (int i = 0; i < len; ++i) std::fprintf(f, "%s%u", (i % 24 == 0) ? ",\n" + (i == 0 ? 1 : 0) : ",", png[i]);
  std::fprintf(f, "\n};\n");
  std::fclose(f);
  STBIW_FREE(png);
  return 0;
}
