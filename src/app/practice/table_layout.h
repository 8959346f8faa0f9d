#pragma once
// Geometry, colours and texts of the drawn table: cards, felt, board, seat
// panels, bet shortcuts and the game table page's labels. Pure functions, so
// the views stay thin and tests can check every number without drawing.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/colour.h"
#include "app/geometry.h"
#include "game/table_model.h"
#include "proto/card.h"

namespace app::practice {

// ---------------------------------------------------------------- basics

// A colour given premultiplied in linear light (r, g, b scaled by alpha after
// conversion to linear), as the straight-alpha sRGB colour the painter takes.
// White at alpha 120, stored (182,182,182,120), becomes (255,255,255,120).
Rgba from_premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// White at alpha a, straight.
constexpr Rgba white_alpha(uint8_t a) { return Rgba{255, 255, 255, a}; }
constexpr Rgba black_alpha(uint8_t a) { return Rgba{0, 0, 0, a}; }

// ---------------------------------------------------------------- cards

// Which drawing of a face: a card taking layout space, or painted into a rectangle.
enum class FaceStyle : uint8_t { Layout, InRect };

struct TextSpot {
  Vec2 at;     // anchor point
  float size;  // points
};

struct CardFaceGeometry {
  float rounding = 0;
  TextSpot rank;        // left-top anchored
  TextSpot small_suit;  // left-top anchored
  TextSpot big_suit;    // centred
};
CardFaceGeometry card_face_geometry(const Rect& r, FaceStyle style);

struct EmptySlotColours {
  Rgba fill, outline;
};
EmptySlotColours empty_slot_colours(FaceStyle style);

struct Segment {
  Vec2 a, b;
};
struct Diamond {
  std::array<Vec2, 4> points;  // top, right, bottom, left
};
struct Ring {
  float radius, width;
  Rgba colour;
};

struct CardBackGeometry {
  float rounding = 0;
  Rect inner;
  std::vector<Segment> stripes;  // both diagonal families, clipped to `inner`
  float inner_frame_rounding = 0, inner_frame_width = 0;
  bool ornaments = false;  // cards 52 px high and taller
  Rect outer_frame;
  float outer_frame_rounding = 0, outer_frame_width = 0;
  std::array<Ring, 2> rings{};
  std::array<Diamond, 2> diamonds{};
  std::array<std::array<Vec2, 4>, 4> star_arms{};  // up, right, down, left
  std::array<Vec2, 4> dots{};
  float dot_radius = 0;
  float spade_size = 0;  // the centred "♠"
};
CardBackGeometry card_back_geometry(const Rect& r);

namespace card_colours {
inline constexpr Rgba kFace = rgb(245, 247, 250);
inline constexpr Rgba kFaceOutline = rgb(180, 180, 180);
inline constexpr Rgba kBack = rgb(31, 157, 109);
inline constexpr Rgba kStripe = white_alpha(32);
Rgba inner_frame();  // (223,196,120,215) premultiplied
Rgba outer_frame();  // (158,139,83,100)
Rgba gold();         // (229,202,124,230): first ring, star, spade
Rgba thin_ring();    // (151,132,79,90)
Rgba diamond();      // (211,186,113,190)
Rgba dot();          // (190,167,101,150)
inline constexpr Rgba kVeil = black_alpha(150);
}  // namespace card_colours

// ---------------------------------------------------------------- felt and board

struct FeltGeometry {
  Rect felt;
  float rounding = 0;
  Rect rail;
  float rail_rounding = 0;
};
// The felt inside a table rectangle (24 in on every side); none when it
// would be narrower than 200 or lower than 160.
std::optional<FeltGeometry> felt_geometry(const Rect& table);
// The outline and rail of a felt rectangle.
FeltGeometry felt_lines(const Rect& felt);

struct BoardGeometry {
  Vec2 pot_at;  // centred, size 17
  std::vector<Rect> slots;
  Vec2 caption_at;  // centred, size 12
};
// At most five slots are placed, whatever the count given. A scale below 1
// draws the slots smaller and nearer the centre (the texts keep their size).
BoardGeometry board_geometry(const Rect& felt, size_t slot_count, float scale = 1.0f);
std::string pot_text(uint64_t pot);  // "底池 {}"

// ---------------------------------------------------------------- seat panels

struct SeatView {
  std::string name_text;
  std::string act_text;
  uint64_t stack = 0;
  uint64_t bet = 0;
  std::optional<proto::CardCode> card1, card2;
  bool is_user = false;
  bool folded = false;
  bool all_in = false;
  bool shown = false;
  bool winner = false;
  bool backs_only = false;
};

enum class SeatCardLook : uint8_t { Back, Empty, Face };
struct SeatCard {
  Rect rect;
  SeatCardLook look = SeatCardLook::Empty;
  bool dim = false;  // a dark veil over a back or a face
};

// Where a seat's act text goes: under its panel (centre-top at y1 + 9), or
// over it where the player's bet chip would be (its foot 7 over the panel),
// the to-act line then raised above it as over the player's chip.
enum class ActSide : uint8_t { Below, Above };

struct SeatPanelGeometry {
  Rgba fill, outline;
  float outline_width = 1.0f;
  bool dealer = false;
  Vec2 dealer_centre;
  Vec2 name_at;  // left-top, size 14
  Rgba name_colour;
  Vec2 stack_at;  // left-top, size 12
  std::string stack_text;
  bool all_in = false;
  Vec2 all_in_at;  // right-top, size 11
  std::array<SeatCard, 2> cards{};
  Vec2 to_centre;  // unit direction to the table centre, or zero
  std::optional<std::string> chip_text;  // bet chip, "{} ●"
  Vec2 chip_centre;
  std::optional<Vec2> act_at;  // centre-top, size 12, on `act_side`
  ActSide act_side = ActSide::Below;
  Rgba act_colour;
  std::optional<std::string> to_act_text;
  Vec2 to_act_at;  // centre-bottom, size 11
};
// A panel scaled below about 0.9 has no room for full-size cards under its
// name and stack lines: the cards then get smaller rather than cover them.
SeatPanelGeometry seat_panel_geometry(const SeatView& seat, const Rect& panel, Vec2 table_centre, float card_scale,
                                      bool to_act, bool dealer, float top_limit_y, ActSide act_side = ActSide::Below);
// Unit vector from one point towards another; zero when they coincide.
Vec2 direction_to(Vec2 from, Vec2 to);
// The bet chip's centre: out from the panel's centre along `to_centre`.
Vec2 chip_centre_of(const Rect& panel, Vec2 to_centre);
// The bet chip's centre moved on along `to_centre` until its pill, `pill_w`
// wide, no longer covers its own panel.
Vec2 chip_clear_of_panel(Vec2 chip, Vec2 to_centre, const Rect& panel, float pill_w);

// The chip's centre as drawn: clear of its panel (chip_clear_of_panel), then,
// where its pill covers one of the board's boxes (with 4 px of air), moved
// the shortest way up, down, left or right off them all where that keeps it
// off the panel; left where it is when no such move exists.
Vec2 bet_chip_centre(Vec2 chip, Vec2 to_centre, const Rect& panel, float pill_w, std::span<const Rect> board);

// The chip text: the act text when it holds an ASCII digit, else the bet.
std::string bet_chip_text(std::string_view act_text, uint64_t bet);
// The pill behind a chip text of the given width.
Rect bet_chip_pill(Vec2 centre, float text_width);

// ---------------------------------------------------------------- layout helpers

// Moved, not resized, to lie inside `bounds`; a rectangle larger than the
// bounds is aligned to their min corner.
Rect clamp_rect_inside(const Rect& r, const Rect& bounds);

struct BetPreset {
  std::string label;
  uint64_t amount = 0;
  bool operator==(const BetPreset&) const = default;
};
// "最小", "½池", "⅔池", "满池", "全下", rounded to tens, clamped to
// [min_to, max(min_to, max_to)], consecutive equal amounts merged.
std::vector<BetPreset> bet_size_presets(uint64_t facing, uint64_t to_call, uint64_t pot, uint64_t min_to,
                                        uint64_t max_to);

// ---------------------------------------------------------------- game table page

// Positions round the felt: the seat count when at least 3, else 2.
uint32_t table_positions(uint32_t seat_count);
// Panel scale: 1 below 7 seats, else felt width / (82 n) within [0.7, 1].
float table_seat_scale(uint32_t seat_count, float felt_width);
// Panel of position i of n: 196x124 for the player, 168x92 for others,
// times the scale, on the ellipse inscribed in the felt, kept inside the
// felt grown by 4.
Rect seat_panel_rect(const Rect& felt, uint32_t i, uint32_t n, bool is_user, float scale);
// Centre of position i of n on that ellipse, and a panel centred there.
Vec2 seat_centre(const Rect& felt, uint32_t i, uint32_t n);
Rect seat_panel_at(const Rect& felt, Vec2 centre, bool is_user, float scale);

// ---------------------------------------------------------------- fitting a small felt

// The right-hand hand log: 300 wide, narrower (not below 220) on a page too
// narrow to leave the felt room for its seats.
float hand_log_width(float page_width);

// The room an act text takes: the widest ("加注至 12345" at 12 px) with
// its glyphs' reach below the line.
inline constexpr Vec2 kActTextRoom{84, 16};
// The box of an act text `size` large on a side of a panel.
Rect act_text_box(const Rect& panel, ActSide side, Vec2 size = kActTextRoom);
// Whether a box lies wholly inside the felt's rail, so that it crosses
// neither the rail nor the felt's outline.
bool inside_rail(const FeltGeometry& lines, const Rect& box);
// The side for the act text of panel `seat` of `panels` on a felt: under
// the panel when its box there lies inside the rail and off every other
// panel, else over it when that holds there, else under it.
ActSide act_side(const Rect& felt, const std::vector<Rect>& panels, size_t seat);

// Where the texts round a panel go: the to-act line (and the player's bet
// chip) above it, the act text on its side.
std::vector<Rect> seat_label_zones(const Rect& panel, bool is_user, ActSide act = ActSide::Below);

// A seat to place: the centre of its panel and whose it is.
struct SeatSpot {
  Vec2 centre;
  bool is_user = false;
};
// The largest panel scale, at most `scale` and not below 0.7, at which no
// panel covers another or another's texts; 0.7 when none is free of that.
float fitted_seat_scale(const Rect& felt, const std::vector<SeatSpot>& spots, float scale);
// What the board takes at `scale`: the pot line (`pot_size`), the card row
// and the caption (`caption_size`).
std::array<Rect, 3> board_boxes(const Rect& felt, float scale, Vec2 pot_size, Vec2 caption_size);
// The largest board scale, at most 1 and not below 0.55, at which the pot
// line (`pot_size`), the card slots and the caption (`caption_size`) stay
// clear of the panels and their texts.
float fitted_board_scale(const Rect& felt, const std::vector<Rect>& panels_and_zones, Vec2 pot_size,
                         Vec2 caption_size);
// Both at once: the seat scale, the panels at it (in the order of the
// spots) with the sides of their act texts, and the board scale that leaves
// them room. The panels shrink further, down to 0.7, while the board would
// otherwise be smaller than 0.7. The board's boxes at its scale go with
// them, for the bet chips to keep clear of.
struct FeltFit {
  float seat_scale = 1.0f;
  float board_scale = 1.0f;
  std::vector<Rect> panels;
  std::vector<ActSide> act_sides;
  std::array<Rect, 3> board{};
};
FeltFit fit_felt(const Rect& felt, const std::vector<SeatSpot>& spots, float scale, Vec2 pot_size, Vec2 caption_size);
inline constexpr float kMinSeatScale = 0.7f;
inline constexpr float kMinBoardScale = 0.55f;
inline constexpr float kComfortBoardScale = 0.7f;
// The panel's view of a seat: the position label in front of the name.
SeatView seat_view_of(const game::SeatState& seat);

// "翻前", "翻牌", "转牌", "河牌"; above 3 counts as 3.
std::string_view street_caption(unsigned street);
// pot_total plus every seat's street bet.
uint64_t table_pot(const game::TableModel& t);
// "第 {}/{} 手 · {}", or before the first hand "准备中", "未能开局" once the
// session cannot go on.
std::string table_title(const game::TableModel& t, bool halted = false);
// At most the first 13 bytes, cut back to a character boundary.
std::string_view short_match_id(std::string_view id);
// "· 局号 {}"; empty for an empty id.
std::string match_id_text(std::string_view id);
// "摊牌结算 · 第 {}/{} 手" or "底池归属 · 第 {}/{} 手".
std::string settlement_title(const game::HandResult& r, uint32_t hand_limit);
// "本手结果:+1.5bb"; green when not negative.
std::string hand_result_text(double result_bb);
Rgba hand_result_colour(double result_bb);
// The key decision line of a hand (its costliest decision and its verdict)
// and its colour, graded as the review grades the hand
// (`review::hand_grade`); "本手决策稳定" in green without a key decision,
// unless the service declined to grade every decision of the hand.
struct KeyDecisionLine {
  std::string text;
  Rgba colour;
};
KeyDecisionLine key_decision_line(const std::optional<game::DecisionRec>& worst, char32_t verdict);
// Award row name colour: the player green, a winner amber, others muted.
Rgba award_name_colour(const game::WinnerRow& row);
// The status line: the status, or "对局进行中…" while it is empty.
std::string_view status_text(std::string_view status);
// The hand log without a street: "等待发牌…", "本局未发牌" once the session cannot go on.
std::string_view empty_hand_log_text(bool halted);

// The auto-continue countdown after a hand, from whole milliseconds elapsed.
struct AutoContinueView {
  uint64_t seconds_shown = 0;  // remaining time rounded up
  std::string text;
  bool fire = false;  // 3.5 s are up: take the next step now
};
AutoContinueView auto_continue_view(uint64_t elapsed_ms, bool session_over);
inline constexpr uint64_t kAutoContinueMs = 3500;

}  // namespace app::practice
