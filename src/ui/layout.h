#pragma once
// Edge and central panels inside the current window. The toolkit has no
// panels sized by their content: a top or bottom panel takes the height its
// content took in the previous frame (at least 20), a side panel a fixed
// width, and the central panel what is left. Panels are taken off the free
// region in the order they are added.
#include <imgui.h>

#include <functional>

#include "app/colour.h"
#include "app/geometry.h"

namespace app {
struct AppState;
}

namespace ui {

struct PanelStyle {
  app::Rgba fill;
  ImVec2 margin;           // inner margin: x left and right, y top and bottom
  bool separator = false;  // a 1 px line in the border colour on the inner edge
};

class PanelLayout {
 public:
  // The free region is what is left of the current window's content region.
  PanelLayout();

  // The bottom panel's rectangle (screen coordinates).
  app::Rect bottom(const char* id, const PanelStyle& style, const std::function<void()>& body);
  void top(const char* id, const PanelStyle& style, const std::function<void()>& body);
  void right(const char* id, float width, const PanelStyle& style, const std::function<void()>& body);
  void left(const char* id, float width, const PanelStyle& style, const std::function<void()>& body);
  // Fills whatever is left; no panel should follow it.
  void central(const char* id, const PanelStyle& style, const std::function<void()>& body);

  static constexpr float kMinHeight = 20.0f;

 private:
  // Draws a panel into the rectangle and returns its content's height.
  float panel(const char* id, ImVec2 min, ImVec2 max, const PanelStyle& style, const std::function<void()>& body);
  float content_height(const char* id, const PanelStyle& style);

  // Keeps the content height for the next frame; notes a change.
  void remember_height(const char* id, float used);

  ImVec2 min_, max_;
  ImGuiID scope_;
};

// Whether, since the last call, a top or bottom panel's content took another
// height than the one it was drawn with, or another part of the frame said
// it was laid out off: the frame built is off (its content cut at the
// window's edge, or a gap) and must not be shown.
bool take_layout_unsettled();
// Says that the frame being built was laid out with another size than its
// content took.
void note_layout_unsettled();

// Ends the current table, one whose columns fit their content: the toolkit
// sizes such columns by what they held in the last frame, so a frame whose
// content takes other widths (a new table, other rows) is noted as laid out
// off and built again before it is shown.
void end_fitted_table();

// In such a table, after BeginTable and before its columns are set up: the
// width `column` may take so that the table stays within the width it was
// given while the other columns take what their content took in the last
// pass (app::give_way_width). Set that column up fixed at this width and wrap
// its content at it; where the other columns then come out otherwise,
// end_fitted_table has the frame built again.
float give_way_column_width(int column, float natural, float least);

// At most this many passes build one frame.
inline constexpr int kLayoutPasses = 3;
// Builds one frame with `build` (from a new frame to its draw data), then
// builds it again over the same input while its layout was off, so that only
// a settled frame is shown. `build(true)` is such a repeated pass: no new
// input is to be read. Returns the number of passes.
int build_settled_frame(const std::function<void(bool again)>& build);

// A region exactly `width` wide at the cursor: widgets inside measure their
// available width against it. Its height is its content's.
void fixed_width_region(const char* id, float width, const std::function<void()>& body);
// Two such regions side by side, `gap` apart.
void two_column_region(const char* id, float left_width, float gap, float right_width,
                       const std::function<void()>& left, const std::function<void()>& right);

// One horizontal row whose items sit centred on a line `height` tall (the
// tallest item's height). `item(h)` goes before each item h tall; the row is
// one group, so what follows starts under its whole height.
class CentredRow {
 public:
  explicit CentredRow(float height);
  ~CentredRow();
  CentredRow(const CentredRow&) = delete;
  CentredRow& operator=(const CentredRow&) = delete;
  // Every item but the first goes on the same line, `spacing` after the
  // previous one (the toolkit's spacing when negative).
  void item(float h, float spacing = -1.0f);
  float height() const { return height_; }

 private:
  float y0_ = 0;
  float height_ = 0;
  bool first_ = true;
};
// The height of a one-line label at `size`, and of a framed widget (slider,
// text box) in the current font.
float label_height(float size);
float frame_height();

// A framed card `width` wide whose body gets the width less the margins.
struct CardStyle {
  app::Rgba fill;
  app::Rgba border;
  float border_width = 1.0f;
  float margin = 16.0f;
  float rounding = 12.0f;
};
CardStyle default_card_style();  // panel fill, border colour, margin 16, radius 12
void card(const char* id, float width, const CardStyle& style, const std::function<void()>& body);
// A default-style card across the width still available.
void full_width_card(const char* id, const std::function<void()>& body);

// A page body: `width` less 14 px on each side, in two columns 16 px apart,
// the left one taking `left_share` of it.
void two_column_page(const char* id, float width, float left_share, const std::function<void()>& left,
                     const std::function<void()>& right);


// The page column under a page header: a scroll area (optional), a row with
// the side margin, and the framed column whose body gets the column width W.
void draw_page_column(app::AppState& app, bool scroll, const std::function<void(app::AppState&, float)>& body);

}  // namespace ui
