#pragma once
// Colours as plain values, so the logic never needs the GUI toolkit.
#include <cstdint>
#include <optional>

namespace app {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Rgba&) const = default;
};

constexpr Rgba rgb(uint8_t r, uint8_t g, uint8_t b) { return Rgba{r, g, b, 255}; }

// The one dark palette.
namespace palette {
inline constexpr Rgba kBgDeep = rgb(11, 15, 20);
inline constexpr Rgba kBg = rgb(17, 22, 29);
inline constexpr Rgba kPanel = rgb(22, 28, 37);
inline constexpr Rgba kRaised = rgb(28, 35, 46);
inline constexpr Rgba kBorder = rgb(35, 45, 58);
inline constexpr Rgba kText = rgb(232, 237, 242);
inline constexpr Rgba kMuted = rgb(139, 151, 166);
inline constexpr Rgba kDim = rgb(91, 102, 116);
inline constexpr Rgba kGreen = rgb(52, 211, 153);
inline constexpr Rgba kGreenPressed = rgb(31, 157, 109);
inline constexpr Rgba kAmber = rgb(245, 183, 78);
inline constexpr Rgba kRed = rgb(239, 68, 68);
inline constexpr Rgba kBlue = rgb(96, 165, 250);
inline constexpr Rgba kFelt = rgb(15, 61, 44);
inline constexpr Rgba kOnGreen = rgb(6, 35, 26);  // dark text on green fills
inline constexpr Rgba kOnAmber = rgb(51, 33, 10);  // dark text on amber fills
inline constexpr Rgba kWhite = rgb(255, 255, 255);
// The toolkit's own grey for labels without a colour of their own.
inline constexpr Rgba kLabelGrey = rgb(140, 140, 140);
// Selected entries and selected text: the accent green at 35 %.
inline constexpr Rgba kSelectionFill = Rgba{52, 211, 153, 89};
}  // namespace palette

// Toast accent colours by kind.
namespace toast_colour {
inline constexpr Rgba kSuccess = palette::kGreen;
inline constexpr Rgba kError = palette::kRed;
inline constexpr Rgba kWarning = palette::kAmber;
inline constexpr Rgba kInfo = palette::kBlue;
inline constexpr Rgba kUngraded = palette::kMuted;
}  // namespace toast_colour

// Readability of text on a fill, as WCAG measures it: the relative
// luminance of an sRGB colour (alpha ignored), 0 to 1, and the contrast
// ratio of two colours, 1 to 21.
double relative_luminance(Rgba c);
double contrast_ratio(Rgba a, Rgba b);
// `top` painted with its alpha over the opaque `under`, as the renderer
// blends (per channel, in sRGB values).
Rgba blend_over(Rgba top, Rgba under);
// Of the light text colour and the dark on-green one, the one that reads
// better on `fill`.
Rgba readable_text_on(Rgba fill);

// A selectable entry, chip or tab: the fill the toolkit paints under it
// (none at rest; the selection fill, translucent, when selected; the raised
// colour under the pointer; the pressed green while held) and its text's
// colour. `own` is the entry's text colour at rest and under the pointer;
// on the selection fill and on the pressed green the text takes the colour
// that reads there (the strong text, the dark on-green), whatever `own` is.
struct ChoiceLook {
  std::optional<Rgba> fill;
  Rgba text;
};
ChoiceLook choice_look(Rgba own, bool selected, bool hovered, bool held);
// A chip of a row in which one is chosen (the street chips of the reviews):
// the chosen one the full accent with the dark on-green text, the others
// raised with muted text.
struct ChipColours {
  Rgba fill, text;
};
ChipColours chip_colours(bool chosen);

// The drawn party popper: a cone, three bits and a streamer on a dark tile
// of its own, so that it reads alike on the light flash and the dark toasts.
struct PartyIconColours {
  Rgba tile, cone, streamer;
  Rgba bits[3];
};
inline constexpr PartyIconColours kPartyIcon{palette::kBgDeep, palette::kAmber, palette::kText,
                                             {palette::kRed, palette::kBlue, palette::kGreen}};

// A slider: its frame, the grab sliding in it, and the text over each.
enum class SliderState : uint8_t { Rest, Hovered, Dragged };
struct SliderLook {
  Rgba frame;  // opaque
  Rgba grab;   // painted over the frame
  Rgba text_on_frame;
  Rgba text_on_grab;
};
// Dim accent grab at rest, a little brighter under the pointer, the full
// accent while dragged; the digits switch to dark where they lie on it.
SliderLook slider_look(SliderState state);

}  // namespace app
