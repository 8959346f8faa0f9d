#include "app/layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using app::button_row_widths;
using app::RowButtonWidth;

// The distance from one widget's bottom to the next one's top around a space:
// the toolkit's spacing after the first, the space item, and the spacing
// after it.
float gap_around(const app::VSpaceItem& item, float spacing) { return spacing - item.lift + item.height + spacing; }

TEST(Layout, EverySpaceComesOnTopOfTheItemSpacing) {
  for (float spacing : {8.0f, 4.0f, 0.0f}) {
    for (float px : {0.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 18.0f, 20.0f}) {
      const app::VSpaceItem item = app::vspace_item(px, spacing);
      EXPECT_FLOAT_EQ(gap_around(item, spacing), px + spacing) << "px " << px << " spacing " << spacing;
      EXPECT_GE(item.lift, 0.0f);
      EXPECT_GE(item.height, 0.0f);
    }
  }
}

TEST(Layout, SmallSpacesNoLongerDrawAsTheLargeOnes) {
  // 2, 4 and 6 points used to come out as 16 with the spacing of 8.
  EXPECT_FLOAT_EQ(gap_around(app::vspace_item(2.0f, 8.0f), 8.0f), 10.0f);
  EXPECT_FLOAT_EQ(gap_around(app::vspace_item(6.0f, 8.0f), 8.0f), 14.0f);
  // The larger spaces keep their item: px - spacing tall, nothing lifted.
  const app::VSpaceItem big = app::vspace_item(18.0f, 8.0f);
  EXPECT_FLOAT_EQ(big.lift, 0.0f);
  EXPECT_FLOAT_EQ(big.height, 10.0f);
  // A negative space is no space.
  EXPECT_FLOAT_EQ(gap_around(app::vspace_item(-5.0f, 8.0f), 8.0f), 8.0f);
}

TEST(Layout, ButtonRowWidthsTakeTheirShareOfWhatIsLeft) {
  struct Case {
    const char* what;
    float row;
    std::vector<RowButtonWidth> buttons;
    std::vector<float> widths;
  };
  // Dialog bodies are 460 wide with a gap of 10; a 14 pt button's natural
  // width is its text (14 per Chinese character) plus 28.
  const Case cases[] = {
      {"继续对局 / 结束并看小结: the text outgrows half of what is left", 460.0f, {{0.5f, 84.0f}, {0.5f, 112.0f}},
       {230.0f, 112.0f}},
      {"取消 / 清除并生效: half of the 220 left", 460.0f, {{0.5f, 56.0f}, {0.5f, 98.0f}}, {230.0f, 110.0f}},
      {"取消 / 导入", 460.0f, {{0.4f, 56.0f}, {0.6f, 56.0f}}, {184.0f, 159.6f}},
      {"three in a row", 500.0f, {{0.5f, 40.0f}, {0.2f, 40.0f}, {0.2f, 40.0f}}, {250.0f, 48.0f, 40.0f}},
      {"fraction 1 fills the row", 300.0f, {{1.0f, 50.0f}}, {300.0f}},
      {"fraction 0 is as narrow as its text", 300.0f, {{0.0f, 50.0f}}, {50.0f}},
      {"no room left gives the natural width", 100.0f, {{1.0f, 120.0f}, {0.5f, 60.0f}}, {120.0f, 60.0f}},
  };
  for (const Case& c : cases) {
    const std::vector<float> got = button_row_widths(c.row, 10.0f, c.buttons);
    ASSERT_EQ(got.size(), c.widths.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.widths[i], 1e-3) << c.what << ", button " << i;
  }
}

TEST(Layout, AColumnGivesWayOnlyWhereTheRowHasNoRoomForIt) {
  struct Case {
    const char* what;
    float room, natural, least, width;
  };
  const Case cases[] = {
      {"fits: its own width, rounded up so the text stays whole", 100.0f, 60.4f, 22.0f, 61.0f},
      {"fits exactly", 61.0f, 60.4f, 22.0f, 61.0f},
      {"too wide: the room, in whole pixels", 50.7f, 96.5f, 22.0f, 50.0f},
      {"a fraction short of its rounded width", 60.7f, 60.4f, 22.0f, 60.0f},
      {"no room: never below the least", 10.0f, 96.5f, 21.6f, 22.0f},
      {"a negative room", -30.0f, 96.5f, 21.6f, 22.0f},
      {"the least outgrows the text", 100.0f, 12.0f, 21.6f, 22.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(app::give_way_width(c.room, c.natural, c.least), c.width) << c.what;
}

TEST(Layout, ItemsCentredOnTheirLine) {
  EXPECT_FLOAT_EQ(app::centred_offset(27.0f, 11.0f), 8.0f);
  EXPECT_FLOAT_EQ(app::centred_offset(20.0f, 11.5f), 4.25f);
  EXPECT_FLOAT_EQ(app::centred_offset(15.0f, 15.0f), 0.0f);
  // An item taller than the line starts at its top.
  EXPECT_FLOAT_EQ(app::centred_offset(14.0f, 21.0f), 0.0f);
}

}  // namespace

namespace {

TEST(Layout, TooltipsStayInsideTheWindowBesideThePointer) {
  const app::Rect window{0.0f, 0.0f, 1240.0f, 680.0f};
  struct Case {
    const char* what;
    app::Vec2 mouse, size, at;
  };
  const Case cases[] = {
      {"room everywhere: right of and below the pointer", {100, 100}, {200, 50}, {116, 120}},
      {"near the right edge: left of the pointer", {1200, 100}, {300, 50}, {892, 120}},
      {"near the bottom: above the pointer", {100, 660}, {200, 60}, {116, 592}},
      {"in the bottom-right corner: above and left", {1230, 670}, {300, 80}, {922, 582}},
      {"too wide for either side: against the left margin", {500, 100}, {1000, 40}, {8, 120}},
      {"wider than the window: from the top-left margin", {600, 300}, {1300, 700}, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(app::place_tooltip(c.mouse, c.size, window, 8.0f), c.at);
  }
  // Whatever the pointer, a tooltip that fits the window stays 8 inside it.
  for (float mx = 0.0f; mx <= 1240.0f; mx += 31.0f) {
    for (float my = 0.0f; my <= 680.0f; my += 17.0f) {
      for (app::Vec2 size : {app::Vec2{420, 90}, app::Vec2{1224, 40}, app::Vec2{60, 664}}) {
        const app::Vec2 at = app::place_tooltip({mx, my}, size, window, 8.0f);
        ASSERT_GE(at.x, 8.0f);
        ASSERT_GE(at.y, 8.0f);
        ASSERT_LE(at.x + size.x, 1232.0f) << mx << "," << my;
        ASSERT_LE(at.y + size.y, 672.0f) << mx << "," << my;
      }
    }
  }
}

}  // namespace
