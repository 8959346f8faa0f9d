// Watches the X server for the program's window and prints, in milliseconds
// since the given start moment, when its first frame with text appeared:
//
//   velmor-frame-watch START_NS PID [TITLE] [MIN_LIGHT] [TIMEOUT_S]
//
// START_NS is the wall-clock start of the program in nanoseconds since 1970
// (date +%s%N). A frame "has text" once at least MIN_LIGHT pixels (300 unless
// given) are light (each of red, green and blue at least 180), the text colour
// of the theme on its dark background. Exit status 1 on time-out.
//
//   velmor-frame-watch --longest-wait PID SECONDS [TITLE]
//
// pings the window for SECONDS the way a window manager checks that a window
// still responds (_NET_WM_PING, answered by the window loop between frames),
// one ping every 5 ms, and prints the longest wait for an answer and the number
// of pings, "LONGEST_MS PINGS". The longest wait bounds the longest frame from
// below by at most the ping spacing. Exit status 1 when a ping goes unanswered
// for 30 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool property_text(Display* d, Window w, Atom prop, Atom type, std::string& out) {
  Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, type, &actual, &format, &n, &after, &data) != Success) return false;
  const bool ok = data && actual == type;
  if (ok) out.assign(reinterpret_cast<const char*>(data), n * static_cast<unsigned long>(format / 8));
  if (data) XFree(data);
  return ok;
}

long window_pid(Display* d, Window w) {
  Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  long pid = -1;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &actual, &format, &n, &after, &data) == Success &&
      data && n == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// A viewable window of `pid` titled `title`, searched depth first; 0 when none.
Window find_window(Display* d, Window w, long pid, const std::string& title) {
  const Atom name_atom = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  std::string name;
  if (property_text(d, w, name_atom, utf8, name) && name == title && window_pid(d, w) == pid) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = find_window(d, kids[i], pid, title);
  if (kids) XFree(kids);
  return found;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

long light_pixels(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return -1;
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
  if (!img) return -1;
  long n = 0;
  if (img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 && img->blue_mask == 0xFF) {
    // The usual 24-bit visual: read the rows directly.
    for (int y = 0; y < img->height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(img->data + static_cast<long>(y) * img->bytes_per_line);
      for (int x = 0; x < img->width; ++x) {
        const uint32_t p = row[x];
        if (((p >> 16) & 0xFF) >= 180 && ((p >> 8) & 0xFF) >= 180 && (p & 0xFF) >= 180) ++n;
      }
    }
  } else {
    for (int y = 0; y < img->height; ++y) {
      for (int x = 0; x < img->width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        const unsigned r = (p & img->red_mask) >> 16, g = (p & img->green_mask) >> 8, b = p & img->blue_mask;
        if (r >= 180 && g >= 180 && b >= 180) ++n;
      }
    }
  }
  XDestroyImage(img);
  return n;
}

// Waits for the window's answer to ping `seq`; false after `limit_ns`.
bool await_pong(Display* d, Atom protocols, Atom ping, long seq, int64_t limit_ns) {
  const int fd = ConnectionNumber(d);
  while (now_ns() < limit_ns) {
    while (XPending(d)) {
      XEvent e{};
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == protocols &&
          static_cast<Atom>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == seq)
        return true;
    }
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 5);
  }
  return false;
}

int longest_wait(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s --longest-wait PID SECONDS [TITLE]\n", argv[0]);
    return 2;
  }
  const long pid = std::strtol(argv[2], nullptr, 10);
  const double seconds = std::strtod(argv[3], nullptr);
  const std::string title = argc > 4 ? argv[4] : "澜石德扑AI";
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Window w = 0;
  for (int i = 0; i < 1000 && !w; ++i) {
    w = find_window(d, DefaultRootWindow(d), pid, title);
    if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!w) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  // The answers go to the root window.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  const int64_t end = now_ns() + static_cast<int64_t>(seconds * 1e9);
  int64_t longest = 0;
  long seq = 0;
  while (now_ns() < end) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(ping);
    ev.xclient.data.l[1] = ++seq;
    ev.xclient.data.l[2] = static_cast<long>(w);
    const int64_t sent = now_ns();
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
    if (!await_pong(d, protocols, ping, seq, sent + 30 * 1000000000LL)) {
      std::fprintf(stderr, "no answer within 30 s\n");
      return 1;
    }
    longest = std::max(longest, now_ns() - sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("%.0f %ld\n", static_cast<double>(longest) / 1e6, seq);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--longest-wait") return longest_wait(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s START_NS PID [TITLE] [MIN_LIGHT] [TIMEOUT_S]\n", argv[0]);
    return 2;
  }
  const int64_t start = std::strtoll(argv[1], nullptr, 10);
  const long pid = std::strtol(argv[2], nullptr, 10);
  const std::string title = argc > 3 ? argv[3] : "澜石德扑AI";
  const long min_light = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 300;
  const double timeout_s = argc > 5 ? std::strtod(argv[5], nullptr) : 20.0;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  const int64_t give_up = now_ns() + static_cast<int64_t>(timeout_s * 1e9);
  Window w = 0;
  while (now_ns() < give_up) {
    if (!w) w = find_window(d, DefaultRootWindow(d), pid, title);
    if (w && light_pixels(d, w) >= min_light) {
      std::printf("%.0f\n", static_cast<double>(now_ns() - start) / 1e6);
      return 0;
    }
    // Often enough for a figure in tens of milliseconds, seldom enough not to
    // slow the X server the program talks to.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 1;
}
