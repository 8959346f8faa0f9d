#pragma once
// The font set: DejaVu Sans for Latin and symbols with Noto Sans CJK SC
// behind it for Chinese, DejaVu Sans Mono for the monospace style. Each font
// file is read once and shared by every size.
#include <imgui.h>

#include <string_view>

namespace ui {

// Text styles of the theme, in points.
inline constexpr float kHeadingSize = 21.0f;
inline constexpr float kBodySize = 14.0f;
inline constexpr float kButtonSize = 14.0f;
inline constexpr float kSmallSize = 12.0f;
inline constexpr float kMonoSize = 13.0f;

enum class FontFamily { Proportional, Monospace };

struct FontReport {
  bool sans = false;
  bool cjk = false;
  bool mono = false;
  int atlas_width = 0;
  int atlas_height = 0;
};

// Builds the atlas of every size the program uses. Missing fonts are
// skipped. It needs no GUI context, so it may run on a thread of its own
// while the window is being created (nothing else touches the fonts then).
ImFontAtlas* build_font_atlas(FontReport* report = nullptr);
// Once the GUI context holds the atlas: makes the body size the default.
void use_font_atlas(ImGuiIO& io);
// A small atlas holding only the characters of `text` at one size (the
// second start's notice box).
void install_fonts_for_text(ImGuiIO& io, std::string_view text, float size);

// The font of the registered size nearest to `size`.
ImFont* font(float size, FontFamily family = FontFamily::Proportional);

// Pushes a font for the lifetime of the object.
class FontScope {
 public:
  explicit FontScope(float size, FontFamily family = FontFamily::Proportional) { ImGui::PushFont(font(size, family)); }
  ~FontScope() { ImGui::PopFont(); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
};

}  // namespace ui
