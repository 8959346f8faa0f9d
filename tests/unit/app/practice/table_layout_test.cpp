#include "app/practice/table_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/charts/chart_focus.h"
#include "app/review/review_texts.h"

namespace app::practice {
namespace {

void expect_rect(const Rect& r, float x0, float y0, float x1, float y1) {
  EXPECT_NEAR(r.x0, x0, 1e-3f);
  EXPECT_NEAR(r.y0, y0, 1e-3f);
  EXPECT_NEAR(r.x1, x1, 1e-3f);
  EXPECT_NEAR(r.y1, y1, 1e-3f);
}

TEST(CardColours, PremultipliedConversion) {
  const struct {
    Rgba premultiplied, straight;
  } cases[] = {
      {{182, 182, 182, 120}, {255, 255, 255, 120}},  // white at alpha 120
      {{0, 0, 0, 150}, {0, 0, 0, 150}},
      {{14, 19, 26, 140}, {22, 28, 37, 140}},        // the panel colour at 55 %
      {{223, 196, 120, 215}, {240, 212, 130, 215}},
      {{5, 5, 5, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Rgba got = from_premultiplied(c.premultiplied.r, c.premultiplied.g, c.premultiplied.b, c.premultiplied.a);
    EXPECT_NEAR(got.r, c.straight.r, 1);
    EXPECT_NEAR(got.g, c.straight.g, 1);
    EXPECT_NEAR(got.b, c.straight.b, 1);
    EXPECT_EQ(got.a, c.straight.a);
  }
}

TEST(CardFace, GlyphPlacesByStyle) {
  const Rect r = Rect::from_size(100, 200, 52, 74);
  const CardFaceGeometry in = card_face_geometry(r, FaceStyle::InRect);  // u = 1
  EXPECT_NEAR(in.rounding, 0.16f * 52, 1e-4f);
  EXPECT_NEAR(in.rank.at.x, 105, 1e-4f);
  EXPECT_NEAR(in.rank.at.y, 203, 1e-4f);
  EXPECT_NEAR(in.rank.size, 22.2f, 1e-4f);
  EXPECT_NEAR(in.small_suit.at.y, 223, 1e-4f);
  EXPECT_NEAR(in.small_suit.size, 14.8f, 1e-4f);
  EXPECT_NEAR(in.big_suit.at.x, 126 + 3, 1e-4f);
  EXPECT_NEAR(in.big_suit.at.y, 237 + 7, 1e-4f);
  EXPECT_NEAR(in.big_suit.size, 0.46f * 74, 1e-4f);

  const Rect s = Rect::from_size(0, 0, 32, 64);  // u = 1 for a laid-out card
  const CardFaceGeometry lay = card_face_geometry(s, FaceStyle::Layout);
  EXPECT_NEAR(lay.small_suit.at.x, 6, 1e-4f);
  EXPECT_NEAR(lay.small_suit.at.y, 21, 1e-4f);
  EXPECT_NEAR(lay.big_suit.at.y, 32 + 6, 1e-4f);

  EXPECT_EQ(empty_slot_colours(FaceStyle::Layout).fill, white_alpha(6));
  EXPECT_EQ(empty_slot_colours(FaceStyle::InRect).outline, white_alpha(30));
}

TEST(CardBack, StripesStayInsideAndFollowTheWindowGrid) {
  for (const Rect r : {Rect::from_size(13.5f, 7.25f, 52, 74), Rect::from_size(300, 400, 27, 38)}) {
    const CardBackGeometry g = card_back_geometry(r);
    const float u = r.w() / 250;
    const float s = std::max(18 * u, 4.0f);
    expect_rect(g.inner, r.x0 + 14 * u, r.y0 + 14 * u, r.x1 - 14 * u, r.y1 - 14 * u);
    ASSERT_FALSE(g.stripes.empty());
    for (const Segment& seg : g.stripes) {
      for (const Vec2 p : {seg.a, seg.b}) {
        EXPECT_GE(p.x, g.inner.x0 - 1e-3f);
        EXPECT_LE(p.x, g.inner.x1 + 1e-3f);
        EXPECT_GE(p.y, g.inner.y0 - 1e-3f);
        EXPECT_LE(p.y, g.inner.y1 + 1e-3f);
      }
      EXPECT_LT(seg.a.x, seg.b.x);
      // Either y - x or y + x is the line offset, a multiple of s.
      const bool rising = std::fabs((seg.b.y - seg.a.y) - (seg.b.x - seg.a.x)) < 1e-3f;
      const float t = rising ? seg.a.y - seg.a.x : seg.a.y + seg.a.x;
      const float k = t / s;
      EXPECT_NEAR(k, std::round(k), 1e-3f);
    }
  }
}

TEST(CardBack, OrnamentsFrom52PxHigh) {
  const CardBackGeometry small = card_back_geometry(Rect::from_size(0, 0, 36, 51));
  EXPECT_FALSE(small.ornaments);
  EXPECT_NEAR(small.spade_size, 0.34f * 51, 1e-4f);

  const Rect r = Rect::from_size(0, 0, 250, 350);  // u = 1
  const CardBackGeometry big = card_back_geometry(r);
  EXPECT_TRUE(big.ornaments);
  EXPECT_NEAR(big.spade_size, 0.26f * 350, 1e-3f);
  expect_rect(big.outer_frame, 22, 22, 228, 328);
  EXPECT_NEAR(big.rings[0].radius, 56, 1e-4f);
  EXPECT_NEAR(big.rings[1].radius, 61, 1e-4f);
  EXPECT_NEAR(big.diamonds[0].points[0].y, 175 - 70 - 9, 1e-4f);  // top point of the upper diamond
  EXPECT_NEAR(big.diamonds[1].points[1].x, 125 + 6, 1e-4f);       // right point of the lower one
  // The upward arm of the star: base, side, tip, side.
  const auto& up = big.star_arms[0];
  EXPECT_NEAR(up[0].x, 106, 1e-4f);
  EXPECT_NEAR(up[0].y, 135, 1e-4f);
  EXPECT_NEAR(up[1].x, 106 + 4.2f, 1e-4f);
  EXPECT_NEAR(up[1].y, 135 - 4.2f, 1e-4f);
  EXPECT_NEAR(up[2].y, 135 - 11, 1e-4f);
  EXPECT_NEAR(up[3].x, 106 - 4.2f, 1e-4f);
  EXPECT_NEAR(big.dots[3].x, 125 + 87, 1e-4f);
  EXPECT_NEAR(big.dots[3].y, 175 + 137, 1e-4f);
}

TEST(Felt, TooSmallGivesNothingElseShrunkBy24) {
  EXPECT_FALSE(felt_geometry(Rect::from_size(0, 0, 247, 400)));
  EXPECT_FALSE(felt_geometry(Rect::from_size(0, 0, 400, 207)));

  const auto small = felt_geometry(Rect::from_size(10, 20, 248, 208));
  ASSERT_TRUE(small);
  EXPECT_FLOAT_EQ(small->felt.w(), 200);
  EXPECT_FLOAT_EQ(small->felt.h(), 160);
  EXPECT_NEAR(small->rounding, 160 / 2.2f, 1e-3f);

  const auto big = felt_geometry(Rect{0, 0, 648, 448});
  ASSERT_TRUE(big);
  expect_rect(big->felt, 24, 24, 624, 424);
  EXPECT_FLOAT_EQ(big->rounding, 90);
  expect_rect(big->rail, 38, 38, 610, 410);
  EXPECT_FLOAT_EQ(big->rail_rounding, 80);
}

TEST(Board, FiveSlotsAtMostAroundTheCentre) {
  const Rect felt{100, 100, 700, 500};  // centre (400, 300)
  const BoardGeometry seven = board_geometry(felt, 7);
  ASSERT_EQ(seven.slots.size(), 5u);
  expect_rect(seven.slots[0], 250, 257, 302, 331);
  expect_rect(seven.slots[4], 498, 257, 550, 331);
  EXPECT_EQ(seven.pot_at, (Vec2{400, 234}));
  EXPECT_EQ(seven.caption_at, (Vec2{400, 353}));
  EXPECT_EQ(board_geometry(felt, 3).slots.size(), 3u);
  EXPECT_EQ(pot_text(120), "底池 120");
}

TEST(ClampRect, MovedNotResized) {
  const Rect bounds{0, 0, 600, 400};
  // Centre on the bottom edge: moved up so its bottom edge is on it.
  expect_rect(clamp_rect_inside(Rect::centred({300, 400}, 196, 124), bounds), 202, 276, 398, 400);
  expect_rect(clamp_rect_inside(Rect::from_size(-20, -5, 100, 50), bounds), 0, 0, 100, 50);
  expect_rect(clamp_rect_inside(Rect::from_size(550, 10, 100, 50), bounds), 500, 10, 600, 60);
  // Larger than the bounds: aligned to the min corner.
  expect_rect(clamp_rect_inside(Rect::from_size(50, 50, 700, 500), bounds), 0, 0, 700, 500);
}

TEST(BetPresets, TableOfCases) {
  using V = std::vector<BetPreset>;
  const struct {
    uint64_t facing, to_call, pot, min_to, max_to;
    V expected;
  } cases[] = {
      {0, 0, 30, 20, 2000, V{{"最小", 20}, {"满池", 30}, {"全下", 2000}}},
      {40, 20, 70, 60, 1980, V{{"最小", 60}, {"½池", 90}, {"⅔池", 100}, {"满池", 130}, {"全下", 1980}}},
      // max below min: everything at min
      {0, 0, 300, 100, 50, V{{"最小", 100}}},
      // the pot-size bet already all in: "全下" dropped
      {0, 0, 300, 20, 300, V{{"最小", 20}, {"½池", 150}, {"⅔池", 200}, {"满池", 300}}},
      // amounts above the stack are held at max_to
      {0, 0, 1000, 20, 400, V{{"最小", 20}, {"½池", 400}}},
      // 0.66 x 15 = 9.9 rounds to 10, half of 15 = 7.5 rounds to 10: merged
      {0, 0, 15, 0, 2000, V{{"最小", 0}, {"½池", 10}, {"满池", 20}, {"全下", 2000}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bet_size_presets(c.facing, c.to_call, c.pot, c.min_to, c.max_to), c.expected)
        << c.facing << " " << c.to_call << " " << c.pot << " " << c.min_to << " " << c.max_to;
  }
}

TEST(SeatPanel, PlacementOnTheEllipse) {
  const Rect felt{100, 100, 700, 500};
  // 2 seats: the player at the bottom centre, held inside the felt grown by 4.
  expect_rect(seat_panel_rect(felt, 0, 2, true, 1.0f), 302, 380, 498, 504);
  expect_rect(seat_panel_rect(felt, 1, 2, false, 1.0f), 316, 96, 484, 188);
  // 6 seats: seat 3 at the top centre.
  const Rect top = seat_panel_rect(felt, 3, 6, false, 1.0f);
  EXPECT_NEAR(top.cx(), 400, 1e-3f);
  EXPECT_NEAR(top.y0, 96, 1e-3f);
  // Seat 1 sits to the left of the player (clockwise on screen).
  EXPECT_LT(seat_panel_rect(felt, 1, 6, false, 1.0f).cx(), 400);

  EXPECT_EQ(table_positions(1), 2u);
  EXPECT_EQ(table_positions(2), 2u);
  EXPECT_EQ(table_positions(3), 3u);
  EXPECT_FLOAT_EQ(table_seat_scale(6, 300), 1.0f);
  EXPECT_NEAR(table_seat_scale(9, 600), 600.0f / 738.0f, 1e-5f);
  EXPECT_FLOAT_EQ(table_seat_scale(9, 300), 0.7f);
  EXPECT_FLOAT_EQ(table_seat_scale(7, 2000), 1.0f);
  const Rect scaled = seat_panel_rect(Rect{0, 0, 600, 400}, 4, 9, false, 0.8f);
  EXPECT_NEAR(scaled.w(), 168 * 0.8f, 1e-3f);
  EXPECT_NEAR(scaled.h(), 92 * 0.8f, 1e-3f);
}

TEST(SeatPanel, ChipTextAndPlacement) {
  EXPECT_EQ(bet_chip_text("过牌", 20), "20 ●");
  EXPECT_EQ(bet_chip_text("加注至 120", 120), "加注至 120 ●");
  EXPECT_EQ(bet_chip_text("跟注 40", 40), "跟注 40 ●");
  EXPECT_EQ(bet_chip_text("", 10), "10 ●");

  SeatView v;
  v.act_text = "过牌";
  v.bet = 20;
  const Rect p = Rect::from_size(100, 100, 168, 92);  // centre (184, 146)
  const SeatPanelGeometry g = seat_panel_geometry(v, p, {184, 400}, 1.0f, false, false, 0);
  ASSERT_TRUE(g.chip_text);
  EXPECT_EQ(*g.chip_text, "20 ●");
  EXPECT_NEAR(g.chip_centre.x, 184, 1e-4f);
  EXPECT_NEAR(g.chip_centre.y, 146 + 46 + 12, 1e-4f);
  EXPECT_FALSE(g.act_at);
  expect_rect(bet_chip_pill({50, 60}, 40), 22, 50, 78, 70);

  // No bet: the act text under the panel, grey when folded.
  v.bet = 0;
  v.act_text = "弃牌";
  v.folded = true;
  const SeatPanelGeometry folded = seat_panel_geometry(v, p, {184, 400}, 1.0f, false, false, 0);
  EXPECT_FALSE(folded.chip_text);
  ASSERT_TRUE(folded.act_at);
  EXPECT_EQ(*folded.act_at, (Vec2{184, 201}));
  EXPECT_EQ(folded.act_colour, palette::kDim);
  EXPECT_EQ(folded.fill, (Rgba{22, 28, 37, 140}));

  // At the table centre the direction is zero and the chip sits on the centre.
  v.bet = 10;
  const SeatPanelGeometry same = seat_panel_geometry(v, p, {184, 146}, 1.0f, false, false, 0);
  EXPECT_EQ(same.to_centre, (Vec2{0, 0}));
  EXPECT_EQ(same.chip_centre, (Vec2{184, 146}));
}

TEST(SeatPanel, CardsByWhatTheClientHolds) {
  const Rect p = Rect::from_size(0, 0, 168, 92);
  const struct {
    bool backs_only, is_user, folded, shown, has_cards;
    SeatCardLook look;
    bool dim;
  } cases[] = {
      {true, false, true, false, true, SeatCardLook::Back, true},     // a folded drill opponent: dimmed backs
      {false, true, true, false, true, SeatCardLook::Face, true},     // the player's folded seat: faces under a veil
      {false, false, false, false, false, SeatCardLook::Empty, false},  // opponent cards not held
      {false, false, false, false, true, SeatCardLook::Back, false},  // held, not shown yet
      {false, false, false, true, true, SeatCardLook::Face, false},   // shown at showdown
      {false, false, true, true, true, SeatCardLook::Face, false},    // shown after folding: no veil
  };
  for (const auto& c : cases) {
    SeatView v;
    v.backs_only = c.backs_only;
    v.is_user = c.is_user;
    v.folded = c.folded;
    v.shown = c.shown;
    if (c.has_cards) {
      v.card1 = 48;
      v.card2 = 44;
    }
    const SeatPanelGeometry g = seat_panel_geometry(v, p, {0, 0}, 1.0f, false, false, 0);
    for (const SeatCard& card : g.cards) {
      EXPECT_EQ(card.look, c.look);
      EXPECT_EQ(card.dim, c.dim);
    }
  }
}

TEST(SeatPanel, CardSizesAndTags) {
  SeatView me;
  me.is_user = true;
  me.bet = 40;
  me.act_text = "跟注 40";
  const Rect p{302, 380, 498, 504};
  // The player's cards keep at least 0.82 scale and end 10 px inside the right edge.
  const SeatPanelGeometry g = seat_panel_geometry(me, p, {400, 300}, 0.7f, true, true, 370);
  const float k = 0.82f;
  EXPECT_NEAR(g.cards[0].rect.w(), 58 * k, 1e-4f);
  EXPECT_NEAR(g.cards[0].rect.x0, 498 - 2 * 58 * k - 16, 1e-3f);
  EXPECT_NEAR(g.cards[1].rect.x1, 498 - 10, 1e-3f);
  EXPECT_NEAR(g.cards[1].rect.y1, 504 - 8, 1e-3f);
  EXPECT_EQ(g.outline, palette::kGreen);
  EXPECT_FLOAT_EQ(g.outline_width, 2.2f);
  EXPECT_EQ(g.fill, palette::kRaised);
  EXPECT_EQ(g.name_colour, palette::kGreen);
  EXPECT_EQ(g.dealer_centre, (Vec2{496, 382}));
  ASSERT_TRUE(g.to_act_text);
  EXPECT_EQ(*g.to_act_text, "轮到你行动");
  // Raised 27 px over the panel for the chip, but not above the top limit.
  EXPECT_FLOAT_EQ(g.to_act_at.y, 370);
  EXPECT_FLOAT_EQ(seat_panel_geometry(me, p, {400, 300}, 1, true, false, 0).to_act_at.y, 380 - 27);
  me.bet = 0;
  EXPECT_FLOAT_EQ(seat_panel_geometry(me, p, {400, 300}, 1, true, false, 0).to_act_at.y, 380 - 9);

  SeatView other;
  other.winner = true;
  const Rect q = Rect::from_size(0, 0, 168, 92);
  const SeatPanelGeometry o = seat_panel_geometry(other, q, {0, 0}, 0.8f, true, false, -100);
  EXPECT_NEAR(o.cards[0].rect.w(), 27 * 0.8f, 1e-4f);
  EXPECT_NEAR(o.cards[0].rect.x0, 84 - 27 * 0.8f - 3, 1e-4f);
  EXPECT_NEAR(o.cards[1].rect.x0 - o.cards[0].rect.x1, 6, 1e-4f);
  EXPECT_EQ(o.outline, palette::kAmber);  // the winner's outline beats the turn's
  EXPECT_EQ(*o.to_act_text, "思考中…");
}

// The felts of the default window (1240 x 680) and of the smallest one
// (980 x 600), with the hand log at its width for each.
const Rect kDefaultFelt = Rect::from_size(0, 0, 672, 488);
const Rect kNarrowFelt = Rect::from_size(0, 0, 492, 408);

std::vector<SeatSpot> spots_of(const Rect& felt, uint32_t n) {
  std::vector<SeatSpot> spots;
  for (uint32_t i = 0; i < n; ++i) spots.push_back({seat_centre(felt, i, n), i == 0});
  return spots;
}

bool apart(const Rect& a, const Rect& b) { return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0; }

TEST(SeatPanel, TheAllInTagStaysClearOfCardsAndDealerButton) {
  // The tag is "ALL-IN" at 11 px, right-aligned at its anchor: at most 50
  // wide, and its glyphs reach at most 14 below the anchor.
  auto tag_box = [](Vec2 at) { return Rect{at.x - 50, at.y, at.x, at.y + 14}; };
  auto clear_of_circle = [](const Rect& r, Vec2 c, float radius) {
    const float dx = c.x - std::clamp(c.x, r.x0, r.x1), dy = c.y - std::clamp(c.y, r.y0, r.y1);
    return dx * dx + dy * dy > radius * radius;
  };
  for (bool is_user : {true, false}) {
    for (float k : {0.7f, 0.81f, 1.0f}) {
      const Rect p = Rect::from_size(100, 100, (is_user ? 196 : 168) * k, (is_user ? 124 : 92) * k);
      SeatView v;
      v.is_user = is_user;
      v.all_in = true;
      v.card1 = 48;
      v.card2 = 44;
      const SeatPanelGeometry g = seat_panel_geometry(v, p, {300, 0}, k, false, true, 0);
      SCOPED_TRACE(testing::Message() << (is_user ? "player" : "other") << " at " << k);
      ASSERT_TRUE(g.all_in);
      const Rect tag = tag_box(g.all_in_at);
      EXPECT_GE(tag.x0, p.x0 + 12);  // inside the panel, clear of the name's start
      EXPECT_LE(tag.y1, p.y1);
      for (const SeatCard& c : g.cards) EXPECT_TRUE(apart(tag, c.rect));
      EXPECT_TRUE(clear_of_circle(tag, g.dealer_centre, 10.5f));
    }
  }
}

TEST(TableFit, HandLogNarrowsOnANarrowPage) {
  EXPECT_FLOAT_EQ(hand_log_width(1028), 300);  // the default window
  EXPECT_FLOAT_EQ(hand_log_width(768), 220);   // the smallest one
  EXPECT_FLOAT_EQ(hand_log_width(800), 252);
  EXPECT_FLOAT_EQ(hand_log_width(100), 220);
}

TEST(TableFit, DefaultFeltKeepsTheDrawnSizes) {
  for (uint32_t n : {2u, 6u, 8u, 9u}) {
    const float part = table_seat_scale(n, kDefaultFelt.w());
    const FeltFit fit = fit_felt(kDefaultFelt, spots_of(kDefaultFelt, n), part, {80, 20}, {26, 14});
    EXPECT_FLOAT_EQ(fit.seat_scale, part) << n;
    EXPECT_FLOAT_EQ(fit.board_scale, 1.0f) << n;
    ASSERT_EQ(fit.panels.size(), n);
    EXPECT_EQ(fit.panels[0], seat_panel_rect(kDefaultFelt, 0, n, true, part)) << n;
  }
}

TEST(TableFit, NarrowFeltShrinksUntilNothingOverlaps) {
  for (uint32_t n : {2u, 6u, 8u, 9u}) {
    const float part = table_seat_scale(n, kNarrowFelt.w());
    const FeltFit fit = fit_felt(kNarrowFelt, spots_of(kNarrowFelt, n), part, {80, 20}, {26, 14});
    EXPECT_LE(fit.seat_scale, part) << n;
    EXPECT_GE(fit.seat_scale, kMinSeatScale) << n;
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = a + 1; b < n; ++b) EXPECT_TRUE(apart(fit.panels[a], fit.panels[b])) << n << ": " << a << "/" << b;
    }
    // The card row clears every panel.
    const BoardGeometry g = board_geometry(kNarrowFelt, 5, fit.board_scale);
    const Rect row{g.slots.front().x0, g.slots.front().y0, g.slots.back().x1, g.slots.back().y1};
    for (const Rect& p : fit.panels) EXPECT_TRUE(apart(row, p)) << n;
  }
  // Six seats lose little; nine need the board smaller.
  const FeltFit six = fit_felt(kNarrowFelt, spots_of(kNarrowFelt, 6), 1.0f, {80, 20}, {26, 14});
  EXPECT_LT(six.seat_scale, 1.0f);
  EXPECT_GT(six.seat_scale, 0.85f);
  const FeltFit nine = fit_felt(kNarrowFelt, spots_of(kNarrowFelt, 9), 0.7f, {80, 20}, {26, 14});
  EXPECT_FLOAT_EQ(nine.seat_scale, 0.7f);
  EXPECT_LT(nine.board_scale, 1.0f);
  EXPECT_GE(nine.board_scale, kMinBoardScale);
}

TEST(TableFit, ShortFeltShrinksThePanelsToKeepTheBoardReadable) {
  // The drill table in the smallest window: wide but short.
  const Rect felt = Rect::from_size(0, 0, 664, 340);
  const FeltFit fit = fit_felt(felt, spots_of(felt, 6), 1.0f, {80, 20}, {26, 14});
  EXPECT_LT(fit.seat_scale, 1.0f);
  EXPECT_GE(fit.board_scale, kComfortBoardScale);
  // The caption stays clear of the player's to-act line.
  const BoardGeometry g = board_geometry(felt, 5, fit.board_scale);
  const Rect caption = Rect::centred(g.caption_at, 26, 14);
  for (const Rect& z : seat_label_zones(fit.panels[0], true)) EXPECT_TRUE(apart(caption, z));
}

TEST(TableFit, BoardShrinksAboutTheCentre) {
  const Rect felt = Rect::from_size(0, 0, 400, 300);
  const BoardGeometry full = board_geometry(felt, 5);
  const BoardGeometry half = board_geometry(felt, 5, 0.5f);
  EXPECT_EQ(full.slots[0], Rect::from_size(50, 107, 52, 74));
  EXPECT_EQ(half.slots[0], Rect::from_size(125, 128.5f, 26, 37));
  EXPECT_EQ(half.slots[4].x1, 275);
  EXPECT_EQ(half.pot_at, (Vec2{200, 117}));
  EXPECT_EQ(half.caption_at, (Vec2{200, 176.5f}));
}

TEST(TableFit, SmallPanelsKeepTheirCardsOffTheTexts) {
  // An opponent at 0.7: the cards start under the stack line and stay inside.
  SeatView other;
  other.card1 = 48;
  other.card2 = 44;
  const Rect q = Rect::from_size(0, 0, 168 * 0.7f, 92 * 0.7f);
  const SeatPanelGeometry o = seat_panel_geometry(other, q, {300, 300}, 0.7f, false, false, 0);
  for (const SeatCard& c : o.cards) {
    EXPECT_GE(c.rect.y0, q.y0 + 41);
    EXPECT_LE(c.rect.y1, q.y1);
    EXPECT_GT(c.rect.h(), 10);
    EXPECT_NEAR(c.rect.w() / c.rect.h(), 27.0f / 38.0f, 1e-4f);
  }
  EXPECT_NEAR(o.cards[0].rect.x1 + 3, q.cx(), 1e-4f);  // still centred
  // The player's panel at 0.7: the cards under the name, right-aligned.
  SeatView me;
  me.is_user = true;
  me.card1 = 48;
  me.card2 = 44;
  const Rect p = Rect::from_size(0, 0, 196 * 0.7f, 124 * 0.7f);
  const SeatPanelGeometry g = seat_panel_geometry(me, p, {300, 0}, 0.7f, false, false, 0);
  EXPECT_NEAR(g.cards[0].rect.y0, p.y0 + 27, 1e-4f);
  EXPECT_NEAR(g.cards[1].rect.y1, p.y1 - 8, 1e-4f);
  EXPECT_NEAR(g.cards[1].rect.x1, p.x1 - 10, 1e-4f);
  EXPECT_NEAR(g.cards[0].rect.w() / g.cards[0].rect.h(), 58.0f / 82.0f, 1e-4f);
}

TEST(TableFit, ChipsLeaveTheirOwnPanel) {
  const Rect p = Rect::from_size(100, 100, 168, 92);  // centre (184, 146)
  // Straight up from the player's panel the chip already clears it.
  const Vec2 up = chip_centre_of(p, {0, -1});
  EXPECT_EQ(chip_clear_of_panel(up, {0, -1}, p, 60), up);
  // Sideways a wide pill is moved on until its edge meets the panel's.
  const Vec2 left = chip_centre_of(p, {-1, 0});
  EXPECT_EQ(left, (Vec2{184 - 84 - 18, 146}));
  const Vec2 moved = chip_clear_of_panel(left, {-1, 0}, p, 80);
  EXPECT_FLOAT_EQ(moved.x, 100 - 40);
  EXPECT_FLOAT_EQ(moved.y, 146);
  // Diagonally it goes on along the same line, the shorter way out.
  const Vec2 d = direction_to({184, 146}, {84, 46});
  const Vec2 base = chip_centre_of(p, d);
  const Vec2 diag = chip_clear_of_panel(base, d, p, 80);
  EXPECT_TRUE(apart(bet_chip_pill(diag, 64), p));
  EXPECT_NE(diag, base);
  EXPECT_NEAR((diag.x - base.x) * d.y, (diag.y - base.y) * d.x, 1e-3f);
  EXPECT_EQ(direction_to({1, 1}, {1, 1}), (Vec2{0, 0}));
}

TEST(TableFit, ChipsMoveOffTheBoardTheShortestWay) {
  const Rect board[] = {Rect::from_size(200, 100, 300, 74), Rect::centred({350, 80}, 80, 20)};
  const Rect below = Rect::from_size(0, 300, 100, 60);  // a panel far from the board
  const struct {
    const char* name;
    Vec2 chip;
    Rect panel;
    Vec2 want;
  } cases[] = {
      {"clear already", {150, 200}, below, {150, 200}},
      {"in the card row's left end: out to the left", {210, 137}, below, {200 - 4 - 30, 137}},
      {"just under the row's top: up", {260, 108}, below, {260, 100 - 4 - 10}},
      {"just under the row's top, under the pot line: up past both", {350, 108}, below, {350, 70 - 4 - 10}},
      {"just over the row's foot: down", {400, 170}, below, {400, 174 + 4 + 10}},
      // Left would be shortest, but the panel is there: down instead.
      {"left blocked by the panel", {210, 160}, Rect::from_size(100, 120, 68, 40), {210, 174 + 4 + 10}},
  };
  for (const auto& c : cases) {
    const Vec2 at = bet_chip_centre(c.chip, {0, 0}, c.panel, 60, board);
    EXPECT_FLOAT_EQ(at.x, c.want.x) << c.name;
    EXPECT_FLOAT_EQ(at.y, c.want.y) << c.name;
  }
  // No move keeps it off both: it stays where it was.
  const Rect around = Rect::from_size(150, 60, 400, 160);
  EXPECT_EQ(bet_chip_centre({300, 150}, {0, 0}, around, 60, board), (Vec2{300, 150}));
  EXPECT_EQ(bet_chip_centre({300, 150}, {0, 0}, below, 60, {}), (Vec2{300, 150}));
}

TEST(TableFit, BetChipsClearTheBoardCardsAndThePotLine) {
  // The game table's felts at both window sizes (as above) and the drill
  // table's, 6 and 9 seats, a bet at every seat; pills from "20 ●" (36 wide)
  // to "加注至 18000 ●" (about 88), pot lines from "底池 1100" (74) to
  // "底池 18000" (every chip of nine seats, about 84).
  struct Felt {
    float w, h_lo, h_hi;
  };
  const Felt felts[] = {{672, 460, 540}, {492, 380, 460}, {972, 420, 470}, {712, 340, 390}};
  for (const Felt& f : felts) {
    for (float h = f.h_lo; h <= f.h_hi; h += 4) {
      const Rect felt = Rect::from_size(240, 75, f.w, h);
      for (uint32_t n : {6u, 9u}) {
        for (float pot_w : {74.0f, 90.0f}) {
          const FeltFit fit = fit_felt(felt, spots_of(felt, n), table_seat_scale(n, felt.w()), {pot_w, 20}, {26, 14});
          const BoardGeometry board = board_geometry(felt, 5, fit.board_scale);
          const Rect pot = Rect::centred(board.pot_at, pot_w, 20);
          for (size_t i = 0; i < n; ++i) {
            SeatView v;
            v.act_text = "跟注 490";
            v.bet = 490;
            v.is_user = i == 0;
            const SeatPanelGeometry g =
                seat_panel_geometry(v, fit.panels[i], felt.centre(), fit.seat_scale, false, false, felt.y0 + 14, fit.act_sides[i]);
            ASSERT_TRUE(g.chip_text);
            for (float pill_w : {36.0f, 67.0f, 88.0f}) {
              SCOPED_TRACE(testing::Message() << "felt " << f.w << "x" << h << ", " << n << " seats, seat " << i
                                              << ", pill " << pill_w << ", pot " << pot_w);
              const Vec2 at = bet_chip_centre(g.chip_centre, g.to_centre, fit.panels[i], pill_w, fit.board);
              const Rect pill = bet_chip_pill(at, pill_w - 16);
              for (const Rect& slot : board.slots) EXPECT_TRUE(apart(pill, slot)) << pill.x0 << "," << pill.y0;
              EXPECT_TRUE(apart(pill, pot)) << pill.x0 << "," << pill.y0;
              EXPECT_TRUE(apart(pill.shrink(0.01f), fit.panels[i]));  // touching at most
              EXPECT_TRUE(pill.x0 > felt.x0 && pill.x1 < felt.x1 && pill.y0 > felt.y0 && pill.y1 < felt.y1);
            }
          }
        }
      }
    }
  }
}

// Points along a rounded rectangle's outline, one about every pixel.
std::vector<Vec2> outline_points(const Rect& r, float round) {
  std::vector<Vec2> out;
  for (float x = r.x0 + round; x <= r.x1 - round; x += 1.0f) {
    out.push_back({x, r.y0});
    out.push_back({x, r.y1});
  }
  for (float y = r.y0 + round; y <= r.y1 - round; y += 1.0f) {
    out.push_back({r.x0, y});
    out.push_back({r.x1, y});
  }
  const Vec2 centres[] = {{r.x0 + round, r.y0 + round}, {r.x1 - round, r.y0 + round},
                          {r.x0 + round, r.y1 - round}, {r.x1 - round, r.y1 - round}};
  for (const Vec2& c : centres) {
    for (int step = 0; step < 720; ++step) {
      const float a = static_cast<float>(step) * 3.14159265f / 360.0f;
      const Vec2 p{c.x + round * std::cos(a), c.y + round * std::sin(a)};
      // Only the quarter that faces out of the rectangle's straight edges.
      if ((p.x - c.x) * (c.x - r.cx()) >= 0 && (p.y - c.y) * (c.y - r.cy()) >= 0) out.push_back(p);
    }
  }
  return out;
}

// No point of either line (the outline's 2 px stroke, the rail's 1 px) in the box.
bool clear_of_lines(const Rect& felt, const Rect& box) {
  const FeltGeometry g = felt_lines(felt);
  for (float d : {-1.0f, 0.0f, 1.0f}) {
    for (const Vec2& p : outline_points(felt.shrink(d), std::max(0.0f, g.rounding - d))) {
      if (p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1) return false;
    }
  }
  for (float d : {-0.5f, 0.5f}) {
    for (const Vec2& p : outline_points(g.rail.shrink(d), std::max(0.0f, g.rail_rounding - d))) {
      if (p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1) return false;
    }
  }
  // And inside the felt, not out in the page around it.
  return box.x0 > felt.x0 && box.x1 < felt.x1 && box.y0 > felt.y0 && box.y1 < felt.y1;
}

TEST(TableFit, ActTextsClearTheTablesLinesAndTheOtherPanels) {
  // The game table's felt at both window sizes, from the tallest bottom bar
  // (a hand's result: 397 high in the smallest window) to the shortest (the
  // status line: 448), with some room: 672 wide in the default window, 492
  // in the smallest. "跟注 2010" at 12 px is 56 x 16, the widest act,
  // "加注至 12345", 78 x 16.
  struct Felt {
    float w, h_lo, h_hi;
  };
  const Felt felts[] = {{672, 460, 540}, {492, 380, 460}};
  size_t above = 0;
  for (const Felt& f : felts) {
    for (float h = f.h_lo; h <= f.h_hi; h += 4) {
      const Rect felt = Rect::from_size(240, 75, f.w, h);
      for (uint32_t n : {6u, 9u}) {
        const FeltFit fit = fit_felt(felt, spots_of(felt, n), table_seat_scale(n, felt.w()), {80, 20}, {26, 14});
        ASSERT_EQ(fit.act_sides.size(), n);
        for (size_t i = 0; i < n; ++i) {
          SCOPED_TRACE(testing::Message() << "felt " << f.w << "x" << h << ", " << n << " seats, seat " << i);
          if (fit.act_sides[i] == ActSide::Above) ++above;
          for (float text_w : {56.0f, 78.0f}) {
            const Rect box = act_text_box(fit.panels[i], fit.act_sides[i], {text_w, 16});
            EXPECT_TRUE(clear_of_lines(felt, box)) << box.x0 << "," << box.y0 << " - " << box.x1 << "," << box.y1;
            EXPECT_TRUE(inside_rail(felt_lines(felt), box));
            for (size_t j = 0; j < n; ++j) {
              if (j == i) continue;
              EXPECT_TRUE(apart(box, fit.panels[j])) << "panel " << j;
            }
          }
          // The text drawn where the box is, and the to-act line over it.
          SeatView v;
          v.act_text = "跟注 2010";
          v.is_user = i == 0;
          const SeatPanelGeometry g =
              seat_panel_geometry(v, fit.panels[i], felt.centre(), fit.seat_scale, true, false, felt.y0 + 14, fit.act_sides[i]);
          ASSERT_TRUE(g.act_at);
          const Rect box = act_text_box(fit.panels[i], fit.act_sides[i], {56, 16});
          EXPECT_FLOAT_EQ(g.act_at->y, box.y0);
          EXPECT_FLOAT_EQ(g.act_at->x, box.cx());
          const Rect tag{g.to_act_at.x - 30, g.to_act_at.y - 14, g.to_act_at.x + 30, g.to_act_at.y};
          EXPECT_TRUE(apart(tag, box));
        }
      }
    }
  }
  // The bottom row's side seats and the player's go over their panels.
  EXPECT_GT(above, 0u);
}

TEST(TableFit, ActTextsStayUnderThePanelWhereThereIsRoom) {
  const Rect felt = Rect::from_size(0, 0, 672, 488);
  const Rect top = seat_panel_rect(felt, 5, 9, false, 0.91f);  // the top row: room under it
  const Rect bottom_side = seat_panel_rect(felt, 1, 9, false, 0.91f);
  const std::vector<Rect> panels = {top, bottom_side};
  EXPECT_EQ(act_side(felt, panels, 0), ActSide::Below);
  EXPECT_EQ(act_side(felt, panels, 1), ActSide::Above);
  EXPECT_FALSE(inside_rail(felt_lines(felt), act_text_box(bottom_side, ActSide::Below)));
  EXPECT_EQ(act_side(felt, panels, 7), ActSide::Below);  // no such seat
  // Over the panel the line's foot is 7 over it; under it, 9 under it.
  const Rect p = Rect::from_size(100, 100, 168, 92);
  expect_rect(act_text_box(p, ActSide::Above, {60, 12}), 154, 81, 214, 93);
  expect_rect(act_text_box(p, ActSide::Below, {60, 16}), 154, 201, 214, 217);
  // A panel under another: its act text does not go over that panel.
  const Rect lower = Rect::from_size(100, 215, 168, 92);
  const Rect upper = Rect::from_size(100, 100, 168, 92);
  const Rect wide = Rect::from_size(0, 0, 600, 500);
  EXPECT_EQ(act_side(wide, {upper, lower}, 0), ActSide::Above);
}

TEST(TablePage, SeatViewAndPot) {
  game::TableModel t;
  t.seats = game::make_default_seats(3);
  t.pot_total = 30;
  t.seats[1].bet = 10;
  t.seats[2].bet = 20;
  EXPECT_EQ(table_pot(t), 60u);

  game::SeatState s;
  s.name = "你";
  s.is_user = true;
  s.hole = {48, std::nullopt};
  EXPECT_EQ(seat_view_of(s).name_text, "你");
  s.pos = "BTN";
  const SeatView v = seat_view_of(s);
  EXPECT_EQ(v.name_text, "BTN · 你");
  EXPECT_EQ(v.card1, std::optional<proto::CardCode>(48));
  EXPECT_FALSE(v.card2);
  EXPECT_FALSE(v.backs_only);
}

TEST(TablePage, TitleAndMatchId) {
  game::TableModel t;
  EXPECT_EQ(table_title(t), "准备中");
  t.hand_no = 3;
  t.hand_limit = 20;
  t.street = 2;
  EXPECT_EQ(table_title(t), "第 3/20 手 · 转牌");
  t.street = 9;
  EXPECT_EQ(table_title(t), "第 3/20 手 · 河牌");
  EXPECT_EQ(street_caption(0), "翻前");

  EXPECT_EQ(short_match_id("0123456789abcdef0123456789abcdef0123"), "0123456789abc");
  EXPECT_EQ(short_match_id("short"), "short");
  EXPECT_EQ(short_match_id("0123456789abc"), "0123456789abc");
  // "中" takes bytes 12..14: cut before it rather than through it.
  EXPECT_EQ(short_match_id("0123456789ab中cd"), "0123456789ab");
  EXPECT_EQ(short_match_id("0123456789a中cd"), "0123456789a");
  EXPECT_EQ(short_match_id("0123456789中cd"), "0123456789中");
  EXPECT_EQ(match_id_text(""), "");
  EXPECT_EQ(match_id_text("m-1"), "· 局号 m-1");
}

TEST(TablePage, HandResultTexts) {
  const struct {
    double bb;
    const char* text;
    Rgba colour;
  } results[] = {{0.0, "本手结果:+0bb", palette::kGreen},
                 {-0.0, "本手结果:+0bb", palette::kGreen},
                 {1.5, "本手结果:+1.5bb", palette::kGreen},
                 {-2.5, "本手结果:-2.5bb", palette::kRed},
                 {-2.0, "本手结果:-2bb", palette::kRed}};
  for (const auto& r : results) {
    EXPECT_EQ(hand_result_text(r.bb), r.text);
    EXPECT_EQ(hand_result_colour(r.bb), r.colour);
  }

  game::HandResult hr;
  hr.hand_no = 4;
  EXPECT_EQ(settlement_title(hr, 20), "底池归属 · 第 4/20 手");
  hr.showdown = true;
  EXPECT_EQ(settlement_title(hr, 3), "摊牌结算 · 第 4/3 手");

  // The line grades the hand as the review does: a decision whose grade
  // never came outranks the costliest graded one, while one the service
  // declined to grade ('n') leaves the hand its key decision's grade.
  game::DecisionRec d;
  d.street_name = "翻牌";
  d.act_text = "跟注 40";
  const struct {
    std::optional<char32_t> worst;  // none: the hand has no key decision
    bool graded;                    // the key decision has a verdict
    char32_t hand;
    const char* text;
    Rgba colour;
  } grades[] = {{std::nullopt, false, U'g', "本手决策稳定", palette::kGreen},
                // Every decision declined by the service.
                {std::nullopt, false, U'n', "— · 基准未覆盖", palette::kMuted},
                {U'g', true, U'g', "翻牌 关键决策:跟注 40 · A · 符合基线", palette::kGreen},
                {U'y', true, U'y', "翻牌 关键决策:跟注 40 · B · 可优化", palette::kAmber},
                {U'n', true, U'n', "翻牌 关键决策:跟注 40 · — · 基准未覆盖", palette::kMuted},
                {U'r', true, U'r', "翻牌 关键决策:跟注 40 · C · 显著偏离", palette::kRed},
                // Its grade never came: not graded, never read as a grade.
                {U'g', false, U'n', "翻牌 关键决策:跟注 40 · — · 未收到评分", palette::kMuted},
                // Another decision of the hand has no grade: the hand is not graded.
                {U'g', true, U'n', "翻牌 关键决策:跟注 40 · — · 未收到评分", palette::kMuted},
                {U'r', true, U'n', "翻牌 关键决策:跟注 40 · — · 未收到评分", palette::kMuted}};
  for (const auto& g : grades) {
    SCOPED_TRACE(g.text);
    std::optional<game::DecisionRec> worst;
    if (g.worst) {
      worst = d;
      if (g.graded) worst->verdict = *g.worst;
    }
    const KeyDecisionLine line = key_decision_line(worst, g.hand);
    EXPECT_EQ(line.text, g.text);
    EXPECT_EQ(line.colour, g.colour);
    // The review's grade of the same hand says the same.
    game::HandRec h;
    h.worst = worst;
    h.verdict = g.hand;
    const std::string_view review = app::review::hand_grade(h).text;
    if (review == app::review::kNoKeyDecision) {
      EXPECT_EQ(line.text, "本手决策稳定");
    } else {
      EXPECT_NE(line.text.find(review), std::string::npos) << review;
    }
  }

  game::WinnerRow row;
  row.name = "你";
  EXPECT_EQ(award_name_colour(row), palette::kGreen);
  row.name = "老周";
  row.winner = true;
  EXPECT_EQ(award_name_colour(row), palette::kAmber);
  row.winner = false;
  EXPECT_EQ(award_name_colour(row), palette::kMuted);

  EXPECT_EQ(status_text(""), "对局进行中…");
  EXPECT_EQ(status_text("请求发牌…"), "请求发牌…");
}

TEST(TablePage, AutoContinueCountdown) {
  const struct {
    uint64_t elapsed;
    uint64_t shown;
    bool fire;
  } cases[] = {{0, 4, false},    {499, 4, false},  {500, 3, false},  {1500, 2, false},
               {2500, 1, false}, {3499, 1, false}, {3500, 0, true},  {90000, 0, true}};
  for (const auto& c : cases) {
    const AutoContinueView v = auto_continue_view(c.elapsed, false);
    EXPECT_EQ(v.seconds_shown, c.shown) << c.elapsed;
    EXPECT_EQ(v.fire, c.fire) << c.elapsed;
  }
  EXPECT_EQ(auto_continue_view(0, false).text, "4 秒后自动开始下一手");
  EXPECT_EQ(auto_continue_view(1200, true).text, "3 秒后进入会话小结");
}

TEST(ChartFocus, CardsToGridCell) {
  const struct {
    proto::CardCode a, b;
    uint8_t row, col;
    const char* cls;
    const char* label;
  } cases[] = {
      {48, 44, 0, 1, "AKs", "A♠K♠ · AKs"},
      {45, 50, 1, 0, "AKo", "K♥A♦ · AKo"},
      {23, 22, 7, 7, "77", "7♣7♦ · 77"},
      {32, 28, 4, 5, "T9s", "10♠9♠ · T9s"},
      {0, 1, 12, 12, "22", "2♠2♥ · 22"},
  };
  for (const auto& c : cases) {
    const auto f = charts::chart_focus_for_cards(c.a, c.b);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->row, c.row);
    EXPECT_EQ(f->col, c.col);
    EXPECT_EQ(f->class_name, c.cls);
    EXPECT_EQ(f->label, std::optional<std::string>(c.label));
  }
  EXPECT_EQ(charts::format_hand_class(13, 0), "");
}

TEST(ChartFocus, MissingOrUnknownCardsRemoveTheFocus) {
  charts::ChartPageState chart;
  EXPECT_EQ(charts::focus_chart_on_hand(chart, 48, 44), std::optional<std::string>("A♠K♠ · AKs"));
  ASSERT_TRUE(chart.focus);
  EXPECT_EQ(chart.focus->class_name, "AKs");

  EXPECT_FALSE(charts::focus_chart_on_hand(chart, 48, std::nullopt));
  ASSERT_TRUE(chart.focus);
  EXPECT_FALSE(chart.focus->label);
  EXPECT_EQ(chart.focus->col, 1);  // row and column keep their last values

  EXPECT_TRUE(charts::focus_chart_on_hand(chart, 45, 50));
  // A code past the deck has no grid cell.
  EXPECT_FALSE(charts::focus_chart_on_hand(chart, 52, 44));
  EXPECT_FALSE(chart.focus->label);
  EXPECT_FALSE(charts::focus_chart_on_hand(chart, 255, 255));

  charts::ChartPageState empty;
  EXPECT_FALSE(charts::focus_chart_on_hand(empty, std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace app::practice
