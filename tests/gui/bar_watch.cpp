// Looks at the program's window as often as the X server allows while a match
// is played, and counts the looks that show the table page's bottom panel
// with its content cut at the window's edge:
//
//   velmor-bar-watch WINDOW_ID CUT_IMAGE
//
// It runs until SIGTERM or SIGINT, or until the window goes, then prints
// "looks N panel P cut C": N looks in all, P of them showing the bottom panel,
// C of those with the panel cut; the first cut one is written to CUT_IMAGE
// (binary PPM of the part of the page looked at).
//
// The bottom panel is recognised by its separator, a row of the border colour
// across the page, with the panel fill under it down to the window's bottom
// at both side margins. A settled panel keeps its bottom margin (12 px) in the
// panel fill; content there is content cut off by the edge.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "x_looks.h"

namespace {

using x_looks::Pixels;
using x_looks::grab;

constexpr int kNavWidth = 212;     // the navigation column, left of the page
constexpr int kLookHeight = 360;   // rows looked at, from the window's bottom up
constexpr int kSideMargin = 18;    // the panel's left and right inner margin
constexpr int kBottomRows = 8;     // rows of the bottom margin checked
constexpr uint32_t kBorder = 0x232D3A;  // rgb(35,45,58)
constexpr uint32_t kFill = 0x11161D;    // rgb(17,22,29)

enum class Seen { Gone, Other, Panel, Cut };

// One look at the page's bottom, with the server held so that every piece
// comes from the same frame. A cut look is kept in `cut_look`.
Seen look(Display* d, Window win, Pixels& cut_look) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, win, &a) || a.map_state != IsViewable) return Seen::Gone;
  const int w = a.width - kNavWidth;
  const int h = a.height < kLookHeight ? a.height : kLookHeight;
  const int top = a.height - h;
  if (w <= 2 * kSideMargin || h <= kBottomRows) return Seen::Gone;
  XGrabServer(d);
  Seen seen = Seen::Other;
  Pixels left, right, row, bottom;
  if (!grab(d, win, kNavWidth + 2, top, 1, h, left) || !grab(d, win, kNavWidth + w - 3, top, 1, h, right)) {
    seen = Seen::Gone;
  } else {
    // Up the side margins through the panel fill to the separator.
    int y = h - 1;
    while (y >= 0 && left.at(0, y) == kFill && right.at(0, y) == kFill) --y;
    if (y >= 0 && y < h - 1 && left.at(0, y) == kBorder && right.at(0, y) == kBorder &&
        grab(d, win, kNavWidth, top + y, w, 1, row)) {
      bool separator = true;
      for (int x = 0; x < w && separator; ++x) separator = row.at(x, 0) == kBorder;
      if (separator && grab(d, win, kNavWidth, a.height - kBottomRows, w, kBottomRows, bottom)) {
        seen = Seen::Panel;
        for (int r = 0; r < kBottomRows && seen == Seen::Panel; ++r)
          for (int x = kSideMargin; x < w - kSideMargin; ++x)
            if (bottom.at(x, r) != kFill) {
              seen = Seen::Cut;
              break;
            }
        if (seen == Seen::Cut && cut_look.px.empty()) grab(d, win, kNavWidth, top, w, h, cut_look);
      }
    }
  }
  XUngrabServer(d);
  XFlush(d);
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WINDOW_ID CUT_IMAGE\n", argv[0]);
    return 2;
  }
  const Window win = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  Display* d = x_looks::open_watch_display();
  if (!d) return 2;
  long looks = 0, panels = 0, cuts = 0;
  Pixels first_cut;
  while (!x_looks::g_stop) {
    const Seen seen = look(d, win, first_cut);
    if (seen == Seen::Gone) break;
    ++looks;
    if (seen == Seen::Panel || seen == Seen::Cut) ++panels;
    if (seen == Seen::Cut) ++cuts;
    // A frame shown for a few milliseconds is still seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!first_cut.px.empty()) x_looks::write_ppm(first_cut, argv[2]);
  std::printf("looks %ld panel %ld cut %ld\n", looks, panels, cuts);
  XCloseDisplay(d);
  return 0;
}
