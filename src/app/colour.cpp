/*
 * Measures contrast between colours and picks fills and text colours for the interface's controls
 * from it. The look functions take a control's state, choose a fill from the palette and mostly
 * let readable_text_on choose the text. Translucent fills are first flattened with blend_over,
 * because the contrast measure ignores alpha.
 */
#include "app/colour.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

double linear_channel(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Adding 127 rounds to the nearest value instead of down. 52 over 11 at alpha 77 is 5962 / 255 =
// 23.4, stored as 23.
uint8_t mix_channel(uint8_t top, uint8_t under, uint8_t alpha) {
  const int v = (top * alpha + under * (255 - alpha) + 127) / 255;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

double relative_luminance(Rgba c) {
  return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) + 0.0722 * linear_channel(c.b);
}

double contrast_ratio(Rgba a, Rgba b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  // The 0.05 keeps the divisor above zero for black; white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgba blend_over(Rgba top, Rgba under) {
  return rgb(mix_channel(top.r, under.r, top.a), mix_channel(top.g, under.g, top.a), mix_channel(top.b, under.b, top.a));
}

Rgba readable_text_on(Rgba fill) {
  return contrast_ratio(palette::kText, fill) >= contrast_ratio(palette::kOnGreen, fill) ? palette::kText
                                                                                           : palette::kOnGreen;
}

ChoiceLook choice_look(Rgba own, bool selected, bool hovered, bool held) {
  using namespace palette;
  // The toolkit's order: pressed over hovered over selected.
  if (held && hovered) return {kGreenPressed, readable_text_on(kGreenPressed)};
  // The pointer hides the selection fill, so a selected entry is then told apart only by its
  // strong text.
  if (hovered) return {kRaised, selected ? kText : own};
  if (selected) return {kSelectionFill, kText};
  return {std::nullopt, own};
}

ChipColours chip_colours(bool chosen) {
  using namespace palette;
  return chosen ? ChipColours{kGreen, readable_text_on(kGreen)} : ChipColours{kRaised, kMuted};
}

SliderLook slider_look(SliderState state) {
  using namespace palette;
  Rgba grab = kGreen;
  if (state == SliderState::Rest) grab.a = 77;  // 30 %
  if (state == SliderState::Hovered) grab.a = 102;  // 40 %
  const Rgba frame = kBgDeep;
  // Except while dragged the grab is translucent, so its text is judged against the colour seen
  // once it lies on the frame.
  return SliderLook{frame, grab, readable_text_on(frame), readable_text_on(blend_over(grab, frame))};
}

}  // namespace app
