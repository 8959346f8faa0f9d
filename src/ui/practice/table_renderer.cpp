/*
 * Turns the layout worked out in app/practice/table_layout.h into ImGui draw calls for cards, the
 * felt, the board and the seat panels. Shapes go down back to front, so the order of the calls
 * decides what covers what. draw_card and draw_card_row take layout space at the cursor, while the
 * paint functions draw at rectangles they are given and move nothing. The felt rectangle returned
 * by paint_table_felt is the kind of input that fit_felt and paint_board then work from. No state
 * is kept between calls.
 */
#include "ui/practice/table_renderer.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

#include "app/cards.h"
#include "game/texts.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/paint.h"

namespace ui::practice {

using app::Rect;
using app::Rgba;
using app::Vec2;
using namespace app::palette;

namespace {

ImVec2 min_of(const Rect& r) { return ImVec2(r.x0, r.y0); }
ImVec2 max_of(const Rect& r) { return ImVec2(r.x1, r.y1); }

// The toolkit wants filled shapes wound clockwise on screen for its edge
// smoothing; turn the points round when they come the other way.
void fill_quad(ImDrawList* dl, std::array<Vec2, 4> pts, ImU32 col) {
  // Shoelace sum, twice the signed area. With y growing downwards a positive sum means clockwise
  // on screen: (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2 and is left as it is.
  float area = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % 4];
    area += a.x * b.y - b.x * a.y;
  }
  // Reversing the order flips the winding but not the shape. The points were passed by value, so
  // the caller's geometry stays as it was.
  if (area < 0) std::reverse(pts.begin(), pts.end());
  ImVec2 p[4];
  for (size_t i = 0; i < 4; ++i) p[i] = to_imvec(pts[i]);
  dl->AddConvexPolyFilled(p, 4, col);
}

// Expects a code below 52, since rank and suit are both derived from it without a range check. The
// style only changes the geometry; colours and texts are the same for both styles.
void paint_face(ImDrawList* dl, proto::CardCode card, const Rect& r, app::practice::FaceStyle style) {
  const app::practice::CardFaceGeometry g = app::practice::card_face_geometry(r, style);
  dl->AddRectFilled(min_of(r), max_of(r), paint_colour(app::practice::card_colours::kFace), g.rounding);
  dl->AddRect(min_of(r), max_of(r), paint_colour(app::practice::card_colours::kFaceOutline), g.rounding, 0, 1.0f);
  const Rgba suit = app::suit_colour(card);
  // Four neighbouring codes share a rank, counted from 2: codes 0 to 3 give 2, and code 51 gives
  // 51 / 4 + 2 = 14.
  const std::string rank = game::rank_text(card / 4u + 2u);
  paint_text(dl, rank, g.rank.size, g.rank.at, HAlign::Left, VAlign::Top, suit);
  paint_text(dl, app::suit_symbol(card), g.small_suit.size, g.small_suit.at, HAlign::Left, VAlign::Top, suit);
  paint_text(dl, app::suit_symbol(card), g.big_suit.size, g.big_suit.at, HAlign::Centre, VAlign::Centre, suit);
}

void paint_empty_slot(ImDrawList* dl, const Rect& r, app::practice::FaceStyle style) {
  const app::practice::EmptySlotColours c = app::practice::empty_slot_colours(style);
  // The corner radius follows the width, so small and large slots look alike: a slot 34 wide gets
  // 5.44.
  const float rounding = 0.16f * r.w();
  dl->AddRectFilled(min_of(r), max_of(r), paint_colour(c.fill), rounding);
  dl->AddRect(min_of(r), max_of(r), paint_colour(c.outline), rounding, 0, 1.0f);
}

}  // namespace

// ---------------------------------------------------------------- cards

void paint_card_in_rect(ImDrawList* dl, const CardSlot& card, const Rect& r) {
  // Tests whether a card is present, not its value: code 0 is a real card and must not end up as
  // an empty slot.
  if (card) {
    paint_face(dl, *card, r, app::practice::FaceStyle::InRect);
  } else {
    paint_empty_slot(dl, r, app::practice::FaceStyle::InRect);
  }
}

// Builds the back in layers: base, stripes, inner frame, ornaments, spade, veil. Moving a layer
// changes what hides what, above all for the veil, which has to tint everything under it.
void paint_card_back(ImDrawList* dl, const Rect& r, bool dim) {
  namespace cc = app::practice::card_colours;
  const app::practice::CardBackGeometry g = app::practice::card_back_geometry(r);
  dl->AddRectFilled(min_of(r), max_of(r), paint_colour(cc::kBack), g.rounding);
  dl->AddRect(min_of(r), max_of(r), paint_colour(cc::kBack), g.rounding, 0, 1.0f);
  const ImU32 stripe = paint_colour(cc::kStripe);
  for (const app::practice::Segment& s : g.stripes) dl->AddLine(to_imvec(s.a), to_imvec(s.b), stripe, 1.0f);
  dl->AddRect(min_of(g.inner), max_of(g.inner), paint_colour(cc::inner_frame()), g.inner_frame_rounding, 0,
              g.inner_frame_width);
  // The geometry decides whether this back gets its ornaments; without them the stripes, the inner
  // frame and the spade still make a complete back.
  if (g.ornaments) {
    dl->AddRect(min_of(g.outer_frame), max_of(g.outer_frame), paint_colour(cc::outer_frame()), g.outer_frame_rounding,
                0, g.outer_frame_width);
    const ImVec2 c(r.cx(), r.cy());
    // A segment count of 0 lets ImGui choose how many segments the ring needs for its radius.
    for (const app::practice::Ring& ring : g.rings) dl->AddCircle(c, ring.radius, paint_colour(ring.colour), 0, ring.width);
    const ImU32 diamond = paint_colour(cc::diamond());
    // The diamonds, like the star arms below, go through fill_quad because their points may come
    // in either winding.
    for (const app::practice::Diamond& d : g.diamonds) fill_quad(dl, d.points, diamond);
    const ImU32 gold = paint_colour(cc::gold());
    for (const auto& arm : g.star_arms) fill_quad(dl, arm, gold);
    const ImU32 dot = paint_colour(cc::dot());
    for (const Vec2& p : g.dots) dl->AddCircleFilled(to_imvec(p), g.dot_radius, dot);
  }
  paint_text(dl, "♠", g.spade_size, r.centre(), HAlign::Centre, VAlign::Centre, cc::gold());
  // The veil uses the same rounding as the base, so it does not show at the corners.
  if (dim) dl->AddRectFilled(min_of(r), max_of(r), paint_colour(cc::kVeil), g.rounding);
}

Rect draw_card(const CardSlot& card, float w, float h, bool face_down) {
  // Read before Dummy, which moves the cursor on to the next item.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  const Rect r = Rect::from_size(pos.x, pos.y, w, h);
  // A card scrolled out of view skips the painting but has already taken its space, so the layout
  // does not shift and the caller still gets a valid rectangle.
  if (!ImGui::IsItemVisible()) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // face_down wins over the card, so a caller may pass the real code along with the flag and only
  // the back is drawn.
  if (face_down) {
    paint_card_back(dl, r, false);
  } else if (card) {
    paint_face(dl, *card, r, app::practice::FaceStyle::Layout);
  } else {
    paint_empty_slot(dl, r, app::practice::FaceStyle::Layout);
  }
  return r;
}

void draw_card_row(std::span<const CardSlot> cards, float w, float h, float gap) {
  // SameLine takes its gap from the item spacing, so the row is n * w + (n - 1) * gap wide. The
  // vertical spacing is 0 until the group has ended, so the row adds none below itself and callers
  // add their own.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, 0.0f));
  ImGui::BeginGroup();
  for (size_t i = 0; i < cards.size(); ++i) {
    if (i) ImGui::SameLine();
    draw_card(cards[i], w, h, false);
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

void draw_card_row(std::span<const std::pair<bool, proto::CardCode>> cards, float w, float h, float gap) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, 0.0f));
  ImGui::BeginGroup();
  for (size_t i = 0; i < cards.size(); ++i) {
    if (i) ImGui::SameLine();
    // The flag says shown while draw_card asks for face_down, hence the negation. Each pair
    // carries a code, so this overload never draws an empty slot.
    draw_card(cards[i].second, w, h, !cards[i].first);
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

// ---------------------------------------------------------------- felt and board

std::optional<Rect> paint_table_felt(ImDrawList* dl, const Rect& table) {
  // Callers must handle the empty result, because without a felt there is no rectangle to place
  // the board or the seats in.
  const auto g = app::practice::felt_geometry(table);
  if (!g) return std::nullopt;
  dl->AddRectFilled(min_of(g->felt), max_of(g->felt), paint_colour(kFelt), g->rounding);
  dl->AddRect(min_of(g->felt), max_of(g->felt), paint_colour(kGreenPressed), g->rounding, 0, 2.0f);
  dl->AddRect(min_of(g->rail), max_of(g->rail), paint_colour(app::practice::black_alpha(60)), g->rail_rounding, 0, 1.0f);
  return g->felt;
}

void paint_board(ImDrawList* dl, const Rect& felt, uint64_t pot, std::span<const CardSlot> cards,
                 std::string_view caption, float scale) {
  const app::practice::BoardGeometry g = app::practice::board_geometry(felt, cards.size(), scale);
  // An empty pot gets no text, though fit_felt measures the pot text for 0 as well.
  if (pot != 0) paint_text(dl, app::practice::pot_text(pot), 17.0f, g.pot_at, HAlign::Centre, VAlign::Centre, kAmber);
  // The slot index also reads cards, so board_geometry must return no more slots than the count it
  // was given.
  for (size_t i = 0; i < g.slots.size(); ++i) paint_card_in_rect(dl, cards[i], g.slots[i]);
  paint_text(dl, caption, 12.0f, g.caption_at, HAlign::Centre, VAlign::Centre, app::practice::white_alpha(120));
}

// The font sizes 17 and 12 must stay equal to those paint_board uses for the pot and the caption,
// or the fit is computed for texts of another size.
app::practice::FeltFit fit_felt(const Rect& felt, const std::vector<app::practice::SeatSpot>& spots, float scale, uint64_t pot,
                      std::string_view caption) {
  auto size_of = [](std::string_view text, float size) {
    ImFont* f = font(size);
    need_glyphs(f, text);
    // A string_view need not end in a null, so the end pointer is passed. FLT_MAX and a wrap width
    // of 0 measure the text as one unbroken line.
    const ImVec2 v = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    return app::Vec2{v.x, v.y};
  };
  const app::Vec2 pot_size = size_of(app::practice::pot_text(pot), 17.0f);
  const app::Vec2 caption_size = size_of(caption, 12.0f);
  return app::practice::fit_felt(felt, spots, scale, pot_size, caption_size);
}

// ---------------------------------------------------------------- seat panel

void paint_seat_panel(ImDrawList* dl, const app::practice::SeatView& seat, const Rect& p, float table_cx, float table_cy,
                      float card_scale, bool to_act, bool dealer, float top_limit_y, app::practice::ActSide act_side,
                      std::span<const Rect> board) {
  // Decides positions, colours and which optional parts appear; the code below only draws what is
  // set in g. The order matters where parts overlap.
  const app::practice::SeatPanelGeometry g = app::practice::seat_panel_geometry(
      seat, p, Vec2{table_cx, table_cy}, card_scale, to_act, dealer, top_limit_y, act_side);
  dl->AddRectFilled(min_of(p), max_of(p), paint_colour(g.fill), 11.0f);
  dl->AddRect(min_of(p), max_of(p), paint_colour(g.outline), 11.0f, 0, g.outline_width);

  if (g.dealer) {
    dl->AddCircleFilled(to_imvec(g.dealer_centre), 10.5f, paint_colour(kWhite));
    paint_text(dl, "D", 11.0f, g.dealer_centre, HAlign::Centre, VAlign::Centre, app::practice::black_alpha(220));
  }
  paint_text(dl, seat.name_text, 14.0f, g.name_at, HAlign::Left, VAlign::Top, g.name_colour);
  paint_text(dl, g.stack_text, 12.0f, g.stack_at, HAlign::Left, VAlign::Top, kMuted);

  const CardSlot cards[2] = {seat.card1, seat.card2};
  // g.cards holds the look and place of each card in the same order as this array, so index i must
  // mean the same card in both.
  for (size_t i = 0; i < 2; ++i) {
    const app::practice::SeatCard& c = g.cards[i];
    switch (c.look) {
      case app::practice::SeatCardLook::Back: paint_card_back(dl, c.rect, c.dim); break;
      case app::practice::SeatCardLook::Empty: paint_card_in_rect(dl, std::nullopt, c.rect); break;
      case app::practice::SeatCardLook::Face:
        paint_card_in_rect(dl, cards[i], c.rect);
        // paint_card_in_rect has no dim option, unlike paint_card_back, so the veil is laid over
        // the face here. Its radius uses the same 0.16 ratio as an empty slot.
        if (c.dim) {
          dl->AddRectFilled(min_of(c.rect), max_of(c.rect), paint_colour(app::practice::card_colours::kVeil),
                            0.16f * c.rect.w());
        }
        break;
    }
  }
  // After the cards: the player's own cards reach up under the tag.
  if (g.all_in) paint_text(dl, "ALL-IN", 11.0f, g.all_in_at, HAlign::Right, VAlign::Top, kRed);

  // The bet chip and the act text exclude each other: with a chip the act text is not drawn, even
  // when act_at is set.
  if (g.chip_text) {
    const float text_w = text_width(*g.chip_text, 11.0f);
    // The pill is built twice. The first call, at a default centre, only yields the width that
    // bet_chip_centre needs to keep clear of the board; the second places the pill at the centre
    // found.
    const app::Vec2 at =
        app::practice::bet_chip_centre(g.chip_centre, g.to_centre, p, app::practice::bet_chip_pill({}, text_w).w(), board);
    const Rect pill = app::practice::bet_chip_pill(at, text_w);
    dl->AddRectFilled(min_of(pill), max_of(pill), paint_colour(app::practice::black_alpha(190)), 9.0f);
    dl->AddRect(min_of(pill), max_of(pill), paint_colour(kAmber), 9.0f, 0, 1.0f);
    paint_text(dl, *g.chip_text, 11.0f, at, HAlign::Centre, VAlign::Centre, kAmber);
  } else if (g.act_at) {
    paint_text(dl, seat.act_text, 12.0f, *g.act_at, HAlign::Centre, VAlign::Top, g.act_colour);
  }
  if (g.to_act_text) paint_text(dl, *g.to_act_text, 11.0f, g.to_act_at, HAlign::Centre, VAlign::Bottom, kGreen);
}

}  // namespace ui::practice
