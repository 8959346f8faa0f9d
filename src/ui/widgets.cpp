/*
 * Draws labels, tooltips, list entries, sliders, buttons and cards in immediate mode, from the
 * text and colours handed in on that call. The usual path is to ask for the text's glyphs, measure
 * it in the font it is drawn with, reserve a layout item, and paint into the window's draw list.
 * Buttons, headers and cards are built from the smaller pieces. The code keeps no variables
 * between frames; what it shares with callers is the toolkit's cursor, last item and style stacks,
 * so pushes and pops have to balance on each way out.
 */
#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "app/layout.h"
#include "app/text_wrap.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace ui {

using namespace app::palette;

void label(std::string_view text, float size, app::Rgba colour) {
  FontScope fs(size);
  need_glyphs(text);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
  // The end is passed explicitly because a string_view need not end in a zero byte; the text is
  // not read as a format either, so a "%" stays a "%".
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void strong_label(std::string_view text, float size) { label(text, size, kText); }

void label_on_baseline(std::string_view text, float size, app::Rgba colour, float lead_size) {
  ImFont* f = font(size);
  const ImFont* lead = font(lead_size);
  need_glyphs(f, text);
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // A font's Ascent holds for its own FontSize, so both are scaled to the drawn size first: an
  // ascent of 15 at FontSize 16 becomes 13.125 when drawn at 14.
  const float drop = app::baseline_drop(lead->Ascent * lead_size / lead->FontSize, f->Ascent * size / f->FontSize);
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  // Laid out at the line's top, so the line is no taller than its lead.
  ImGui::Dummy(ts);
  // Painted through the draw list because the text sits `drop` below the item reserved for it,
  // which a normal text item could not do.
  ImGui::GetWindowDrawList()->AddText(f, size, ImVec2(at.x, at.y + drop), ImGui::GetColorU32(to_vec4(colour)), text.data(),
                                      text.data() + text.size());
}

void wrapped_label(std::string_view text, float size, app::Rgba colour, float wrap_width) {
  FontScope fs(size);
  ImFont* f = ImGui::GetFont();
  need_glyphs(f, text);
  // No wrap width is given to the toolkit, so a piece is measured as one unbroken line; the
  // breaking is left to app::wrap_lines.
  auto measure = [f, size](std::string_view piece) {
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
  };
  const std::vector<std::string_view> lines = app::wrap_lines(text, wrap_width, measure);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
  // The group turns the lines into one item, so a caller's SameLine or item query after this call
  // sees the whole paragraph.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  for (std::string_view line : lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
  // Popped before EndGroup: the group advances the cursor by the spacing then in force, so the
  // lines touch each other but the paragraph keeps the caller's distance to what follows.
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::PopStyleColor();
}

void wrapped_tooltip(std::string_view text, float wrap_em) {
  ImFont* f = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  need_glyphs(f, text);
  auto measure = [f, size](std::string_view piece) {
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
  };
  // The wrap width scales with the font: 30 em at size 16 is 480 px.
  const std::vector<std::string_view> lines = app::wrap_lines(text, size * wrap_em, measure);
  float width = 0.0f;
  for (std::string_view line : lines) width = std::max(width, measure(line));
  // The last line's descenders reach below the font size.
  const float below = std::max(0.0f, glyph_line_height() - size);
  // Lines are stacked without spacing, one font size each. Three lines at size 16 with a glyph
  // line height of 19 give 3 * 16 + 3 = 51 px. Empty text counts as one line, matching the empty
  // line drawn below.
  const float height = static_cast<float>(std::max<size_t>(lines.size(), 1)) * size + below;
  // Placed here, with its size known before it is drawn: the toolkit would
  // put it against the window's edge, or past it near a corner.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const app::Rect window = app::Rect::from_size(vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y);
  const ImVec2 mouse = ImGui::GetMousePos();
  // The size passed here must agree with what is drawn afterwards, padding included; if the
  // padding or line spacing below changes, this sum has to change with it.
  const app::Vec2 at = app::place_tooltip({mouse.x, mouse.y}, {width + 2.0f * kTooltipPadding.x, height + 2.0f * kTooltipPadding.y},
                                          window, kTooltipMargin);
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
  // A window takes its padding when it begins, so this push comes before BeginTooltip, while the
  // line spacing is pushed inside.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kTooltipPadding);
  ImGui::BeginTooltip();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  for (std::string_view line : lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
  if (lines.empty()) ImGui::TextUnformatted("");
  // Makes the auto-sized window as tall as computed above, so the last line's descenders are not
  // cut off.
  if (below > 0.0f) ImGui::Dummy(ImVec2(0.0f, below));
  ImGui::PopStyleVar();
  ImGui::EndTooltip();
  ImGui::PopStyleVar();
}

// Descent is negative, so the subtraction adds it. With FontSize 16, Ascent 15 and Descent -4 the
// glyphs need 19; drawn at size 14 that is 16.625, rounded up to 17. The result is never below the
// font size.
float glyph_line_height() {
  const ImFont* f = ImGui::GetFont();
  const float scale = ImGui::GetFontSize() / f->FontSize;
  return std::ceil(std::max(f->FontSize, f->Ascent - f->Descent) * scale);
}

bool literal_selectable(std::string_view text, bool selected, ImVec2 size) {
  need_glyphs(text);
  const char* end = text.data() + text.size();
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Where the current line's text baseline has been pushed down, for example by a framed item, the
  // text follows it. Read before the selectable, which moves the layout on.
  at.y += ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset;
  // Taken before anything is pushed, so it is the caller's text colour that choice_look starts
  // from.
  const ImVec4 own = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  // The toolkit paints no fill of its own: fill and text come from one rule,
  // so that the text reads on whatever fill the entry shows.
  const ImVec4 none(0, 0, 0, 0);
  ImGui::PushStyleColor(ImGuiCol_Header, none);
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, none);
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, none);
  // Hashed as plain bytes: the toolkit's string IDs restart at "###".
  ImGui::PushID(static_cast<int>(ImHashData(text.data(), text.size())));
  // The visible label is empty; the pushed hash tells entries apart, so "a###x" and "b###x" stay
  // different. Two entries with the same text under one ID stack would share an ID and need a
  // PushID around them. With flags 0, a click also closes the pop-up the entry is in.
  const bool clicked = ImGui::Selectable("##literal", selected, 0, ImVec2(size.x, size.y > 0.0f ? size.y : glyph_line_height()));
  ImGui::PopID();
  ImGui::PopStyleColor(3);
  // Hover and active state belong to the last item, so they are read before another item is added.
  const app::ChoiceLook look = app::choice_look(from_vec4(own), selected, ImGui::IsItemHovered(), ImGui::IsItemActive());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Fill first, then text: both go to the same draw list, and the later one lies on top.
  if (look.fill) dl->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::GetColorU32(to_vec4(*look.fill)));
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(look.text));
  ImGui::RenderText(at, text.data(), end, false);
  ImGui::PopStyleColor();
  return clicked;
}

bool begin_literal_combo(const char* id, std::string_view preview) {
  need_glyphs(preview);
  // The face is drawn over the box with an empty preview, into the page's
  // draw list, which an open combo leaves for its own pop-up.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Font, colour, position and sizes are captured before BeginCombo, which moves the cursor and,
  // when open, makes the pop-up the current window.
  ImFont* f = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::CalcItemWidth();
  const float h = ImGui::GetFrameHeight();
  // The pop-up gets margins of its own (the page panels have none), and
  // room for eight entries as tall as the font draws them.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // Eight entries have seven gaps, hence the one spacing taken off. With a line height of 19 and
  // spacing 8 the limit is 12 + 8 * 27 - 8 = 220 px. BeginCombo uses a constraint set here in
  // place of its own height limit.
  ImGui::SetNextWindowSizeConstraints(
      ImVec2(0.0f, 0.0f),
      ImVec2(FLT_MAX, kComboPaddingY * 2.0f + 8.0f * (glyph_line_height() + spacing) - spacing));
  // (The toolkit keeps its own horizontal margin, lining the entries up with the face.)
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().FramePadding.x, kComboPaddingY));
  const bool open = ImGui::BeginCombo(id, "");
  // Popped whether or not the combo opened, so the stack is balanced on both results.
  ImGui::PopStyleVar();
  // The arrow button is a square of the frame's height at the right end, and the preview stops
  // before it: a box 200 wide and 22 high leaves 178. A box narrower than its height leaves
  // nothing.
  const ImVec4 clip(at.x, at.y, at.x + std::max(0.0f, w - h), at.y + h);
  dl->AddText(f, size, ImVec2(at.x + pad.x, at.y + pad.y), colour, preview.data(), preview.data() + preview.size(), 0.0f,
              &clip);
  return open;
}

bool value_slider(const char* id, ImGuiDataType type, void* value, const void* lo, const void* hi, const SliderFace& face,
                  ImGuiSliderFlags flags) {
  // The toolkit's slider, but drawn here: its own drawing puts one text
  // colour over both the frame and the grab.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Collapsed or fully clipped windows set SkipItems; nothing is laid out then.
  if (window->SkipItems) return false;
  ImGuiContext& g = *GImGui;
  const ImGuiStyle& style = g.Style;
  const ImGuiID gid = window->GetID(id);
  const float w = ImGui::CalcItemWidth();
  const ImRect frame(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + w, window->DC.CursorPos.y + ImGui::GetFrameHeight()));
  const bool typing_allowed = (flags & ImGuiSliderFlags_NoInput) == 0;
  ImGui::ItemSize(frame, style.FramePadding.y);
  // False when the slider is scrolled out of view and not in use; its space is already reserved by
  // ItemSize, so the layout does not shift.
  if (!ImGui::ItemAdd(frame, gid, &frame, typing_allowed ? ImGuiItemFlags_Inputable : 0)) return false;

  const bool hovered = ImGui::ItemHoverable(frame, gid);
  // Typing lasts over several frames: the toolkit remembers whether the text field that replaced
  // this slider is still active under the same ID.
  bool typing = typing_allowed && ImGui::TempInputIsActive(gid);
  if (!typing) {
    const bool tabbed = typing_allowed && (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
    const bool clicked = hovered && g.IO.MouseClicked[0];
    // Any of these starts an interaction. Tabbing in, Ctrl+click or the input activation go on to
    // typing, a plain click to dragging; with NoInput the slider can only be dragged or moved by
    // navigation.
    if (tabbed || clicked || g.NavActivateId == gid || g.NavActivateInputId == gid) {
      ImGui::SetActiveID(gid, window);
      ImGui::SetFocusID(gid, window);
      ImGui::FocusWindow(window);
      // Keeps the left and right directions for the slider while it is active, so that they change
      // the value instead of moving the focus.
      g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
      if (typing_allowed && (tabbed || (clicked && g.IO.KeyCtrl) || g.NavActivateInputId == gid)) typing = true;
    }
  }
  if (typing) {
    const bool clamp = (flags & ImGuiSliderFlags_AlwaysClamp) != 0;
    // The text field takes the slider's place for this frame, so nothing below runs. Without
    // AlwaysClamp the bounds are null, and a typed value may lie outside [lo, hi].
    return ImGui::TempInputScalar(frame, gid, id, type, value, face.format, clamp ? lo : nullptr, clamp ? hi : nullptr);
  }

  // Decided before SliderBehavior, which drops the active ID on release; the frame of the release
  // is thus still painted as dragged.
  const app::SliderState state = g.ActiveId == gid ? app::SliderState::Dragged
                                 : hovered         ? app::SliderState::Hovered
                                                   : app::SliderState::Rest;
  const app::SliderLook look = app::slider_look(state);
  ImGui::RenderNavHighlight(frame, gid);
  ImGui::RenderFrame(frame.Min, frame.Max, ImGui::GetColorU32(to_vec4(look.frame)), true, style.FrameRounding);
  ImRect grab;
  // Draws nothing itself: it updates the value and returns the grab's rectangle, which is then
  // painted over the frame.
  const bool changed = ImGui::SliderBehavior(frame, gid, type, value, lo, hi, face.format, flags, &grab);
  // Lets callers use the toolkit's edit queries, such as IsItemDeactivatedAfterEdit, on this
  // slider.
  if (changed) ImGui::MarkItemEdited(gid);
  const bool has_grab = grab.Max.x > grab.Min.x;
  ImDrawList* dl = window->DrawList;
  if (has_grab) dl->AddRectFilled(grab.Min, grab.Max, ImGui::GetColorU32(to_vec4(look.grab)), style.GrabRounding);

  // Formatted after SliderBehavior, so the text shows this frame's value. The formatter cuts at
  // the buffer's end and returns the cut length, so at most 63 characters are viewed.
  char buf[64];
  std::string_view text = face.text.value_or(std::string_view());
  if (!face.text) text = std::string_view(buf, static_cast<size_t>(ImGui::DataTypeFormatString(buf, sizeof buf, type, value, face.format)));
  // A given but empty `face.text` ends here too: the caller gets a slider without text, not the
  // formatted value.
  if (text.empty()) return changed;
  ImFont* f = face.text_size > 0.0f ? font(face.text_size) : ImGui::GetFont();
  const float size = face.text_size > 0.0f ? face.text_size : ImGui::GetFontSize();
  need_glyphs(f, text);
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  // Centred in the frame, but never starting left of it: text wider than the frame loses its end,
  // not its beginning.
  const ImVec2 at(std::max(frame.Min.x, frame.GetCenter().x - ts.x * 0.5f), frame.GetCenter().y - ts.y * 0.5f);
  // Lays the whole text at the same place on each call and lets only one vertical band of it
  // through, so the bands join without a seam even inside a glyph.
  auto text_in = [&](float x0, float x1, app::Rgba colour) {
    if (x1 <= x0) return;
    const ImVec4 clip(x0, frame.Min.y, x1, frame.Max.y);
    dl->AddText(f, size, at, ImGui::GetColorU32(to_vec4(colour)), text.data(), text.data() + text.size(), 0.0f, &clip);
  };
  // Splits the frame at the grab's edges. In a frame from 0 to 200 with the grab at 90 to 110,
  // text from 70 to 130 shows its middle third in the grab's colour. Without a grab both edges are
  // the frame's right end, so the first band covers everything and the others are empty.
  const float gx0 = has_grab ? std::clamp(grab.Min.x, frame.Min.x, frame.Max.x) : frame.Max.x;
  const float gx1 = has_grab ? std::clamp(grab.Max.x, frame.Min.x, frame.Max.x) : frame.Max.x;
  text_in(frame.Min.x, gx0, look.text_on_frame);
  text_in(gx0, gx1, look.text_on_grab);
  text_in(gx1, frame.Max.x, look.text_on_frame);
  return changed;
}

// The pushes last until the destructor, so the object has to live in a scope that closes before
// the surrounding pushes are popped and before the window ends. TextDisabled is also the colour of
// an input field's hint.
FieldStyle::FieldStyle() {
  ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(kBgDeep));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, to_vec4(kBgDeep));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, to_vec4(kBgDeep));
  ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(kBorder));
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kText));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_vec4(kDim));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
}

FieldStyle::~FieldStyle() {
  // These counts must match the constructor's two variables and six colours; a push added there
  // needs its pop here.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(6);
}

// The item before has already added one spacing and the Dummy adds another, so height minus lift
// must come to px minus spacing for the promised distance. At spacing 8, 18 px needs 10; 4 px
// needs -4, which no item height can give, hence moving the cursor up first.
void vspace(float px) {
  const app::VSpaceItem item = app::vspace_item(px, ImGui::GetStyle().ItemSpacing.y);
  if (item.lift > 0.0f) ImGui::SetCursorPosY(ImGui::GetCursorPosY() - item.lift);
  ImGui::Dummy(ImVec2(0.0f, item.height));
}

// Text plus padding, unless the minimum is larger. Text 40 wide at size 14 needs 40 + 28 = 68 by
// 14 + 14 = 28, so a style height of 34 wins. styled_button takes its size from here too, so a
// layout planned with this function fits the button drawn.
ImVec2 button_size(std::string_view text, float min_width, const ButtonStyle& st) {
  const ImVec2 ts = font(st.text_size)->CalcTextSizeA(st.text_size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  return ImVec2(std::max(min_width, ts.x + 2.0f * kButtonPadding.x), std::max(st.height, ts.y + 2.0f * kButtonPadding.y));
}

float button_natural_width(std::string_view text, const ButtonStyle& st) { return button_size(text, 0.0f, st).x; }

bool styled_button(std::string_view text, float min_width, const ButtonStyle& st, bool enabled) {
  ImFont* f = font(st.text_size);
  need_glyphs(f, text);
  const ImVec2 text_size = f->CalcTextSizeA(st.text_size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  const ImVec2 size = button_size(text, min_width, st);
  const float width = size.x, height = size.y;

  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The ID comes from the text, so two buttons with the same text under one ID stack need a PushID
  // around them.
  ImGui::PushID(text.data(), text.data() + text.size());
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::InvisibleButton("##button", ImVec2(width, height));
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopID();

  // The toolkit's disabled fading ended with EndDisabled and the shapes are painted by hand, so
  // the alpha is applied here: at 0.6, 255 becomes 153.
  const float alpha = enabled ? 1.0f : ImGui::GetStyle().DisabledAlpha;
  auto faded = [alpha](app::Rgba c) {
    c.a = static_cast<uint8_t>(c.a * alpha);
    return to_u32(c);
  };
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(pos.x + width, pos.y + height);
  dl->AddRectFilled(pos, max, faded(st.fill), st.rounding);
  // A style with its own border keeps it in every state, so the press and hover outlines appear
  // only on styles without one.
  if (st.border) {
    dl->AddRect(pos, max, faded(*st.border), st.rounding, 0, 1.0f);
  } else if (enabled && held) {
    dl->AddRect(pos, max, IM_COL32(255, 255, 255, 255), st.rounding, 0, 1.0f);
  } else if (enabled && hovered) {
    dl->AddRect(pos, max, IM_COL32(150, 150, 150, 255), st.rounding, 0, 1.0f);
  }
  const ImVec2 tp(pos.x + (width - text_size.x) * 0.5f, pos.y + (height - text_size.y) * 0.5f);
  dl->AddText(f, st.text_size, tp, faded(st.text), text.data(), text.data() + text.size());
  if (hovered && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked && enabled;
}

namespace {
// Evaluated at the cursor when the button is placed, so the fraction is of the width left on the
// line, not of the whole page.
float available_fraction(float fraction) { return app::button_min_width(fraction, ImGui::GetContentRegionAvail().x); }
}  // namespace

// The values follow ButtonStyle's field order: fill, border, text, text size, height. The rounding
// is left at its default.
ButtonStyle primary_button_style() { return ButtonStyle{kGreen, std::nullopt, kOnGreen, 14.0f, 34.0f}; }
ButtonStyle secondary_button_style() { return ButtonStyle{kRaised, kBorder, kText, 14.0f, 32.0f}; }
ButtonStyle danger_button_style() { return ButtonStyle{kRed, std::nullopt, kText, 14.0f, 32.0f}; }

bool primary_button(std::string_view text, float fraction) {
  return styled_button(text, available_fraction(fraction), primary_button_style());
}

bool secondary_button(std::string_view text, float fraction) {
  return styled_button(text, available_fraction(fraction), secondary_button_style());
}

bool danger_button(std::string_view text, float fraction) {
  return styled_button(text, available_fraction(fraction), danger_button_style());
}

void draw_page_title_badge(std::string_view title, std::optional<std::string_view> badge) {
  strong_label(title, kHeadingSize);
  if (!badge) return;
  ImGui::SameLine(0.0f, 10.0f);
  constexpr float kBadgeSize = 11.0f;
  ImFont* f = font(kBadgeSize);
  need_glyphs(f, *badge);
  const ImVec2 ts = f->CalcTextSizeA(kBadgeSize, FLT_MAX, 0.0f, badge->data(), badge->data() + badge->size());
  // Ten pixels on either side of the text and 3.5 above and below: text 11 high gives a pill 18
  // high.
  const ImVec2 pill(ts.x + 20.0f, ts.y + 7.0f);
  // Centre the pill on the title line.
  const float title_h = font(kHeadingSize)->FontSize;
  ImVec2 pos = ImGui::GetCursorScreenPos();
  // An 18 px pill beside a 24 px title moves down by 3. A pill taller than the title stays at the
  // line's top instead of rising above it.
  pos.y += std::max(0.0f, (title_h - pill.y) * 0.5f);
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(pill);
  // Only the painting is skipped when the pill is out of view; its space is already taken, so
  // scrolling does not change the layout.
  if (!ImGui::IsItemVisible()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(pos.x + pill.x, pos.y + pill.y);
  const float r = pill.y * 0.5f;
  dl->AddRectFilled(pos, max, to_u32(kAmber), r);
  dl->AddRect(pos, max, IM_COL32(240, 212, 130, 255), r, 0, 1.2f);
  dl->AddText(f, kBadgeSize, ImVec2(pos.x + (pill.x - ts.x) * 0.5f, pos.y + (pill.y - ts.y) * 0.5f),
              to_u32(kOnAmber), badge->data(), badge->data() + badge->size());
}

void page_header(std::string_view title, std::string_view subtitle, std::optional<std::string_view> badge) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const app::PageColumn col = app::page_column(avail);
  vspace(18.0f);
  // The header's text is inset by 14 px on both sides of the page column, which is why 28 is taken
  // off the widths below: a column of 700 leaves 672.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + col.margin + 14.0f);
  // Setting the cursor moves only the next item; the group holds that left edge for the subtitle's
  // lines as well.
  ImGui::BeginGroup();
  ImGui::PushItemWidth(col.width - 28.0f);
  draw_page_title_badge(title, badge);
  if (!subtitle.empty()) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 4.0f));
    wrapped_label(subtitle, kSmallSize, kMuted, col.width - 28.0f);
    ImGui::PopStyleVar();
  }
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  vspace(8.0f);
}

void draw_statement_card(float width, std::string_view title, std::string_view body) {
  constexpr float kPadX = 14.0f, kPadY = 10.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The card's height is known only after its wrapped text is laid out, yet the background must
  // lie beneath. So the text goes to channel 1, the background afterwards to channel 0, and the
  // merge puts them in order. The toolkit does not nest such splits, so a caller must not have
  // split this draw list already.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + kPadX, start.y + kPadY));
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 4.0f));
  label(title, 14.0f, kGreen);
  wrapped_label(body, kSmallSize, kMuted, width - 2.0f * kPadX);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  // The last item is the group just closed, so this is the bottom of title and body together.
  const float content_bottom = ImGui::GetItemRectMax().y;
  const ImVec2 end(start.x + width, content_bottom + kPadY);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(start, end, to_u32(kPanel), 10.0f);
  dl->AddRect(start, end, to_u32(kBorder), 10.0f, 0, 1.0f);
  dl->ChannelsMerge();
  // The group claimed only the text's area. Going back and reserving the full card makes the next
  // item start below the padding, and makes the card the last item.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, end.y - start.y));
}

void draw_stat_cell(std::string_view value, std::string_view caption) {
  // Grouped so that SameLine after the call places the next cell beside the whole pair, not beside
  // the caption.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 2.0f));
  strong_label(value, 17.0f);
  label(caption, 10.5f, kMuted);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

}  // namespace ui
