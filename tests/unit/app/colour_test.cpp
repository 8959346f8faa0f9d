// Contrast as WCAG measures it, and the slider's colours in every state.
#include "app/colour.h"

#include <gtest/gtest.h>

namespace {

using namespace app;
using namespace app::palette;

TEST(Colour, ContrastRatiosFollowRelativeLuminance) {
  struct Case {
    const char* what;
    Rgba a, b;
    double ratio;
  };
  const Case cases[] = {
      {"black on white, the largest", rgb(0, 0, 0), rgb(255, 255, 255), 21.0},
      {"a colour on itself, the smallest", kGreen, kGreen, 1.0},
      {"light text on the full accent green", kText, kGreen, 1.63},
      {"dark on-green text on the full accent green", kOnGreen, kGreen, 8.65},
      {"mid grey 119 on white, the 4.5 threshold", rgb(119, 119, 119), rgb(255, 255, 255), 4.48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.005);
    EXPECT_DOUBLE_EQ(contrast_ratio(c.a, c.b), contrast_ratio(c.b, c.a));
  }
  EXPECT_DOUBLE_EQ(relative_luminance(rgb(0, 0, 0)), 0.0);
  EXPECT_NEAR(relative_luminance(rgb(255, 255, 255)), 1.0, 1e-12);
  // Green weighs most, blue least.
  EXPECT_GT(relative_luminance(rgb(0, 255, 0)), relative_luminance(rgb(255, 0, 0)));
  EXPECT_GT(relative_luminance(rgb(255, 0, 0)), relative_luminance(rgb(0, 0, 255)));
}

TEST(Colour, BlendingPaintsWithTheTopColoursAlpha) {
  EXPECT_EQ(blend_over(kGreen, kBgDeep), kGreen);
  EXPECT_EQ(blend_over(Rgba{52, 211, 153, 0}, kBgDeep), kBgDeep);
  EXPECT_EQ(blend_over(Rgba{255, 255, 255, 51}, rgb(0, 0, 0)), rgb(51, 51, 51));
  EXPECT_EQ(blend_over(Rgba{200, 100, 0, 128}, rgb(0, 100, 200)), rgb(100, 100, 100));
  EXPECT_EQ(blend_over(Rgba{1, 2, 3, 128}, Rgba{9, 9, 9, 10}).a, 255);  // the result is opaque
}

TEST(Colour, TheReadableTextIsTheBetterOfLightAndDark) {
  EXPECT_EQ(readable_text_on(kBgDeep), kText);
  EXPECT_EQ(readable_text_on(kRaised), kText);
  EXPECT_EQ(readable_text_on(kGreen), kOnGreen);
  EXPECT_EQ(readable_text_on(kAmber), kOnGreen);
}

TEST(Colour, SliderDigitsReadOnFrameAndGrabInEveryState) {
  for (SliderState state : {SliderState::Rest, SliderState::Hovered, SliderState::Dragged}) {
    SCOPED_TRACE(static_cast<int>(state));
    const SliderLook look = slider_look(state);
    EXPECT_EQ(look.frame.a, 255);
    const Rgba grab = blend_over(look.grab, look.frame);
    EXPECT_GE(contrast_ratio(look.text_on_frame, look.frame), 4.5);
    EXPECT_GE(contrast_ratio(look.text_on_grab, grab), 4.5);
    // The grab stands out from the frame it slides in.
    EXPECT_GT(contrast_ratio(grab, look.frame), 1.5);
  }
  // Dragged, the grab is the full accent and the digits on it turn dark.
  EXPECT_EQ(slider_look(SliderState::Dragged).grab, kGreen);
  EXPECT_EQ(slider_look(SliderState::Dragged).text_on_grab, kOnGreen);
  EXPECT_EQ(slider_look(SliderState::Rest).text_on_grab, kText);
}

TEST(Colour, ChosenEntriesChipsAndTabsReadOnTheirFill) {
  // What lies under an entry: the page, its panels and cards, the pop-ups, a raised row.
  const Rgba unders[] = {kBgDeep, kBg, kPanel, kRaised};
  // The entries' own text colours: the theme's plain grey, strong, muted, accent.
  const Rgba owns[] = {kLabelGrey, kText, kMuted, kGreen};
  for (const Rgba& under : unders) {
    for (const Rgba& own : owns) {
      for (int bits = 0; bits < 8; ++bits) {
        const bool selected = bits & 1, hovered = bits & 2, held = bits & 4;
        SCOPED_TRACE(testing::Message() << "own " << int(own.r) << "," << int(own.g) << " over " << int(under.r) << ","
                                        << int(under.g) << (selected ? " selected" : "") << (hovered ? " hovered" : "")
                                        << (held ? " held" : ""));
        const ChoiceLook look = choice_look(own, selected, hovered, held);
        const Rgba fill = look.fill ? blend_over(*look.fill, under) : under;
        EXPECT_GE(contrast_ratio(look.text, fill), 4.5);
      }
      // The fill tells which entry is chosen.
      EXPECT_EQ(choice_look(own, true, false, false).fill, kSelectionFill);
      EXPECT_EQ(choice_look(own, false, false, false).fill, std::nullopt);
      EXPECT_EQ(choice_look(own, false, false, false).text, own);
    }
  }
  // The theme's grey on the selection fill over a pop-up: the hard read it was.
  EXPECT_LT(contrast_ratio(kLabelGrey, blend_over(kSelectionFill, kPanel)), 2.5);
  EXPECT_NEAR(contrast_ratio(choice_look(kLabelGrey, true, false, false).text, blend_over(kSelectionFill, kPanel)), 6.60,
              0.01);
  for (bool chosen : {true, false}) {
    const ChipColours c = chip_colours(chosen);
    EXPECT_GE(contrast_ratio(c.text, c.fill), 4.5) << chosen;
  }
  EXPECT_EQ(chip_colours(true).fill, kGreen);
}

TEST(Colour, ThePartyIconStandsOutWhereverItSits) {
  // Each part of the drawing against its own tile, at least the 3:1 that
  // graphics need; the tile against the rating flash's amber card.
  const PartyIconColours& icon = kPartyIcon;
  const Rgba parts[] = {icon.cone, icon.streamer, icon.bits[0], icon.bits[1], icon.bits[2]};
  for (const Rgba& part : parts) EXPECT_GE(contrast_ratio(part, icon.tile), 3.0) << int(part.r) << "," << int(part.g);
  EXPECT_GE(contrast_ratio(icon.tile, kAmber), 3.0);
  // Straight on the amber card the cone would vanish: the reason for the tile.
  EXPECT_LT(contrast_ratio(icon.cone, kAmber), 1.5);
}

}  // namespace
