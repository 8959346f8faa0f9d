#pragma once
// Looks at a window's pixels through the X server, for the GUI tests'
// watchers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace x_looks {

// A window that goes while it is looked at is no error of the watcher's.
inline int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Set once SIGTERM or SIGINT came, after open_watch_display.
inline volatile std::sig_atomic_t g_stop = 0;
inline void on_stop(int) { g_stop = 1; }

// The X display for a watcher that runs until SIGTERM or SIGINT; null (said
// on standard error) without one.
inline Display* open_watch_display() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return nullptr;
  }
  XSetErrorHandler(ignore_errors);
  std::signal(SIGTERM, on_stop);
  std::signal(SIGINT, on_stop);
  return d;
}

// A rectangle of the window's pixels as 0xRRGGBB, row by row.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
};

inline bool grab(Display* d, Window win, int x, int y, int w, int h, Pixels& out) {
  XImage* img = XGetImage(d, win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!img) return false;
  out.w = w;
  out.h = h;
  out.px.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  const bool direct =
      img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
  for (int r = 0; r < h; ++r) {
    uint32_t* dst = &out.px[static_cast<size_t>(r) * static_cast<size_t>(w)];
    const auto* row = reinterpret_cast<const uint32_t*>(img->data + static_cast<long>(r) * img->bytes_per_line);
    for (int c = 0; c < w; ++c) {
      // The usual 24-bit visual is read directly.
      const unsigned long p = direct ? row[c] : XGetPixel(img, c, r);
      dst[c] = static_cast<uint32_t>(((p & img->red_mask) >> 16 & 0xFF) << 16 | ((p & img->green_mask) >> 8 & 0xFF) << 8 |
                                     (p & img->blue_mask & 0xFF));
    }
  }
  XDestroyImage(img);
  return true;
}

// Binary PPM.
inline void write_ppm(const Pixels& l, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", l.w, l.h);
  for (uint32_t p : l.px) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

}  // namespace x_looks
