#pragma once
// Points and rectangles of the drawn window, as plain values.

namespace app {

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

// Min corner (x0, y0), max corner (x1, y1); y grows downwards.
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float w() const { return x1 - x0; }
  float h() const { return y1 - y0; }
  float cx() const { return (x0 + x1) * 0.5f; }
  float cy() const { return (y0 + y1) * 0.5f; }
  Vec2 centre() const { return {cx(), cy()}; }
  // The min edges belong to the rectangle, the max edges to its neighbours.
  bool contains(Vec2 p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
  static Rect from_size(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
  static Rect centred(Vec2 c, float w, float h) { return {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2}; }
  Rect shrink(float d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
  Rect grow(float d) const { return shrink(-d); }
  bool operator==(const Rect&) const = default;
};

}  // namespace app
