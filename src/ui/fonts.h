#pragma once
// The font set: DejaVu Sans for Latin and symbols with Noto Sans CJK SC
// behind it for Chinese, DejaVu Sans Mono for the monospace style, with a
// font of its own for every size the views draw in. The first atlas holds
// ASCII at the sizes the views use, so it is ready at once; the first
// rebuild with nothing waiting once the first frame is shown adds every
// character of the program's own text literals (collected when
// the program is built) at every size, and every later rebuild copies them
// from it. Any other size is added once a view asks for it (font()), and any
// other character (a text from the service or the player), at the size it is
// drawn in, once a drawn text needs it (need_glyphs): the atlas is rebuilt
// from the font files on a thread of its own and swapped in by the window
// between two frames.
#include <imgui.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window_handle.h"

namespace ui {

// Text styles of the theme, in points.
inline constexpr float kHeadingSize = 21.0f;
inline constexpr float kBodySize = 14.0f;
inline constexpr float kButtonSize = 14.0f;
inline constexpr float kSmallSize = 12.0f;
inline constexpr float kMonoSize = 13.0f;

enum class FontFamily { Proportional, Monospace };

// Finds the font files and builds the first atlas: ASCII at the sizes the
// views use. It needs no GUI context, so it may run on a thread of its own while the window
// is being created (nothing else touches the fonts then).
ImFontAtlas* build_font_atlas();
// Once the GUI context holds the atlas: makes the body size the default; a
// finished rebuild asks `window` for a repaint.
void use_font_atlas(ImGuiIO& io, app::WindowRef window);
// A small atlas holding only the characters of `text` at one size (the
// second start's notice box).
void install_fonts_for_text(ImGuiIO& io, std::string_view text, float size);

// The font for texts of `size`: built at that size (the next half point up
// for a size between two), so no text is drawn scaled up. A size the atlas
// does not hold yet is asked for, and meanwhile the nearest font stands in
// (the frame then counts as awaiting glyphs).
ImFont* font(float size, FontFamily family = FontFamily::Proportional);

// Asks for the characters of `text` that the current font (or `f`) lacks.
// Every view that draws a text calls this with the text and the font it is
// drawn in.
void need_glyphs(std::string_view text);
void need_glyphs(ImFont* f, std::string_view text);

// Between two frames, on the main thread. Takes a rebuilt atlas when one has
// arrived: it replaces the GUI context's atlas, and the caller uploads its
// texture again. True when it did.
bool swap_in_rebuilt_atlas(ImGuiIO& io);
// Starts a rebuild when characters wait and no rebuild runs; with nothing
// waiting and `own_characters`, the one that adds the program's own
// characters, once (the window allows it once its first frame is shown, so
// that it does not hold up the first screen). With `own_characters` the
// rebuild's thread also hands the heap's free pages back once it has sent
// the atlas.
void start_due_rebuild(bool own_characters = true);
// Whether a text drawn since the last call needed a character or a size that
// a running or due rebuild will bring (the frame shows a fallback glyph or a
// stand-in font in its place).
bool take_glyphs_awaited();

// The characters a running or due rebuild will bring, as UTF-8 (for the log).
std::string awaited_glyphs_text();

namespace testing {
// The next `n` rebuild threads fail to start (as when the system has no
// thread to give), or the next `n` rebuilds fail on their thread.
void fail_next_rebuild_starts(int n);
void fail_next_rebuilds(int n);
// The sizes the atlas in use was built with, each with its family.
std::vector<std::pair<float, FontFamily>> built_sizes();
}  // namespace testing

// Pushes a font for the lifetime of the object.
class FontScope {
 public:
  explicit FontScope(float size, FontFamily family = FontFamily::Proportional) { ImGui::PushFont(font(size, family)); }
  ~FontScope() { ImGui::PopFont(); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
};

}  // namespace ui
