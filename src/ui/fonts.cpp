#include "ui/fonts.h"

#include <imgui_freetype.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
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

// Every size the views draw text at. The sizes that may show texts from the
// service (names, course and scenario texts, notices) carry the common
// simplified Chinese characters; the others, used only for the program's own
// texts (headings, badges, the logo), carry only those, which keeps the
// start quick.
constexpr float kFullSizes[] = {11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 17.0f};
constexpr float kOwnOnlySizes[] = {10.5f, 13.5f, 21.0f, 22.0f, 34.0f};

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
// Words the service sends (tier names) whose characters are outside the common
// simplified set and absent from the program's own texts.
constexpr const char* kServiceTerms = "青铜白银黄金铂钻石大师宗传奇王者";

const ImWchar* own_ranges_ptr() { return reinterpret_cast<const ImWchar*>(kOwnGlyphRanges); }

// Adds one font at `size`: the first available of `chain` as base, the others
// merged behind it (glyphs already present are kept).
ImFont* add_chain(ImFontAtlas* atlas, std::initializer_list<const LoadedFont*> chain, float size, const ImWchar* ranges) {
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
    ImFont* f = atlas->AddFontFromMemoryTTF(const_cast<char*>(lf->bytes.data()), static_cast<int>(lf->bytes.size()),
                                               this_size, &cfg, ranges);
    if (!merge) result = f;
    merge = true;
  }
  if (!result) {
    ImFontConfig cfg;
    cfg.SizePixels = size;
    result = atlas->AddFontDefault(&cfg);
  }
  return result;
}

// The atlas never frees the registry's bytes.
void release_font_data(ImFontAtlas* atlas) {
  for (ImFontConfig& cfg : atlas->ConfigData) cfg.FontDataOwnedByAtlas = false;
}

}  // namespace

namespace {

constexpr int kAtlasWidth = 2048;

struct SizeJob {
  float size;
  FontFamily family;
  bool full;  // common Chinese characters too
};

// Adds the jobs' fonts to a fresh atlas and builds it; returns the fonts in job order.
std::vector<ImFont*> build_group(ImFontAtlas* atlas, const std::vector<SizeJob>& jobs) {
  Registry& r = registry();
  const LoadedFont* sans = r.sans ? &*r.sans : nullptr;
  const LoadedFont* cjk = r.cjk ? &*r.cjk : nullptr;
  const LoadedFont* mono = r.mono ? &*r.mono : nullptr;
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->TexGlyphPadding = 1;
  atlas->TexDesiredWidth = kAtlasWidth;
  atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  std::vector<ImFont*> fonts;
  for (const SizeJob& j : jobs) {
    const ImWchar* ranges = j.full ? r.full_ranges.Data : r.own_ranges.Data;
    if (j.family == FontFamily::Monospace) {
      fonts.push_back(add_chain(atlas, {mono, cjk}, j.size, ranges));
    } else {
      fonts.push_back(add_chain(atlas, {sans, cjk}, j.size, ranges));
    }
  }
  atlas->Build();
  release_font_data(atlas);
  return fonts;
}

// Appends atlas `b` below atlas `a`: one texture, `b`'s fonts moved into `a`
// with their texture coordinates remapped. `b` keeps the fonts' settings and
// is never destroyed. False (nothing changed) when the two cannot be joined.
bool append_atlas(ImFontAtlas* a, ImFontAtlas* b) {
  if (!a->TexPixelsAlpha8 || !b->TexPixelsAlpha8 || a->TexWidth != b->TexWidth) return false;
  const int w = a->TexWidth, ha = a->TexHeight, hb = b->TexHeight, h = ha + hb;
  auto* pixels = static_cast<unsigned char*>(IM_ALLOC(static_cast<size_t>(w) * h));
  memcpy(pixels, a->TexPixelsAlpha8, static_cast<size_t>(w) * ha);
  memcpy(pixels + static_cast<size_t>(w) * ha, b->TexPixelsAlpha8, static_cast<size_t>(w) * hb);
  const float sa = static_cast<float>(ha) / h;
  for (ImFont* f : a->Fonts) {
    for (ImFontGlyph& g : f->Glyphs) {
      g.V0 *= sa;
      g.V1 *= sa;
    }
  }
  const float sb = static_cast<float>(hb) / h, ob = static_cast<float>(ha) / h;
  for (ImFont* f : b->Fonts) {
    for (ImFontGlyph& g : f->Glyphs) {
      g.V0 = g.V0 * sb + ob;
      g.V1 = g.V1 * sb + ob;
    }
    f->ContainerAtlas = a;
    a->Fonts.push_back(f);
  }
  b->Fonts.clear();
  a->TexUvWhitePixel.y *= sa;
  for (ImVec4& l : a->TexUvLines) {
    l.y *= sa;
    l.w *= sa;
  }
  a->ClearTexData();
  a->TexPixelsAlpha8 = pixels;
  a->TexHeight = h;
  a->TexUvScale = ImVec2(1.0f / w, 1.0f / h);
  return true;
}

}  // namespace

ImFontAtlas* build_font_atlas(FontReport* report) {
  Registry& r = registry();
  r.sans = load(platform::find_sans_font());
  r.cjk = load(platform::find_cjk_font());
  r.mono = load(platform::find_mono_font());

  auto* atlas = IM_NEW(ImFontAtlas)();
  {
    ImFontGlyphRangesBuilder b;
    b.AddRanges(atlas->GetGlyphRangesDefault());
    b.AddRanges(own_ranges_ptr());
    b.AddText(kExtraSymbols);
    b.AddText(kServiceTerms);
    r.own_ranges.clear();
    b.BuildRanges(&r.own_ranges);
  }
  {
    ImFontGlyphRangesBuilder b;
    b.AddRanges(atlas->GetGlyphRangesDefault());
    b.AddRanges(own_ranges_ptr());
    b.AddText(kExtraSymbols);
    b.AddText(kServiceTerms);
    b.AddRanges(atlas->GetGlyphRangesChineseSimplifiedCommon());
    static const ImWchar kPunctuation[] = {0x2000, 0x206F, 0x3000, 0x303F, 0xFF00, 0xFFEF, 0};
    b.AddRanges(kPunctuation);
    r.full_ranges.clear();
    b.BuildRanges(&r.full_ranges);
  }

  // Two halves of similar work, built side by side, then put in one texture.
  // The body size comes first: it is the default font.
  std::vector<SizeJob> first{{kBodySize, FontFamily::Proportional, true},
                             {12.0f, FontFamily::Proportional, true},
                             {11.0f, FontFamily::Proportional, true},
                             {kMonoSize, FontFamily::Monospace, true}};
  for (float s : kOwnOnlySizes) first.push_back({s, FontFamily::Proportional, false});
  std::vector<SizeJob> second;
  for (float s : kFullSizes) {
    bool taken = false;
    for (const SizeJob& j : first) taken |= (j.size == s && j.family == FontFamily::Proportional);
    if (!taken) second.push_back({s, FontFamily::Proportional, true});
  }

  auto* other = IM_NEW(ImFontAtlas)();
  std::vector<ImFont*> second_fonts;
  std::thread helper([&] {
    try {
      second_fonts = build_group(other, second);
    } catch (...) {
      second_fonts.clear();
    }
  });
  std::vector<ImFont*> first_fonts;
  std::exception_ptr failure;
  try {
    first_fonts = build_group(atlas, first);
  } catch (...) {
    failure = std::current_exception();
  }
  helper.join();
  if (failure) std::rethrow_exception(failure);
  // Without the second half its sizes fall back to the nearest of the first.
  if (second_fonts.size() != second.size() || !append_atlas(atlas, other)) {
    second.clear();
    second_fonts.clear();
  }

  r.proportional.clear();
  r.monospace.clear();
  for (size_t i = 0; i < first.size(); ++i) {
    (first[i].family == FontFamily::Monospace ? r.monospace : r.proportional).emplace_back(first[i].size, first_fonts[i]);
  }
  for (size_t i = 0; i < second.size(); ++i) r.proportional.emplace_back(second[i].size, second_fonts[i]);

  // The renderer uploads RGBA; convert here, off the window's thread.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);

  if (report) {
    report->sans = r.sans.has_value();
    report->cjk = r.cjk.has_value();
    report->mono = r.mono.has_value();
    report->atlas_width = atlas->TexWidth;
    report->atlas_height = atlas->TexHeight;
  }
  return atlas;
}

void use_font_atlas(ImGuiIO& io) {
  Registry& r = registry();
  if (!r.proportional.empty()) io.FontDefault = r.proportional.front().second;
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
  r.proportional.emplace_back(size, add_chain(io.Fonts, {r.sans ? &*r.sans : nullptr, r.cjk ? &*r.cjk : nullptr}, size,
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
