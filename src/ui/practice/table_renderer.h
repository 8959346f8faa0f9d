#pragma once
// Stateless drawing of the table: cards, felt, board and seat panels. Every
// call draws from its arguments alone; geometry comes from app/practice/table_layout.h.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/colour.h"
#include "app/practice/table_layout.h"
#include "proto/card.h"

namespace ui::practice {

using CardSlot = std::optional<proto::CardCode>;

// A card taking exactly w x h of layout space at the cursor: its back when
// face_down, else its face or an empty slot. Returns the rectangle.
app::Rect draw_card(const CardSlot& card, float w, float h, bool face_down);
// Cards side by side, `gap` apart, face up; absent cards are empty slots.
void draw_card_row(std::span<const CardSlot> cards, float w, float h, float gap);
// The same with a shown flag per card: a card not shown shows its back.
void draw_card_row(std::span<const std::pair<bool, proto::CardCode>> cards, float w, float h, float gap);

// Painters: shapes on `dl`, no layout space taken.
void paint_card_in_rect(ImDrawList* dl, const CardSlot& card, const app::Rect& r);
void paint_card_back(ImDrawList* dl, const app::Rect& r, bool dim);
// The felt, or nothing (and nothing painted) when the table is too small.
std::optional<app::Rect> paint_table_felt(ImDrawList* dl, const app::Rect& table);
void paint_board(ImDrawList* dl, const app::Rect& felt, uint64_t pot, std::span<const CardSlot> cards,
                 std::string_view caption, float scale = 1.0f);
// Seat and board scales for a felt (app::practice::fit_felt with the board's texts measured).
app::practice::FeltFit fit_felt(const app::Rect& felt, const std::vector<app::practice::SeatSpot>& spots, float scale, uint64_t pot,
                      std::string_view caption);
// `act_side` from the fit (FeltFit::act_sides): where the act text clears the
// table's lines; `board` (FeltFit::board): what the bet chip keeps clear of.
void paint_seat_panel(ImDrawList* dl, const app::practice::SeatView& seat, const app::Rect& panel, float table_cx,
                      float table_cy, float card_scale, bool to_act, bool dealer, float top_limit_y,
                      app::practice::ActSide act_side, std::span<const app::Rect> board);

}  // namespace ui::practice
