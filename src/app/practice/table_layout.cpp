/*
 * Computes the geometry, colours and texts of the practice table from its arguments alone, drawing
 * nothing and keeping no state. For a felt of limited size fit_felt leads: it takes the largest
 * seat scale at which panels and their labels keep apart, then the largest board scale that clears
 * them, and gives up panel size if the board would get too small. seat_panel_geometry then lays
 * out the inside of one panel, and bet_chip_centre moves a bet chip off its panel and off the
 * board. Coordinates grow rightwards and downwards, so "above" means a smaller y.
 */
#include "app/practice/table_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/review/review_texts.h"
#include "game/texts.h"
#include "util/text.h"

namespace app::practice {

namespace {

// Expects a channel from 0 to 1; linear_to_srgb is its inverse.
double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double linear_to_srgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

uint64_t saturating_add(uint64_t a, uint64_t b) {
  // Compares with the room left above a before adding, as the sum itself would already have
  // wrapped around.
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The comparisons are strict, so boxes that only share an edge do not overlap. The chip code
// relies on this: it stops a pill exactly at a box's edge.
bool overlaps(const Rect& a, const Rect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

constexpr float kChipPillHeight = 20;
// Room kept between a bet chip and the board, as between the board and the panels.
constexpr float kChipAir = 4;

}  // namespace

// Undoes an alpha multiplication made in linear light: each channel is decoded, divided by alpha
// and encoded again. A channel of 223 at alpha 215 comes out as 240. Dividing the encoded bytes
// directly would give another colour.
Rgba from_premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Nothing can be recovered at alpha 0, and the division below would be by zero.
  if (a == 0) return Rgba{0, 0, 0, 0};
  const double alpha = a / 255.0;
  auto channel = [alpha](uint8_t p) {
    // A channel brighter than its alpha allows would give more than 1, so it is capped.
    const double lin = std::min(srgb_to_linear(p / 255.0) / alpha, 1.0);
    return static_cast<uint8_t>(std::lround(std::clamp(linear_to_srgb(lin), 0.0, 1.0) * 255.0));
  };
  return Rgba{channel(r), channel(g), channel(b), a};
}

// ---------------------------------------------------------------- cards

CardFaceGeometry card_face_geometry(const Rect& r, FaceStyle style) {
  const float h = r.h();
  const bool in_rect = style == FaceStyle::InRect;
  // Offsets are in units of a card 74 high (64 in the other style) and scale with the height. At a
  // height of 74 the unit is 1 px, so the rank sits 5 right of and 3 below the corner.
  const float u = h / (in_rect ? 74.0f : 64.0f);
  CardFaceGeometry g;
  g.rounding = 0.16f * r.w();
  g.rank = {{r.x0 + 5 * u, r.y0 + 3 * u}, 0.3f * h};
  g.small_suit = {{r.x0 + 6 * u, r.y0 + (in_rect ? 23 : 21) * u}, 0.2f * h};
  g.big_suit = {{r.cx() + 3 * u, r.cy() + (in_rect ? 7 : 6) * u}, 0.46f * h};
  return g;
}

EmptySlotColours empty_slot_colours(FaceStyle style) {
  if (style == FaceStyle::InRect) return {white_alpha(8), white_alpha(30)};
  return {white_alpha(6), white_alpha(26)};
}

namespace card_colours {
Rgba inner_frame() { return from_premultiplied(223, 196, 120, 215); }
Rgba outer_frame() { return from_premultiplied(158, 139, 83, 100); }
Rgba gold() { return from_premultiplied(229, 202, 124, 230); }
Rgba thin_ring() { return from_premultiplied(151, 132, 79, 90); }
Rgba diamond() { return from_premultiplied(211, 186, 113, 190); }
Rgba dot() { return from_premultiplied(190, 167, 101, 150); }
}  // namespace card_colours

// All measures are in units of a card 250 wide, so a card 52 wide has a unit of 0.208 px. Strokes
// and small shapes have a lower limit in pixels, as they would otherwise fade away on small cards.
CardBackGeometry card_back_geometry(const Rect& r) {
  const float w = r.w(), h = r.h();
  const float u = w / 250.0f;
  const float cx = r.cx(), cy = r.cy();
  CardBackGeometry g;
  g.rounding = 0.16f * w;
  g.inner = r.shrink(14 * u);
  const float ix0 = g.inner.x0, iy0 = g.inner.y0, ix1 = g.inner.x1, iy1 = g.inner.y1;

  // Stripe offsets are multiples of s in window coordinates, so neighbouring
  // cards line up. Counted by an integer step: no drift from adding floats.
  const float s = std::max(18 * u, 4.0f);
  // A NaN or infinite width would pass through the maximum above, and the stripe loops need a
  // finite step to come to an end.
  if (s > 0 && std::isfinite(s)) {
    // The line y = x + t meets the inner rectangle only for t from iy0 - ix1 to iy1 - ix0.
    // Rounding the start down to a multiple of s may begin just outside; the xa < xb test drops
    // such a stripe.
    const float t0a = std::floor((iy0 - ix1) / s) * s;
    for (long k = 0;; ++k) {  // y = x + t
      const float t = t0a + static_cast<float>(k) * s;
      if (!(t <= iy1 - ix0)) break;
      // Clips the line to the rectangle. For an inner rectangle from (0, 0) to (30, 40) and t =
      // 20, x runs from 0 to 20 and the stripe from (0, 20) to (20, 40).
      const float xa = std::max(ix0, iy0 - t), xb = std::min(ix1, iy1 - t);
      if (xa < xb) g.stripes.push_back({{xa, xa + t}, {xb, xb + t}});
    }
    const float t0b = std::floor((ix0 + iy0) / s) * s;
    for (long k = 0;; ++k) {  // y = -x + t
      const float t = t0b + static_cast<float>(k) * s;
      if (!(t <= ix1 + iy1)) break;
      const float xa = std::max(ix0, t - iy1), xb = std::min(ix1, t - iy0);
      if (xa < xb) g.stripes.push_back({{xa, t - xa}, {xb, t - xb}});
    }
  }
  g.inner_frame_rounding = 26 * u;
  g.inner_frame_width = std::max(2.5f * u, 0.8f);

  // Below a height of 52 the rings, diamonds, star and dots are left out and the spade grows from
  // 0.26 to 0.34 of the height. A reader must check this flag before using the ornament fields,
  // which are not filled in then.
  g.ornaments = h >= 52.0f;
  if (g.ornaments) {
    g.outer_frame = r.shrink(22 * u);
    g.outer_frame_rounding = 20 * u;
    g.outer_frame_width = std::max(1.5f * u, 0.8f);
    g.rings[0] = {56 * u, std::max(2.5f * u, 0.8f), card_colours::gold()};
    g.rings[1] = {61 * u, std::max(1.2f * u, 0.8f), card_colours::thin_ring()};
    for (int i = 0; i < 2; ++i) {
      const float dy = i == 0 ? -70 * u : 70 * u;
      const Vec2 c{cx, cy + dy};
      g.diamonds[i].points = {Vec2{c.x, c.y - 9 * u}, Vec2{c.x + 6 * u, c.y}, Vec2{c.x, c.y + 9 * u},
                              Vec2{c.x - 6 * u, c.y}};
    }
    const float bx = cx - 19 * u, by = cy - 40 * u;
    const float len = std::max(11 * u, 2.0f), m = std::max(4.2f * u, 0.8f);
    static constexpr int kDirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int i = 0; i < 4; ++i) {
      const float dx = static_cast<float>(kDirs[i][0]), dy = static_cast<float>(kDirs[i][1]);
      // Each arm is a kite: centre, side point, tip, side point. The side points lie on the
      // diagonals at a distance m along both axes, so neighbouring arms share them: the upward and
      // the right arm both use (bx + m, by - m).
      g.star_arms[i] = {Vec2{bx, by}, Vec2{bx + m * (dx - dy), by + m * (dx + dy)}, Vec2{bx + len * dx, by + len * dy},
                        Vec2{bx + m * (dx + dy), by + m * (dy - dx)}};
    }
    g.dots = {Vec2{cx - 87 * u, cy - 137 * u}, Vec2{cx + 87 * u, cy - 137 * u}, Vec2{cx - 87 * u, cy + 137 * u},
              Vec2{cx + 87 * u, cy + 137 * u}};
    g.dot_radius = std::max(3 * u, 0.7f);
  }
  g.spade_size = (g.ornaments ? 0.26f : 0.34f) * h;
  return g;
}

// ---------------------------------------------------------------- felt and board

std::optional<FeltGeometry> felt_geometry(const Rect& table) {
  const Rect f = table.shrink(24);
  // Negated comparisons also turn away NaN sizes.
  if (!(f.w() >= 200.0f) || !(f.h() >= 160.0f)) return std::nullopt;
  return felt_lines(f);
}

FeltGeometry felt_lines(const Rect& f) {
  FeltGeometry g;
  g.felt = f;
  // Grows with the height up to a felt 198 high, from where the corners stay at 90.
  g.rounding = std::min(f.h() / 2.2f, 90.0f);
  g.rail = f.shrink(14);
  g.rail_rounding = std::min(g.rail.h() / 2.2f, 80.0f);
  return g;
}

// Offsets from the felt's centre, all multiplied by the scale. Five slots 52 wide at a pitch of 62
// run from -150 to +150, so a full row is centred; fewer slots fill it from the left without
// moving it.
BoardGeometry board_geometry(const Rect& felt, size_t slot_count, float scale) {
  const float cx = felt.cx(), cy = felt.cy(), k = scale;
  BoardGeometry g;
  g.pot_at = {cx, cy - 66 * k};
  const size_t n = std::min<size_t>(slot_count, 5);
  for (size_t i = 0; i < n; ++i) {
    g.slots.push_back(Rect::from_size(cx + (-150 + 62.0f * static_cast<float>(i)) * k, cy - 43 * k, 52 * k, 74 * k));
  }
  g.caption_at = {cx, cy + 53 * k};
  return g;
}

std::string pot_text(uint64_t pot) { return util::fill("底池 {}", pot); }

// ---------------------------------------------------------------- seat panels

std::string bet_chip_text(std::string_view act_text, uint64_t bet) {
  // A digit means the action text already carries its amount, and adding the bet would show it
  // twice. Without one the bet's number replaces the text.
  const bool has_digit = std::any_of(act_text.begin(), act_text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (has_digit) return util::fill("{} ●", act_text);
  return util::fill("{} ●", bet);
}

Rect bet_chip_pill(Vec2 centre, float text_width) { return Rect::centred(centre, text_width + 16, kChipPillHeight); }

Vec2 direction_to(Vec2 from, Vec2 to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Two equal points have no direction; the zero vector avoids a division by zero, and the chip
  // code then leaves the chip where it is.
  return len > 0 ? Vec2{dx / len, dy / len} : Vec2{0, 0};
}

// Straight up or down this lands 12 px outside the panel's edge, but on a slant it can still lie
// over the panel, which is why chip_clear_of_panel follows.
Vec2 chip_centre_of(const Rect& p, Vec2 d) { return {p.cx() + d.x * (p.w() / 2 + 18), p.cy() + d.y * (p.h() / 2 + 12)}; }

Vec2 chip_clear_of_panel(Vec2 chip, Vec2 d, const Rect& p, float pill_w) {
  // Clear when the centres are far enough apart along either axis.
  const float need_x = (p.w() + pill_w) / 2, need_y = (p.h() + kChipPillHeight) / 2;
  const float off_x = std::abs(chip.x - p.cx()), off_y = std::abs(chip.y - p.cy());
  if (off_x >= need_x || off_y >= need_y) return chip;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Finds how far to move along d until one axis is clear, and takes the shorter way. For a panel
  // of 168 by 92, a pill 60 wide and d = (0.6, 0.8), the chip starts 61.2 and 46.4 from the centre
  // and needs 114 or 56: that is 88 along x or 12 along y, so it moves 12. A component near zero
  // can never clear its axis and counts as infinite.
  const float tx = std::abs(d.x) > 1e-4f ? (need_x - off_x) / std::abs(d.x) : kInf;
  const float ty = std::abs(d.y) > 1e-4f ? (need_y - off_y) / std::abs(d.y) : kInf;
  const float t = std::min(tx, ty);
  if (!std::isfinite(t)) return chip;
  return {chip.x + d.x * t, chip.y + d.y * t};
}

// Starts from the spot clear of the panel. If the board covers it, the pill slides straight up,
// down, left and right past the board boxes, and the shortest slide that ends clear of both board
// and panel wins; on equal lengths the earlier direction stays.
Vec2 bet_chip_centre(Vec2 chip, Vec2 d, const Rect& panel, float pill_w, std::span<const Rect> board) {
  const Vec2 start = chip_clear_of_panel(chip, d, panel, pill_w);
  // The first board box, with its air, that the pill at `at` covers.
  auto covering = [&](Vec2 at) -> std::optional<Rect> {
    const Rect pill = Rect::centred(at, pill_w, kChipPillHeight);
    for (const Rect& b : board) {
      if (overlaps(pill, b.grow(kChipAir))) return b.grow(kChipAir);
    }
    return std::nullopt;
  };
  if (!covering(start)) return start;
  std::optional<Vec2> best;
  float best_len = 0;
  static constexpr float kWays[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  for (const auto& w : kWays) {
    Vec2 at = start;
    // Each step ends at one box's far edge; the boxes are few.
    for (size_t step = 0; step <= board.size(); ++step) {
      const std::optional<Rect> air = covering(at);
      if (!air) break;
      const Rect pill = Rect::centred(at, pill_w, kChipPillHeight);
      // Puts the pill's foot on the box's upper edge: a pill from 100 to 120 over a box starting
      // at 110 moves up by 10.
      if (w[1] < 0) at.y -= pill.y1 - air->y0;
      if (w[1] > 0) at.y += air->y1 - pill.y0;
      if (w[0] < 0) at.x -= pill.x1 - air->x0;
      if (w[0] > 0) at.x += air->x1 - pill.x0;
    }
    // Sliding along the panel's edge, where chip_clear_of_panel left it, is
    // fine: the pill may touch the panel, give or take rounding.
    if (covering(at) || overlaps(Rect::centred(at, pill_w, kChipPillHeight).shrink(0.01f), panel)) continue;
    const float len = std::abs(at.x - start.x) + std::abs(at.y - start.y);
    if (!best || len < best_len) {
      best = at;
      best_len = len;
    }
  }
  // With no way out the chip stays beside its panel, even though it covers part of the board.
  return best.value_or(start);
}

SeatPanelGeometry seat_panel_geometry(const SeatView& seat, const Rect& p, Vec2 table_centre, float k, bool to_act,
                                      bool dealer, float top_limit_y, ActSide act_side) {
  using namespace palette;
  SeatPanelGeometry g;
  const float px = p.cx();

  if (seat.folded) {
    g.fill = Rgba{22, 28, 37, 140};  // the panel colour at 55 %
  } else {
    g.fill = to_act ? kRaised : kPanel;
  }
  // Winning outranks being to act for the outline, just as having folded outranks it for the fill
  // above.
  if (seat.winner) {
    g.outline = kAmber;
    g.outline_width = 2.2f;
  } else if (to_act) {
    g.outline = kGreen;
    g.outline_width = 2.2f;
  } else {
    g.outline = kBorder;
    g.outline_width = 1.0f;
  }

  g.dealer = dealer;
  g.dealer_centre = {p.x1 - 2, p.y0 + 2};
  g.name_at = {p.x0 + 12, p.y0 + 9};
  g.name_colour = seat.is_user ? kGreen : kText;
  g.stack_at = {p.x0 + 12, p.y0 + 27};
  g.stack_text = util::fill("{}", seat.stack);
  g.all_in = seat.all_in;
  // The player's cards reach up to the stack line: the tag goes on the name
  // line (the player's name is short), clear of them, on the name's baseline.
  g.all_in_at = seat.is_user ? Vec2{p.x1 - 12, p.y0 + 12} : Vec2{p.x1 - 12, p.y0 + 27};

  // The cards start below the name (the player's) or below the stack line
  // (the others', whose cards sit under the ALL-IN tag).
  float cw, ch, first_x, top;
  if (seat.is_user) {
    const float k2 = std::max(k, 0.82f);
    // The cards take their scaled height or the room between the name line and the bottom margin,
    // whichever is less. In a panel 86.8 high with k = 0.7 the room is 51.8 against a wanted
    // 67.24, so they are 51.8 high and about 36.6 wide.
    ch = std::max(0.0f, std::min(82 * k2, p.y1 - 8 - (p.y0 + 27)));
    cw = ch * 58 / 82;
    first_x = p.x1 - 2 * cw - 16;
    top = p.y1 - ch - 8;
  } else {
    const float below = p.y0 + 41;
    ch = 38 * k;
    top = p.y1 - ch - 8;
    // Small panels leave too little room below the stack line, so the cards are pushed down and
    // shortened. At k = 0.7 and a height of 64.4 the top would be 29.8 down; it becomes 41, and
    // the card height falls from 26.6 to 19.4.
    if (top < below) {
      top = below;
      ch = std::max(0.0f, std::min(ch, p.y1 - 4 - top));
    }
    cw = ch * 27 / 38;
    first_x = px - cw - 3;
  }
  const bool dim = seat.folded && !seat.shown;
  const std::optional<proto::CardCode> cards[2] = {seat.card1, seat.card2};
  for (int i = 0; i < 2; ++i) {
    SeatCard& c = g.cards[i];
    c.rect = Rect::from_size(first_x + static_cast<float>(i) * (cw + 6), top, cw, ch);
    // The order of the cases matters: backs_only hides even known cards, an unknown card leaves an
    // empty slot, and a known card of another player stays face down until the seat is shown.
    if (seat.backs_only) {
      c.look = SeatCardLook::Back;
      c.dim = dim;
    } else if (!cards[i]) {
      c.look = SeatCardLook::Empty;
      c.dim = false;
    } else if (seat.shown || seat.is_user) {
      c.look = SeatCardLook::Face;
      c.dim = dim;
    } else {
      c.look = SeatCardLook::Back;
      c.dim = dim;
    }
  }

  g.to_centre = direction_to(p.centre(), table_centre);

  // The bet chip takes the place of the action text, so a seat has one or the other.
  if (seat.bet != 0) {
    g.chip_text = bet_chip_text(seat.act_text, seat.bet);
    g.chip_centre = chip_centre_of(p, g.to_centre);
  } else if (!seat.act_text.empty()) {
    g.act_side = act_side;
    const Rect box = act_text_box(p, act_side, {0, 0});
    g.act_at = Vec2{px, box.y0};
    g.act_colour = seat.winner ? kAmber : seat.folded ? kDim : kText;
  }

  if (to_act) {
    g.to_act_text = seat.is_user ? "轮到你行动" : "思考中…";
    // Raised over whatever sits just above the panel: the player's chip, an act text.
    const bool raised = (seat.is_user && seat.bet != 0) || (g.act_at && g.act_side == ActSide::Above);
    const float o = raised ? 27.0f : 9.0f;
    // The limit keeps the line from rising above the area the caller allows, at the price of
    // moving closer to the panel.
    g.to_act_at = {px, std::max(p.y0 - o, top_limit_y)};
  }
  return g;
}

// ---------------------------------------------------------------- layout helpers

Rect clamp_rect_inside(const Rect& r, const Rect& q) {
  const float w = r.w(), h = r.h();
  // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
  // does not allow. A rectangle larger than q is therefore aligned with q's left or top edge and
  // runs past the other side.
  const float x = std::clamp(r.x0, q.x0, std::max(q.x0, q.x1 - w));
  const float y = std::clamp(r.y0, q.y0, std::max(q.y0, q.y1 - h));
  return Rect::from_size(x, y, w, h);
}

// Amounts are totals to bet or raise to, rounded to tens and held between min_to and hi. With
// facing 20, to_call 20, pot 60 and limits 40 and 1000 the presets are 40, 60, 70, 100 and 1000.
// With nothing to call the fractions apply to the pot alone.
std::vector<BetPreset> bet_size_presets(uint64_t facing, uint64_t to_call, uint64_t pot, uint64_t min_to,
                                        uint64_t max_to) {
  // Callers pass hi = max(min_to, max_to); keep that true here as well.
  const uint64_t hi = std::max(min_to, max_to);
  struct Fraction {
    const char* label;
    double f;
  };
  static constexpr Fraction kFractions[] = {{"最小", 0.0}, {"½池", 0.5}, {"⅔池", 0.66}, {"满池", 1.0}};
  std::vector<BetPreset> out;
  auto push = [&out](std::string label, uint64_t amount) {
    // Comparing with the last entry is enough, as the amounts never fall from one preset to the
    // next. The first label of equal amounts stays, so with both limits at 40 only the first
    // preset remains.
    if (!out.empty() && out.back().amount == amount) return;
    out.push_back({std::move(label), amount});
  };
  for (const Fraction& fr : kFractions) {
    const double raw = to_call > 0
                           ? static_cast<double>(facing) + fr.f * (static_cast<double>(to_call) + static_cast<double>(pot))
                           : fr.f * static_cast<double>(pot);
    const uint64_t rounded = util::saturate_cast<uint64_t>(std::round(raw / 10.0) * 10.0);
    push(fr.label, rounded < min_to ? min_to : std::min(rounded, hi));
  }
  push("全下", hi);
  return out;
}

// ---------------------------------------------------------------- game table page

uint32_t table_positions(uint32_t seat_count) { return seat_count >= 3 ? seat_count : 2; }

float table_seat_scale(uint32_t seat_count, float felt_width) {
  if (seat_count < 7) return 1.0f;
  // Nine seats on a felt 600 wide give 600 / 738, about 0.81.
  const float s = felt_width / (82.0f * static_cast<float>(table_positions(seat_count)));
  // std::clamp would hand a NaN straight through, so it is replaced by the smallest scale.
  return std::isnan(s) ? 0.7f : std::clamp(s, 0.7f, 1.0f);
}

// Places the seats on the ellipse that touches the felt's edges. Seat 0 is at the bottom centre,
// and since y grows downwards the rest follow clockwise: four seats lie at the bottom, left, top
// and right. A count of 0 is treated as 1 to avoid a division by zero.
Vec2 seat_centre(const Rect& felt, uint32_t i, uint32_t n) {
  const double theta = (90.0 + static_cast<double>(i) * 360.0 / static_cast<double>(std::max<uint32_t>(n, 1))) *
                       std::numbers::pi / 180.0;
  return {static_cast<float>(felt.cx() + felt.w() / 2.0 * std::cos(theta)),
          static_cast<float>(felt.cy() + felt.h() / 2.0 * std::sin(theta))};
}

Rect seat_panel_at(const Rect& felt, Vec2 c, bool is_user, float scale) {
  const float w = (is_user ? 196.0f : 168.0f) * scale, h = (is_user ? 124.0f : 92.0f) * scale;
  // Seat centres lie on the felt's edge, so a centred panel would hang half outside; it is pushed
  // back until it reaches out by at most 4 px.
  return clamp_rect_inside(Rect::centred(c, w, h), felt.grow(4));
}

Rect seat_panel_rect(const Rect& felt, uint32_t i, uint32_t n, bool is_user, float scale) {
  return seat_panel_at(felt, seat_centre(felt, i, n), is_user, scale);
}

// ---------------------------------------------------------------- fitting a small felt

namespace {

// Scales from `from` down to `floor` in steps of 0.01, the first for which
// `fits` holds; `floor` when none does.
template <typename Fits>
float largest_fitting(float from, float floor, Fits fits) {
  if (!(from > floor)) return floor;  // also NaN
  for (int step = 0;; ++step) {
    // Worked out from the step number each time, so rounding errors do not add up.
    const float s = from - 0.01f * static_cast<float>(step);
    if (s <= floor) return floor;
    if (fits(s)) return s;
  }
}

}  // namespace

// The log takes what the page has beyond 548 px, within limits: a page 800 wide gives 252, one
// below 768 the least and one above 848 the most.
float hand_log_width(float page_width) { return std::clamp(page_width - 548.0f, 220.0f, 300.0f); }

Rect act_text_box(const Rect& p, ActSide side, Vec2 size) {
  // A 12 px line: its top 19 over the panel puts its foot 7 over it.
  const float top = side == ActSide::Below ? p.y1 + 9 : p.y0 - 19;
  return {p.cx() - size.x / 2, top, p.cx() + size.x / 2, top + size.y};
}

bool inside_rail(const FeltGeometry& lines, const Rect& box) {
  // Inside the rail's stroke, and the rail's rounded corners.
  const Rect r = lines.rail.shrink(1.0f);
  // Capped at half of each side, so that the bounds of the clamps below cannot cross.
  const float round = std::max(0.0f, std::min({lines.rail_rounding - 1.0f, r.w() / 2, r.h() / 2}));
  auto inside = [&](float x, float y) {
    if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) return false;
    // Measures from the nearest point of the rectangle left after taking the radius off each side.
    // Beside a straight edge one of the two distances is 0, so the circle test only cuts anything
    // off in the corners.
    const float dx = x - std::clamp(x, r.x0 + round, r.x1 - round);
    const float dy = y - std::clamp(y, r.y0 + round, r.y1 - round);
    return dx * dx + dy * dy <= round * round;
  };
  // Four corners are enough: a rounded rectangle is convex, so a box with its corners inside lies
  // inside as a whole.
  return inside(box.x0, box.y0) && inside(box.x1, box.y0) && inside(box.x0, box.y1) && inside(box.x1, box.y1);
}

// Prefers the side below, takes the one above only if that is clear and the lower is not, and
// falls back to below when both are blocked. The sides depend on the panels' sizes, so they must
// be worked out again for each scale.
ActSide act_side(const Rect& felt, const std::vector<Rect>& panels, size_t seat) {
  if (seat >= panels.size()) return ActSide::Below;
  const FeltGeometry lines = felt_lines(felt);
  auto clear = [&](ActSide side) {
    const Rect box = act_text_box(panels[seat], side);
    if (!inside_rail(lines, box)) return false;
    for (size_t other = 0; other < panels.size(); ++other) {
      if (other != seat && overlaps(box, panels[other])) return false;
    }
    return true;
  };
  if (clear(ActSide::Below)) return ActSide::Below;
  if (clear(ActSide::Above)) return ActSide::Above;
  return ActSide::Below;
}

std::vector<Rect> seat_label_zones(const Rect& p, bool is_user, ActSide act) {
  const float cx = p.cx();
  // "轮到你行动" over the player's bet chip, a to-act line over an act text;
  // "思考中…" just above the others.
  const Rect above = is_user ? Rect{cx - 32, p.y0 - 40, cx + 32, p.y0}
                     : act == ActSide::Above ? Rect{cx - 28, p.y0 - 40, cx + 28, p.y0}
                                             : Rect{cx - 28, p.y0 - 22, cx + 28, p.y0};
  return {above, act_text_box(p, act)};
}

namespace {

std::vector<ActSide> act_sides_of(const Rect& felt, const std::vector<Rect>& panels) {
  std::vector<ActSide> sides;
  for (size_t i = 0; i < panels.size(); ++i) sides.push_back(act_side(felt, panels, i));
  return sides;
}

}  // namespace

// Looks at panels and labels only; the board is left to fit_felt. The scale never exceeds 1, and
// kMinSeatScale is returned even if things still collide there.
float fitted_seat_scale(const Rect& felt, const std::vector<SeatSpot>& spots, float scale) {
  return largest_fitting(std::min(scale, 1.0f), kMinSeatScale, [&](float s) {
    std::vector<Rect> panels;
    for (const SeatSpot& spot : spots) panels.push_back(seat_panel_at(felt, spot.centre, spot.is_user, s));
    const std::vector<ActSide> sides = act_sides_of(felt, panels);
    for (size_t a = 0; a < panels.size(); ++a) {
      const std::vector<Rect> zones = seat_label_zones(panels[a], spots[a].is_user, sides[a]);
      for (size_t b = 0; b < panels.size(); ++b) {
        if (a == b) continue;
        // Panel against panel is the same both ways and is tested once per pair. A label zone
        // against another panel is not, so that test runs for both orders.
        if (a < b && overlaps(panels[a], panels[b])) return false;
        for (const Rect& z : zones) {
          if (overlaps(z, panels[b])) return false;
        }
      }
    }
    return true;
  });
}

FeltFit fit_felt(const Rect& felt, const std::vector<SeatSpot>& spots, float scale, Vec2 pot_size, Vec2 caption_size) {
  auto at = [&](float s) {
    FeltFit fit;
    fit.seat_scale = s;
    std::vector<Rect> obstacles;
    for (const SeatSpot& spot : spots) fit.panels.push_back(seat_panel_at(felt, spot.centre, spot.is_user, s));
    fit.act_sides = act_sides_of(felt, fit.panels);
    for (size_t i = 0; i < spots.size(); ++i) {
      // A little air between the board and the panels.
      obstacles.push_back(fit.panels[i].grow(4));
      for (const Rect& z : seat_label_zones(fit.panels[i], spots[i].is_user, fit.act_sides[i])) obstacles.push_back(z);
    }
    fit.board_scale = fitted_board_scale(felt, obstacles, pot_size, caption_size);
    fit.board = board_boxes(felt, fit.board_scale, pot_size, caption_size);
    return fit;
  };
  // The panels as large as they fit; then smaller while the board would
  // otherwise have to shrink below a comfortable size.
  FeltFit best = at(fitted_seat_scale(felt, spots, scale));
  // Goes on shrinking the panels in steps of 0.01 until the board reaches a comfortable size or
  // the seats their minimum. A smaller seat scale is kept only if the board strictly gains, so
  // panels do not shrink for nothing.
  for (float s = best.seat_scale - 0.01f; best.board_scale < kComfortBoardScale && s > kMinSeatScale; s -= 0.01f) {
    FeltFit f = at(s);
    if (f.board_scale > best.board_scale) best = std::move(f);
  }
  return best;
}

std::array<Rect, 3> board_boxes(const Rect& felt, float scale, Vec2 pot_size, Vec2 caption_size) {
  // Always five slots, whatever has been dealt, so the fitted scale does not change from street to
  // street. It also guarantees that front() and back() exist.
  const BoardGeometry g = board_geometry(felt, 5, scale);
  return {
      Rect::centred(g.pot_at, pot_size.x, pot_size.y),
      Rect{g.slots.front().x0, g.slots.front().y0, g.slots.back().x1, g.slots.back().y1},
      Rect::centred(g.caption_at, caption_size.x, caption_size.y),
  };
}

// The pot text, card row and caption are tested against each obstacle at the same scale. If no
// scale fits, kMinBoardScale is returned and overlaps may remain.
float fitted_board_scale(const Rect& felt, const std::vector<Rect>& obstacles, Vec2 pot_size, Vec2 caption_size) {
  return largest_fitting(1.0f, kMinBoardScale, [&](float k) {
    const std::array<Rect, 3> boxes = board_boxes(felt, k, pot_size, caption_size);
    for (const Rect& o : obstacles) {
      for (const Rect& b : boxes) {
        if (overlaps(o, b)) return false;
      }
    }
    return true;
  });
}

SeatView seat_view_of(const game::SeatState& s) {
  SeatView v;
  v.name_text = s.pos.empty() ? s.name : util::fill("{} · {}", s.pos, s.name);
  v.act_text = s.act;
  v.stack = s.stack;
  v.bet = s.bet;
  // Known cards are copied for hidden seats as well; whether a face is drawn is decided later from
  // shown and is_user, so those flags must travel with them.
  v.card1 = s.hole[0];
  v.card2 = s.hole[1];
  v.is_user = s.is_user;
  v.folded = s.folded;
  v.all_in = s.all_in;
  v.shown = s.shown;
  v.winner = s.winner;
  v.backs_only = false;
  return v;
}

std::string_view street_caption(unsigned street) { return game::street_index_label(std::min(street, 3u)); }

uint64_t table_pot(const game::TableModel& t) {
  // Bets lying before the seats are added on top: a total of 60 with bets of 20 and 40 shows 120.
  // A sum too large stays at the maximum instead of wrapping to a small pot.
  uint64_t pot = t.pot_total;
  for (const auto& s : t.seats) pot = saturating_add(pot, s.bet);
  return pot;
}

std::string table_title(const game::TableModel& t, bool halted) {
  if (t.hand_no == 0) return halted ? "未能开局" : "准备中";
  return util::fill("第 {}/{} 手 · {}", t.hand_no, t.hand_limit, street_caption(t.street));
}

std::string_view short_match_id(std::string_view id) {
  constexpr size_t kMax = 13;
  if (id.size() <= kMax) return id;
  // Counts bytes, not characters. Five characters of three bytes make 15; byte 13 is inside the
  // fifth, so the cut moves back to 12 and four whole characters remain. The result is a view into
  // id, whose text must outlive it.
  size_t cut = kMax;
  // Byte `cut` starting a continuation means a character straddles the cut.
  while (cut > 0 && (static_cast<unsigned char>(id[cut]) & 0xC0) == 0x80) --cut;
  return id.substr(0, cut);
}

std::string match_id_text(std::string_view id) {
  if (id.empty()) return {};
  return util::fill("· 局号 {}", short_match_id(id));
}

std::string settlement_title(const game::HandResult& r, uint32_t hand_limit) {
  return util::fill("{} · 第 {}/{} 手", r.showdown ? "摊牌结算" : "底池归属", r.hand_no, hand_limit);
}

std::string hand_result_text(double result_bb) {
  const double v = result_bb == 0.0 ? 0.0 : result_bb;  // no "-0"
  return util::fill("本手结果:{}{}bb", v >= 0 ? "+" : "", v);
}

Rgba hand_result_colour(double result_bb) { return result_bb >= 0 ? palette::kGreen : palette::kRed; }

KeyDecisionLine key_decision_line(const std::optional<game::DecisionRec>& worst, char32_t verdict) {
  // The review's grade of the hand: one decision without a grade outranks the
  // costliest graded one.
  const review::GradeText grade = review::hand_grade(worst, verdict);
  if (!worst) {
    // Only the review's "no key decision" text is replaced by a friendlier line; any other grade
    // text is shown as it is, in the review's colour.
    if (grade.text == review::kNoKeyDecision) return {"本手决策稳定", grade.colour};
    return {std::string(grade.text), grade.colour};
  }
  return {util::fill("{} 关键决策:{} · {}", worst->street_name, worst->act_text, grade.text), grade.colour};
}

Rgba award_name_colour(const game::WinnerRow& row) {
  // Tested before the winner flag, so the player's own row is green whether or not it won.
  if (row.name == "你") return palette::kGreen;
  return row.winner ? palette::kAmber : palette::kMuted;
}

std::string_view status_text(std::string_view status) { return status.empty() ? "对局进行中…" : status; }

std::string_view empty_hand_log_text(bool halted) { return halted ? "本局未发牌" : "等待发牌…"; }

AutoContinueView auto_continue_view(uint64_t elapsed_ms, bool session_over) {
  AutoContinueView v;
  // The comparison guards the unsigned subtraction, which would wrap to a huge wait once the time
  // has passed.
  const uint64_t remaining = elapsed_ms <= kAutoContinueMs ? kAutoContinueMs - elapsed_ms : 0;
  // Rounds up, so 3001 ms left shows 4 seconds and 0 appears only at the moment fire becomes true.
  v.seconds_shown = (remaining + 999) / 1000;
  v.text = util::fill(session_over ? "{} 秒后进入会话小结" : "{} 秒后自动开始下一手", v.seconds_shown);
  v.fire = elapsed_ms >= kAutoContinueMs;
  return v;
}

}  // namespace app::practice
