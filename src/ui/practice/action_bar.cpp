/*
 * Lays out and paints one row of table actions: fold, call, a separator, the bet column or a note
 * in its place, and the turn clock. The row is measured first, action_bar_sizes turns the
 * measurements into widths, and each item is then centred on the tallest one. Presets, slider and
 * raise button communicate through app.bet_amount, so their drawing order decides what a click
 * affects within the frame. Presses end in take_table_decision with the legal set of the inputs.
 */
#include "ui/practice/action_bar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <string>
#include <vector>

#include "app/practice/table_keys.h"
#include "app/practice/table_layout.h"
#include "ui/fonts.h"
#include "ui/paint.h"
#include "ui/widgets.h"

namespace ui::practice {

using namespace app::palette;

namespace {

constexpr float kFoldHeight = 44.0f;
constexpr float kCallHeight = 52.0f;
constexpr float kRaiseButtonHeight = 34.0f;
constexpr float kClockHeight = 52.0f;
constexpr float kPresetMinWidth = 58.0f;
constexpr float kPresetHeight = 24.0f;
constexpr float kPresetGap = 2.0f;
constexpr float kNoRaiseSize = 13.0f;

// Must agree with what draw_bet_raise_area really stacks, 24 + 2 + 34 = 60 px, or the column sits
// off centre in the row. Without a raise the height is that of the note text.
float bet_column_height(bool can_raise) {
  if (!can_raise) return font(kNoRaiseSize)->CalcTextSizeA(kNoRaiseSize, FLT_MAX, 0.0f, app::practice::kNoRaiseNote).y;
  return kPresetHeight + kPresetGap + kRaiseButtonHeight;
}

// Used both to budget the row and to draw the presets, so that the reserved and the painted widths
// agree. A label 50 wide gives 66; one 30 wide is held at the minimum of 58.
std::vector<float> preset_widths(const std::vector<app::practice::BetPreset>& presets) {
  std::vector<float> widths;
  for (const app::practice::BetPreset& p : presets) widths.push_back(std::max(kPresetMinWidth, text_width(p.label, 12.0f) + 16.0f));
  return widths;
}

void draw_turn_clock(const app::AppState& app, float width) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The space is reserved before the check, so the layout is the same whether or not a turn is
  // running.
  ImGui::Dummy(ImVec2(width, kClockHeight));
  if (!app.turn_started) return;
  const app::practice::TurnClockView v =
      app::practice::turn_clock_view(app::practice::elapsed_ms(*app.turn_started, app.now()), app.action_timeout_ms);
  const app::Rect r = app::Rect::from_size(pos.x, pos.y, width, kClockHeight);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), paint_colour(kRaised), 8.0f);
  dl->AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), paint_colour(v.border_colour), 8.0f, 0, 1.0f);
  paint_text(dl, v.text, 12.0f, app::Vec2{r.cx(), r.y0 + 13}, HAlign::Centre, VAlign::Centre, v.text_colour);
  const ImVec2 track_min(r.x0 + 10, r.y1 - 14), track_max(r.x1 - 10, r.y1 - 9);
  dl->AddRectFilled(track_min, track_max, paint_colour(kBorder), 2.5f);
  // The 20 is the 10 px inset on both sides of the track: at width 200 and fraction 0.5 the bar is
  // 90 px long.
  const float bar_w = (r.w() - 20) * v.bar_fraction;
  dl->AddRectFilled(track_min, ImVec2(track_min.x + bar_w, track_max.y), paint_colour(v.bar_colour), 2.5f);
}

}  // namespace

// A click only stores the amount. The raise control drawn afterwards reads it in the same frame,
// so slider and label follow at once.
void draw_table_bet_presets(app::AppState& app, const app::practice::ActionBarInputs& in) {
  const auto presets = app::practice::bet_size_presets(in.facing, in.to_call, in.pot, in.lo, in.hi);
  const std::vector<float> widths = preset_widths(presets);
  const FixedButtonStyle style{kRaised, kBorder, 1.0f, kText, 12.0f, 7.0f};
  for (size_t i = 0; i < presets.size(); ++i) {
    if (i) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (fixed_button("##preset", presets[i].label, ImVec2(widths[i], kPresetHeight), style)) {
      app.bet_amount = presets[i].amount;
    }
    ImGui::PopID();
  }
}

void draw_table_raise_control(app::AppState& app, const app::practice::ActionBarInputs& in, const app::practice::ActionBarSizes& sizes) {
  // The slider keeps the amount inside the offered range, also one left over
  // from an earlier turn.
  app.bet_amount = app::practice::clamp_bet_amount(app.bet_amount, in.lo, in.hi);
  // The items of this row differ in height, so each sets its own y from this start. A frame 20
  // high in the 34 px row begins 7 px lower.
  const float row_y = ImGui::GetCursorPosY();
  const float frame_h = ImGui::GetFrameHeight();
  ImGui::SetCursorPosY(row_y + (kRaiseButtonHeight - frame_h) * 0.5f);
  // The toolkit's 64-bit slider takes ranges within half the type; amounts
  // come from the service, so hold them there.
  constexpr uint64_t kSliderMax = std::numeric_limits<uint64_t>::max() / 2;
  const uint64_t lo = std::min(in.lo, kSliderMax), hi = std::min(in.hi, kSliderMax);
  // A local copy for the slider to edit. It is written back only when the slider reports a change,
  // so the cap at kSliderMax alone does not alter the stored amount.
  uint64_t value = std::clamp(app.bet_amount, lo, hi);
  ImGui::SetNextItemWidth(sizes.slider);
  // The amount is shown beside the slider, not on it.
  if (value_slider("##bet_amount", ImGuiDataType_U64, &value, &lo, &hi, SliderFace{"", std::string_view(), 0.0f},
                   ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
    app.bet_amount = app::practice::clamp_bet_amount(value, in.lo, in.hi);
  }
  ImGui::SameLine();
  const std::string slider_text = app::practice::raise_slider_text(app.bet_amount, in.facing, in.hi);
  const float text_h = ImGui::GetTextLineHeight();
  ImGui::SetCursorPosY(row_y + (kRaiseButtonHeight - text_h) * 0.5f);
  need_glyphs(slider_text);
  ImGui::TextUnformatted(slider_text.c_str());
  ImGui::SameLine();
  ImGui::SetCursorPosY(row_y);
  // Built after the slider has run, so the button names the amount as it stands now, including a
  // drag made in this frame.
  const std::string label = app::practice::raise_button_label(app.bet_amount, in.facing, in.hi);
  const FixedButtonStyle style{kGreen, std::nullopt, 1.0f, kOnGreen, 14.0f, 9.0f};
  if (fixed_button("##raise", label, ImVec2(sizes.raise, kRaiseButtonHeight), style)) {
    app::practice::take_table_decision(app, in.legal, game::DecisionKind::BetOrRaise);
  }
}

void draw_bet_raise_area(app::AppState& app, const app::practice::ActionBarInputs& in, const app::practice::ActionBarSizes& sizes) {
  ImGui::BeginGroup();
  // No vertical spacing between the presets, the gap and the raise row; otherwise the column would
  // outgrow bet_column_height. The style is popped before the raise control, which needs no
  // stacking of its own.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  draw_table_bet_presets(app, in);
  ImGui::Dummy(ImVec2(0.0f, kPresetGap));
  ImGui::PopStyleVar();
  draw_table_raise_control(app, in, sizes);
  ImGui::EndGroup();
}

void draw_table_action_bar(app::AppState& app, const app::practice::ActionBarInputs& in) {
  app::practice::ActionBarRow row;
  row.available = ImGui::GetContentRegionAvail().x;
  row.spacing = ImGui::GetStyle().ItemSpacing.x;
  row.separator = 6.0f;
  row.can_raise = in.can_raise;
  if (in.can_raise) {
    const std::vector<float> widths =
        preset_widths(app::practice::bet_size_presets(in.facing, in.to_call, in.pot, in.lo, in.hi));
    // Spacing counts between presets, not before the first: widths 58, 58 and 70 with spacing 8
    // add up to 202.
    for (size_t i = 0; i < widths.size(); ++i) row.presets_width += widths[i] + (i ? row.spacing : 0.0f);
    // Clamped as the raise control will do it, so the text measured here matches the one drawn for
    // an amount left over from another turn.
    const uint64_t amount = app::practice::clamp_bet_amount(app.bet_amount, in.lo, in.hi);
    row.slider_text_width = ImGui::CalcTextSize(app::practice::raise_slider_text(amount, in.facing, in.hi).c_str()).x;
  } else {
    row.note_width = text_width(app::practice::kNoRaiseNote, kNoRaiseSize);
  }
  row.clock = app.turn_started.has_value();
  const app::practice::ActionBarSizes sizes = app::practice::action_bar_sizes(row);

  const float column_h = bet_column_height(in.can_raise);
  // With a raise column of 60 px the row is 60 high, so fold (44) starts 8 px down and call (52)
  // starts 4 px down.
  const float row_h = std::max({kCallHeight, kClockHeight, column_h});
  const float y0 = ImGui::GetCursorPosY();
  auto place = [&](float h) { ImGui::SetCursorPosY(y0 + (row_h - h) * 0.5f); };

  // An offer this frame brings takes no press, nor the end of one begun on
  // the offer before: the player has not seen it. It looks the same.
  const bool in_sight = app::practice::offer_in_sight(app);
  app::practice::note_offer_drawn(app);
  // The item flag blocks input without the dimming that BeginDisabled would add. It covers the
  // whole row, slider included, and is popped under the same local condition.
  if (!in_sight) ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
  ImGui::BeginGroup();
  place(kFoldHeight);
  // Fold is offered whatever can_fold says: the service has the last word.
  if (fixed_button("##fold", "弃牌", ImVec2(sizes.fold, kFoldHeight), FixedButtonStyle{kRaised, kRed, 1.2f, kRed, 14.0f, 9.0f})) {
    app::practice::take_table_decision(app, in.legal, game::DecisionKind::Fold);
  }
  ImGui::SameLine();
  place(kCallHeight);
  if (fixed_button("##call", app::practice::call_button_label(in.to_call, in.player_stack), ImVec2(sizes.call, kCallHeight),
                   FixedButtonStyle{kGreen, std::nullopt, 1.0f, kOnGreen, 15.0f, 10.0f})) {
    // Label and decision kind both derive from to_call, so one button serves a check and a call.
    app::practice::take_table_decision(app, in.legal, app::practice::call_button_kind(in.to_call));
  }
  ImGui::SameLine();
  place(row_h);
  vertical_separator(6.0f, row_h);
  ImGui::SameLine();
  place(column_h);
  if (in.can_raise) {
    draw_bet_raise_area(app, in, sizes);
  } else {
    ImGui::BeginGroup();
    const float w = text_width(app::practice::kNoRaiseNote, kNoRaiseSize);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, column_h));
    paint_text(ImGui::GetWindowDrawList(), app::practice::kNoRaiseNote, kNoRaiseSize, app::Vec2{pos.x + w * 0.5f, pos.y},
               HAlign::Centre, VAlign::Top, kDim);
    ImGui::EndGroup();
  }
  // The same condition as row.clock above, so the clock is drawn exactly when its width was
  // budgeted.
  if (app.turn_started) {
    ImGui::SameLine();
    place(kClockHeight);
    draw_turn_clock(app, sizes.clock);
  }
  ImGui::EndGroup();
  if (!in_sight) ImGui::PopItemFlag();
}

}  // namespace ui::practice
