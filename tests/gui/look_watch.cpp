// Looks at a rectangle of the program's window as often as the X server
// allows, and keeps every look that differs from the one before it:
//
//   velmor-look-watch WINDOW_ID X Y W H DIR [MAX]
//
// Each kept look goes to DIR/look-NNNN.ppm (binary PPM, numbered from 0000;
// at most MAX, 2000 unless given), so a frame shown for a few milliseconds is
// kept too. It runs until SIGTERM or SIGINT, or until the window goes, then
// prints "looks N kept K".
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "x_looks.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s WINDOW_ID X Y W H DIR [MAX]\n", argv[0]);
    return 2;
  }
  const Window win = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
  const std::string dir = argv[6];
  const long max_kept = argc > 7 ? std::atol(argv[7]) : 2000;
  if (w <= 0 || h <= 0) {
    std::fprintf(stderr, "an empty rectangle\n");
    return 2;
  }
  Display* d = x_looks::open_watch_display();
  if (!d) return 2;
  long looks = 0, kept = 0;
  x_looks::Pixels last, now;
  while (!x_looks::g_stop) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, win, &a) || a.map_state != IsViewable || !x_looks::grab(d, win, x, y, w, h, now)) break;
    ++looks;
    if (kept < max_kept && (kept == 0 || now.px != last.px)) {
      char name[32];
      std::snprintf(name, sizeof name, "/look-%04ld.ppm", kept);
      x_looks::write_ppm(now, dir + name);
      ++kept;
      last.px.swap(now.px);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("looks %ld kept %ld\n", looks, kept);
  XCloseDisplay(d);
  return 0;
}
