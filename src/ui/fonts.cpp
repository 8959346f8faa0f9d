#include "ui/fonts.h"

#include <imgui_freetype.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "util/file.h"
#include "util/unicode.h"

#include "ui/own_glyphs.inc"

namespace ui {

namespace {

// Every size the views draw text at. Sizes used only by program texts with a
// few glyphs (the logo's spade) carry only the program's own characters.
constexpr float kFullSizes[] = {10.5f, 11.0f, 12.0f, 13.0f, 13.5f, 14.0f, 15.0f, 17.0f, 21.0f, 22.0f};
constexpr float kOwnOnlySizes[] = {34.0f};

struct LoadedFont {
  std::string bytes;
  int index = 0;
  // Line height (ascender - descender) per em. Sizes name the line height,
  // so a merged font is scaled by its ratio to the base font's, which keeps
  // one em for both.
  double height_per_em = 1.0;
};

double height_per_em(const std::string& bytes, int index) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 1.0;
  double r = 1.0;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                         index, &face) == 0) {
    if (face->units_per_EM > 0 && face->ascender - face->descender > 0)
      r = static_cast<double>(face->ascender - face->descender) / face->units_per_EM;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return r;
}

struct Registry {
  std::optional<LoadedFont> sans, cjk, mono;
  ImVector<ImWchar> full_ranges;
  ImVector<ImWchar> own_ranges;
  std::vector<std::pair<float, ImFont*>> proportional;
  std::vector<std::pair<float, ImFont*>> monospace;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::optional<LoadedFont> load(const std::optional<platform::FontFile>& f) {
  if (!f) return std::nullopt;
  auto bytes = util::read_file(f->path);
  if (!bytes || bytes->empty()) return std::nullopt;
  LoadedFont lf{std::move(*bytes), f->index, 1.0};
  lf.height_per_em = height_per_em(lf.bytes, lf.index);
  return lf;
}

// Symbols the pages draw besides those in the program's texts (cards, marks,
// arrows, fractions, circled numbers), so service texts using them show too.
constexpr const char* kExtraSymbols = "♠♥♦♣♤♡♢♧√✓✔✗✘★☆↗↘↑↓←→↔↻↺‹›«»▲▼△▽◆◇●○■□½⅓⅔¼¾①②③④⑤⑥⑦⑧⑨⑩≈≠≤≥±×÷—–…·•";

const ImWchar* own_ranges_ptr() { return reinterpret_cast<const ImWchar*>(kOwnGlyphRanges); }

// Adds one font at `size`: the first available of `chain` as base, the others
// merged behind it (glyphs already present are kept).
ImFont* add_chain(ImGuiIO& io, std::initializer_list<const LoadedFont*> chain, float size, const ImWchar* ranges) {
  ImFont* result = nullptr;
  bool merge = false;
  double base_ratio = 1.0;
  for (const LoadedFont* lf : chain) {
    if (!lf) continue;
    if (!merge) base_ratio = lf->height_per_em;
    const float this_size = static_cast<float>(size * lf->height_per_em / base_ratio);
    ImFontConfig cfg;
    // Marked as owned so that the atlas does not copy the file for every size;
    // the registry keeps the bytes, and release_font_data() takes the mark
    // back before the atlas could free them.
    cfg.FontDataOwnedByAtlas = true;
    cfg.FontNo = lf->index;
    cfg.MergeMode = merge;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    ImFont* f = io.Fonts->AddFontFromMemoryTTF(const_cast<char*>(lf->bytes.data()), static_cast<int>(lf->bytes.size()),
                                               this_size, &cfg, ranges);
    if (!merge) result = f;
    merge = true;
  }
  if (!result) {
    ImFontConfig cfg;
    cfg.SizePixels = size;
    result = io.Fonts->AddFontDefault(&cfg);
  }
  return result;
}

// The atlas never frees the registry's bytes.
void release_font_data(ImFontAtlas* atlas) {
  for (ImFontConfig& cfg : atlas->ConfigData) cfg.FontDataOwnedByAtlas = false;
}

}  // namespace

FontReport install_fonts(ImGuiIO& io) {
  Registry& r = registry();
  r.sans = load(platform::find_sans_font());
  r.cjk = load(platform::find_cjk_font());
  r.mono = load(platform::find_mono_font());

  {
    ImFontGlyphRangesBuilder b;
    b.AddRanges(io.Fonts->GetGlyphRangesDefault());
    b.AddRanges(own_ranges_ptr());
    b.AddText(kExtraSymbols);
    r.own_ranges.clear();
    b.BuildRanges(&r.own_ranges);
  }
  {
    ImFontGlyphRangesBuilder b;
    b.AddRanges(io.Fonts->GetGlyphRangesDefault());
    b.AddRanges(own_ranges_ptr());
    b.AddText(kExtraSymbols);
    b.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
    static const ImWchar kPunctuation[] = {0x2000, 0x206F, 0x3000, 0x303F, 0xFF00, 0xFFEF, 0};
    b.AddRanges(kPunctuation);
    r.full_ranges.clear();
    b.BuildRanges(&r.full_ranges);
  }

  io.Fonts->Clear();
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  io.Fonts->TexGlyphPadding = 1;
  const LoadedFont* sans = r.sans ? &*r.sans : nullptr;
  const LoadedFont* cjk = r.cjk ? &*r.cjk : nullptr;
  const LoadedFont* mono = r.mono ? &*r.mono : nullptr;

  r.proportional.clear();
  r.monospace.clear();
  // The body size first: it is the default font.
  r.proportional.emplace_back(kBodySize, add_chain(io, {sans, cjk}, kBodySize, r.full_ranges.Data));
  for (float s : kFullSizes) {
    if (s == kBodySize) continue;
    r.proportional.emplace_back(s, add_chain(io, {sans, cjk}, s, r.full_ranges.Data));
  }
  for (float s : kOwnOnlySizes) r.proportional.emplace_back(s, add_chain(io, {sans, cjk}, s, r.own_ranges.Data));
  r.monospace.emplace_back(kMonoSize, add_chain(io, {mono, cjk}, kMonoSize, r.full_ranges.Data));

  io.Fonts->Build();
  release_font_data(io.Fonts);
  io.FontDefault = r.proportional.front().second;

  FontReport rep;
  rep.sans = sans != nullptr;
  rep.cjk = cjk != nullptr;
  rep.mono = mono != nullptr;
  rep.atlas_width = io.Fonts->TexWidth;
  rep.atlas_height = io.Fonts->TexHeight;
  return rep;
}

void install_fonts_for_text(ImGuiIO& io, std::string_view text, float size) {
  Registry& r = registry();
  r.sans = load(platform::find_sans_font());
  r.cjk = load(platform::find_cjk_font());
  ImFontGlyphRangesBuilder b;
  b.AddRanges(io.Fonts->GetGlyphRangesDefault());
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = util::decode_utf8(text, i);
    if (c <= 0xFFFF) b.AddChar(static_cast<ImWchar>(c));
  }
  r.own_ranges.clear();
  b.BuildRanges(&r.own_ranges);
  io.Fonts->Clear();
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  r.proportional.clear();
  r.monospace.clear();
  r.proportional.emplace_back(size, add_chain(io, {r.sans ? &*r.sans : nullptr, r.cjk ? &*r.cjk : nullptr}, size,
                                              r.own_ranges.Data));
  io.Fonts->Build();
  release_font_data(io.Fonts);
  io.FontDefault = r.proportional.front().second;
}

ImFont* font(float size, FontFamily family) {
  Registry& r = registry();
  auto& list = (family == FontFamily::Monospace && !r.monospace.empty()) ? r.monospace : r.proportional;
  if (list.empty()) return ImGui::GetFont();
  ImFont* best = list.front().second;
  float best_d = std::fabs(list.front().first - size);
  for (auto& [s, f] : list) {
    const float d = std::fabs(s - size);
    if (d < best_d) {
      best = f;
      best_d = d;
    }
  }
  return best;
}

}  // namespace ui
