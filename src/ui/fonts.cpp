#include "ui/fonts.h"

#include <pthread.h>

#include <imgui_freetype.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/glyph_book.h"
#include "platform/platform.h"
#include "util/channel.h"
#include "util/file.h"
#include "util/log.h"
#include "util/unicode.h"

namespace ui {

namespace {

#include "ui/own_chars.inc"

// One size of one family.
struct Slot {
  float size;
  FontFamily family;
};
// The first atlas's sizes: those the views draw their texts in at the
// window's usual sizes. The body size comes first: it is the default font.
// Any other size (the rating medallion's, a glyph drawn large) is added when a
// view first draws in it (font()), meanwhile drawn in the nearest font.
constexpr Slot kFirstSlots[] = {
    {kBodySize, FontFamily::Proportional}, {8.0f, FontFamily::Proportional},  {9.0f, FontFamily::Proportional},
    {9.5f, FontFamily::Proportional},      {10.0f, FontFamily::Proportional}, {10.5f, FontFamily::Proportional},
    {11.0f, FontFamily::Proportional},     {11.5f, FontFamily::Proportional}, {12.0f, FontFamily::Proportional},
    {12.5f, FontFamily::Proportional},     {13.0f, FontFamily::Proportional}, {13.5f, FontFamily::Proportional},
    {14.5f, FontFamily::Proportional},     {15.0f, FontFamily::Proportional}, {16.0f, FontFamily::Proportional},
    {16.5f, FontFamily::Proportional},     {17.0f, FontFamily::Proportional}, {17.5f, FontFamily::Proportional},
    {21.0f, FontFamily::Proportional},     {22.0f, FontFamily::Proportional}, {34.0f, FontFamily::Proportional},
    {kMonoSize, FontFamily::Monospace},
};

// The characters of the program's own texts: every slot holds them from the
// rebuild right after the start, so that only a text from the service or the
// player can wait for a rebuild afterwards.
std::vector<char32_t> own_chars() {
  std::vector<char32_t> out;
  for (char32_t c : kOwnChars)
    if (app::atlas_takes(c)) out.push_back(c);
  return out;
}

struct FaceFile {
  std::filesystem::path path;
  int index = 0;
  // Line height (ascender - descender) per em. Sizes name the line height,
  // so a merged font is scaled by its ratio to the base font's, which keeps
  // one em for both.
  double height_per_em = 1.0;
};

struct Faces {
  std::optional<FaceFile> sans, cjk, mono;
};

double height_per_em(const FaceFile& f) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 1.0;
  double r = 1.0;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, f.path.c_str(), f.index, &face) == 0) {
    if (face->units_per_EM > 0 && face->ascender - face->descender > 0)
      r = static_cast<double>(face->ascender - face->descender) / face->units_per_EM;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return r;
}

std::optional<FaceFile> find(const std::optional<platform::FontFile>& f) {
  if (!f) return std::nullopt;
  FaceFile ff{f->path, f->index, 1.0};
  ff.height_per_em = height_per_em(ff);
  return ff;
}

Faces find_faces() { return Faces{find(platform::find_sans_font()), find(platform::find_cjk_font()), find(platform::find_mono_font())}; }

// A face's file, mapped while an atlas is built from it.
struct MappedFace {
  const FaceFile* face = nullptr;
  util::MappedFile file;
  bool usable() const { return face && !file.empty(); }
};

// The faces' files, mapped once for all the parts of an atlas: each mapping
// counts the pages read through it, and the CJK file is 20 MB.
struct MappedFaces {
  MappedFace sans, cjk, mono;
  explicit MappedFaces(const Faces& faces) {
    if (faces.sans) sans = {&*faces.sans, util::MappedFile(faces.sans->path)};
    if (faces.cjk) cjk = {&*faces.cjk, util::MappedFile(faces.cjk->path)};
    if (faces.mono) mono = {&*faces.mono, util::MappedFile(faces.mono->path)};
  }
};

// Glyph ranges (pairs, zero-terminated) of the given characters, in
// increasing order, with ASCII first when asked.
ImVector<ImWchar> ranges_of(const std::vector<char32_t>& chars, bool ascii) {
  ImVector<ImWchar> r;
  if (ascii) {
    r.push_back(0x20);
    r.push_back(0x7E);
  }
  for (size_t i = 0; i < chars.size();) {
    const char32_t lo = chars[i];
    char32_t hi = lo;
    ++i;
    while (i < chars.size() && chars[i] == hi + 1) hi = chars[i++];
    if (!app::atlas_takes(lo) || !app::atlas_takes(hi)) continue;
    r.push_back(static_cast<ImWchar>(lo));
    r.push_back(static_cast<ImWchar>(hi));
  }
  r.push_back(0);
  return r;
}

// Which characters a face holds, read from its character map.
class Coverage {
 public:
  Coverage() { ok_ = FT_Init_FreeType(&lib_) == 0; }
  ~Coverage() {
    for (auto& [mf, face] : faces_) FT_Done_Face(face);
    if (ok_) FT_Done_FreeType(lib_);
  }
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;

  // The characters of `chars` that `mf` lacks (all of them when it cannot be read).
  std::vector<char32_t> lacking(const MappedFace& mf, const std::vector<char32_t>& chars) {
    FT_Face face = face_of(mf);
    if (!face) return chars;
    std::vector<char32_t> out;
    for (char32_t c : chars)
      if (FT_Get_Char_Index(face, c) == 0) out.push_back(c);
    return out;
  }

 private:
  FT_Face face_of(const MappedFace& mf) {
    for (auto& [m, face] : faces_)
      if (m == &mf) return face;
    FT_Face face = nullptr;
    if (!ok_ || FT_New_Memory_Face(lib_, mf.file.data(), static_cast<FT_Long>(mf.file.size()), mf.face->index, &face) != 0)
      face = nullptr;
    faces_.emplace_back(&mf, face);
    return face;
  }
  FT_Library lib_ = nullptr;
  bool ok_ = false;
  std::vector<std::pair<const MappedFace*, FT_Face>> faces_;
};

// Adds one font part to the atlas at `size` (in the base part's units);
// merged behind the earlier parts when `merge`.
ImFont* add_part(ImFontAtlas* atlas, const MappedFace& mf, double base_ratio, float size, const ImWchar* ranges,
                 bool merge) {
  ImFontConfig cfg;
  // Marked as owned so that the atlas does not copy the file for every size;
  // the mark is taken back before the atlas could free the mapping.
  cfg.FontDataOwnedByAtlas = true;
  cfg.FontNo = mf.face->index;
  cfg.MergeMode = merge;
  cfg.OversampleH = 1;
  cfg.OversampleV = 1;
  cfg.PixelSnapH = true;
  const float this_size = static_cast<float>(size * mf.face->height_per_em / base_ratio);
  return atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(mf.file.data()), static_cast<int>(mf.file.size()),
                                     this_size, &cfg, ranges);
}

struct SizeJob {
  Slot slot;
  std::vector<char32_t> chars;
};

struct AtlasDeleter {
  void operator()(ImFontAtlas* a) const { IM_DELETE(a); }
};
using AtlasPtr = std::unique_ptr<ImFontAtlas, AtlasDeleter>;

// The program's own characters as their first rebuild drew them, kept with their
// pixels: a rebuild copies them instead of drawing them again, so that it
// costs what the characters it adds cost. Per slot it was built for, its
// glyphs above ASCII, with texture coordinates within `pixels`. Never changed
// once made (rebuild threads share it).
struct KeptGlyphs {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // one byte each
  std::vector<Slot> slots;
  std::vector<std::vector<ImFontGlyph>> glyphs;
};
using KeptPtr = std::shared_ptr<const KeptGlyphs>;

bool same_slot(const Slot& a, const Slot& b) { return a.size == b.size && a.family == b.family; }

// Builds `atlas` with one font per job, from the mapped font files, and
// returns them in job order (empty when the atlas could not be built). Each
// font is its family's face with the CJK face merged behind it for the
// characters the first lacks (only then, as opening the large CJK face costs
// the most). The atlas keeps neither the files nor its build settings, only
// its pixels (one byte each). No GUI context is touched but the toolkit's allocation counter.
std::vector<ImFont*> build_part(ImFontAtlas* atlas, const MappedFaces& files, const std::vector<SizeJob>& jobs,
                                int width) {
  const MappedFace &sans = files.sans, &cjk = files.cjk, &mono = files.mono;
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->TexGlyphPadding = 1;
  atlas->TexDesiredWidth = width;
  atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  Coverage coverage;
  // Two ranges per job at most; reserved, as the atlas keeps pointers into them.
  std::vector<ImVector<ImWchar>> ranges;
  ranges.reserve(2 * jobs.size());
  std::vector<ImFont*> fonts;
  for (const SizeJob& j : jobs) {
    const MappedFace* own = j.slot.family == FontFamily::Monospace ? &mono : &sans;
    const MappedFace* base = own->usable() ? own : cjk.usable() ? &cjk : nullptr;
    if (!base) {
      ImFontConfig cfg;
      cfg.SizePixels = j.slot.size;
      fonts.push_back(atlas->AddFontDefault(&cfg));
      continue;
    }
    const double ratio = base->face->height_per_em;
    ranges.push_back(ranges_of(j.chars, true));
    fonts.push_back(add_part(atlas, *base, ratio, j.slot.size, ranges.back().Data, false));
    if (base != &cjk && cjk.usable() && !j.chars.empty()) {
      const std::vector<char32_t> rest = coverage.lacking(*base, j.chars);
      if (!rest.empty()) {
        ranges.push_back(ranges_of(rest, false));
        add_part(atlas, cjk, ratio, j.slot.size, ranges.back().Data, true);
      }
    }
  }
  const bool built = atlas->Build();
  for (ImFontConfig& cfg : atlas->ConfigData) cfg.FontDataOwnedByAtlas = false;
  atlas->ClearInputData();
  if (!built || !atlas->TexPixelsAlpha8) return {};
  return fonts;
}

// A job's share of the work and of the texture: its glyphs' squares.
double job_cost(const SizeJob& j) {
  const double side = j.slot.size + 1.0;
  return static_cast<double>(j.chars.size() + 95) * side * side;
}

// The texture width for glyphs of `cost` pixels in all, as the toolkit picks
// it for one atlas, so that parts built apart share one width.
int texture_width(double cost) {
  const double side = std::sqrt(cost);
  return side >= 4096 * 0.7 ? 4096 : side >= 2048 * 0.7 ? 2048 : side >= 1024 * 0.7 ? 1024 : 512;
}

// Below this much work one thread builds the atlas: starting more costs more.
constexpr double kSplitCost = 4e6;
constexpr unsigned kMostParts = 4;

// The jobs in parts of similar work (the largest first, each to the lightest
// part); each part keeps its jobs' indices.
std::vector<std::vector<size_t>> split_jobs(const std::vector<SizeJob>& jobs, double total) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t n = total < kSplitCost ? 1 : std::min<size_t>({kMostParts, cores, jobs.size()});
  std::vector<size_t> order(jobs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return job_cost(jobs[a]) > job_cost(jobs[b]); });
  std::vector<std::vector<size_t>> parts(std::max<size_t>(n, 1));
  std::vector<double> load(parts.size(), 0.0);
  for (size_t i : order) {
    const size_t p = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    parts[p].push_back(i);
    load[p] += job_cost(jobs[i]);
  }
  return parts;
}

// Puts the kept pixels (if any) on top, `atlas`'s below them and the parts'
// below those, in one texture of one width, and moves the parts' fonts into
// `atlas`, every texture coordinate remapped.
void join_parts(ImFontAtlas* atlas, std::vector<AtlasPtr>& parts, const KeptGlyphs* kept) {
  const int w = atlas->TexWidth;
  const int kept_h = kept ? kept->height : 0;
  int h = kept_h + atlas->TexHeight;
  for (const AtlasPtr& p : parts) h += p->TexHeight;
  const auto row = [w](int y) { return static_cast<size_t>(w) * static_cast<size_t>(y); };
  auto* pixels = static_cast<unsigned char*>(IM_ALLOC(row(h)));
  const auto v_of = [h](float v, int top, int height) {
    return (v * static_cast<float>(height) + static_cast<float>(top)) / static_cast<float>(h);
  };
  const auto remap = [&](ImFont* f, int top, int height) {
    for (ImFontGlyph& g : f->Glyphs) {
      g.V0 = v_of(g.V0, top, height);
      g.V1 = v_of(g.V1, top, height);
    }
  };
  if (kept) std::copy_n(kept->pixels.data(), row(kept_h), pixels);
  std::copy_n(atlas->TexPixelsAlpha8, row(atlas->TexHeight), pixels + row(kept_h));
  for (ImFont* f : atlas->Fonts) remap(f, kept_h, atlas->TexHeight);
  atlas->TexUvWhitePixel.y = v_of(atlas->TexUvWhitePixel.y, kept_h, atlas->TexHeight);
  for (ImVec4& l : atlas->TexUvLines) {
    l.y = v_of(l.y, kept_h, atlas->TexHeight);
    l.w = v_of(l.w, kept_h, atlas->TexHeight);
  }
  int top = kept_h + atlas->TexHeight;
  for (AtlasPtr& p : parts) {
    std::copy_n(p->TexPixelsAlpha8, row(p->TexHeight), pixels + row(top));
    for (ImFont* f : p->Fonts) {
      remap(f, top, p->TexHeight);
      f->ContainerAtlas = atlas;
      atlas->Fonts.push_back(f);
    }
    p->Fonts.clear();
    top += p->TexHeight;
  }
  atlas->ClearTexData();
  atlas->TexPixelsAlpha8 = pixels;
  atlas->TexHeight = h;
  atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
}

// Adds the kept glyphs that `f` lacks to it; `v_scale` maps their texture
// coordinates into the joined texture, the kept pixels being on top.
void add_kept_glyphs(ImFont* f, const std::vector<ImFontGlyph>& glyphs, float v_scale) {
  for (const ImFontGlyph& g : glyphs) {
    if (f->FindGlyphNoFallback(static_cast<ImWchar>(g.Codepoint))) continue;
    f->AddGlyph(nullptr, static_cast<ImWchar>(g.Codepoint), g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0 * v_scale, g.U1,
                g.V1 * v_scale, g.AdvanceX);
  }
  f->BuildLookupTable();
}

// What a built atlas keeps of its fonts' characters above ASCII.
KeptPtr keep_glyphs(const ImFontAtlas* atlas, const std::vector<SizeJob>& jobs, const std::vector<ImFont*>& fonts) {
  auto kept = std::make_shared<KeptGlyphs>();
  kept->width = atlas->TexWidth;
  kept->height = atlas->TexHeight;
  kept->pixels.assign(atlas->TexPixelsAlpha8,
                      atlas->TexPixelsAlpha8 + static_cast<size_t>(atlas->TexWidth) * static_cast<size_t>(atlas->TexHeight));
  for (size_t i = 0; i < jobs.size(); ++i) {
    kept->slots.push_back(jobs[i].slot);
    std::vector<ImFontGlyph> glyphs;
    for (const ImFontGlyph& g : fonts[i]->Glyphs)
      if (g.Codepoint >= 0x80) glyphs.push_back(g);
    kept->glyphs.push_back(std::move(glyphs));
  }
  return kept;
}

// Fills `atlas` with one font per job and returns them in job order (empty
// when the atlas could not be built). A large atlas is built in parts side by
// side, on helper threads ("font-atlas-prt") beside the calling one, and
// joined; a part whose thread cannot start is built on the calling thread.
// The `kept` glyphs join the fonts of their slots, their pixels copied; what
// the new atlas keeps goes to `keep` when asked for. The pixels stay one byte
// each (no RGBA copy: four times the memory, here and in the texture).
std::vector<ImFont*> fill_atlas(ImFontAtlas* atlas, const Faces& faces, const std::vector<SizeJob>& jobs,
                                const KeptGlyphs* kept = nullptr, KeptPtr* keep = nullptr) {
  double total = 0;
  for (const SizeJob& j : jobs) total += job_cost(j);
  const int width = kept ? kept->width : texture_width(total);
  const std::vector<std::vector<size_t>> split = split_jobs(jobs, total);
  const MappedFaces files(faces);
  const auto jobs_of = [&](size_t p) {
    std::vector<SizeJob> out;
    for (size_t i : split[p]) out.push_back(jobs[i]);
    return out;
  };
  // Per part but the first: its atlas, its fonts in its jobs' order.
  std::vector<AtlasPtr> parts;
  std::vector<std::vector<ImFont*>> part_fonts(split.size());
  std::vector<std::thread> helpers;
  for (size_t p = 1; p < split.size(); ++p) parts.emplace_back(IM_NEW(ImFontAtlas)());
  const auto build_one = [&](size_t p) noexcept {
    try {
      part_fonts[p] = build_part(parts[p - 1].get(), files, jobs_of(p), width);
    } catch (...) {
      part_fonts[p].clear();
    }
  };
  for (size_t p = 1; p < split.size(); ++p) {
    try {
      helpers.emplace_back([&build_one, p]() noexcept {
        pthread_setname_np(pthread_self(), "font-atlas-prt");
        build_one(p);
      });
    } catch (...) {
      build_one(p);  // no thread to give: built here
    }
  }
  std::exception_ptr failure;
  try {
    part_fonts[0] = build_part(atlas, files, jobs_of(0), width);
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
  for (size_t p = 0; p < split.size(); ++p)
    if (part_fonts[p].size() != split[p].size()) return {};
  if (atlas->TexWidth != width) return {};
  for (const AtlasPtr& p : parts)
    if (p->TexWidth != width) return {};
  join_parts(atlas, parts, kept);
  std::vector<ImFont*> fonts(jobs.size(), nullptr);
  for (size_t p = 0; p < split.size(); ++p)
    for (size_t k = 0; k < split[p].size(); ++k) fonts[split[p][k]] = part_fonts[p][k];
  if (kept) {
    const float v_scale = static_cast<float>(kept->height) / static_cast<float>(atlas->TexHeight);
    for (size_t i = 0; i < jobs.size() && i < kept->slots.size(); ++i)
      if (same_slot(jobs[i].slot, kept->slots[i])) add_kept_glyphs(fonts[i], kept->glyphs[i], v_scale);
  }
  if (keep) *keep = keep_glyphs(atlas, jobs, fonts);
  return fonts;
}

// A rebuilt atlas, or none when the rebuild failed, and why.
struct Rebuilt {
  AtlasPtr atlas;
  std::vector<ImFont*> fonts;
  std::string error;
  KeptPtr kept;  // when it drew the program's own characters
};

// The atlas with `chars` per slot; a slot the kept glyphs hold takes the
// program's own characters from them and draws only the others.
Rebuilt rebuild(const Faces& faces, const std::vector<Slot>& slots, const std::vector<std::vector<char32_t>>& chars,
                const KeptPtr& kept, bool with_own) {
  const std::vector<char32_t> own = own_chars();
  std::vector<SizeJob> jobs;
  for (size_t i = 0; i < slots.size(); ++i) {
    std::vector<char32_t> c = i < chars.size() ? chars[i] : std::vector<char32_t>{};
    if (kept && i < kept->slots.size() && same_slot(slots[i], kept->slots[i])) {
      std::vector<char32_t> rest;
      std::set_difference(c.begin(), c.end(), own.begin(), own.end(), std::back_inserter(rest));
      c = std::move(rest);
    }
    jobs.push_back({slots[i], std::move(c)});
  }
  Rebuilt out;
  out.atlas.reset(IM_NEW(ImFontAtlas)());
  out.fonts = fill_atlas(out.atlas.get(), faces, jobs, kept.get(), with_own ? &out.kept : nullptr);
  if (out.fonts.size() != slots.size()) out = {{}, {}, "the font files gave no atlas", {}};
  return out;
}

// A font drawn in place of a slot's own until a rebuild brings that.
struct StandIn {
  ImFont* font;
  size_t slot;
};

struct Registry {
  Faces faces;
  std::vector<Slot> slots;     // every size asked for, in the glyph book's order
  std::vector<ImFont*> fonts;  // per slot, of the atlas in use: the slots added since it was built have none
  app::GlyphBook book{0};
  KeptPtr kept;  // the program's own characters as first drawn, for the rebuilds
  // The own characters are still to be drawn, or being drawn.
  bool own_due = false;
  bool own_building = false;
  // Since the atlas in use came: the stand-ins handed out, and which slots'
  // own fonts were (a text drawn with a font that stood in only asks for
  // its characters at the slot it stood in for).
  std::vector<StandIn> stand_ins;
  std::vector<bool> handed_out;
  app::WindowRef window;
  util::Sender<Rebuilt> rebuilt_tx;
  util::Receiver<Rebuilt> rebuilt_rx;
  bool awaited = false;
  bool start_failed = false;  // the last rebuild thread could not start
};

// Rebuilds made to fail, to test how failures are met.
int g_failing_starts = 0;
int g_failing_rebuilds = 0;

Registry& registry() {
  static Registry r = [] {
    Registry reg;
    auto [tx, rx] = util::make_channel<Rebuilt>();
    reg.rebuilt_tx = std::move(tx);
    reg.rebuilt_rx = std::move(rx);
    return reg;
  }();
  return r;
}

// Starts the bookkeeping over for an atlas holding `slots` as `fonts`, each
// with the `base` characters.
void start_over(Registry& r, std::vector<Slot> slots, std::vector<ImFont*> fonts, std::vector<char32_t> base) {
  r.slots = std::move(slots);
  r.fonts = std::move(fonts);
  r.book = app::GlyphBook(r.slots.size(), std::move(base));
  r.stand_ins.clear();
  r.handed_out.assign(r.slots.size(), false);
  r.awaited = false;
}

// The slot of a font of the atlas in use; r.slots.size() for any other font.
size_t slot_of(const ImFont* f) {
  const Registry& r = registry();
  for (size_t i = 0; i < r.fonts.size(); ++i)
    if (r.fonts[i] == f) return i;
  return r.slots.size();
}

// The slot of `size` in `family`, added when there is none.
size_t slot_for(Registry& r, float size, FontFamily family) {
  for (size_t i = 0; i < r.slots.size(); ++i)
    if (r.slots[i].size == size && r.slots[i].family == family) return i;
  r.slots.push_back({size, family});
  r.handed_out.push_back(false);
  return r.book.add_slot();
}

// The built font to draw a text of `size` with meanwhile: the smallest of the
// family at least as large, else the largest.
ImFont* stand_in(const Registry& r, float size, FontFamily family) {
  ImFont* best = nullptr;
  float best_size = 0.0f;
  for (size_t i = 0; i < r.fonts.size(); ++i) {
    if (r.slots[i].family != family) continue;
    const float s = r.slots[i].size;
    const bool better = !best || (best_size < size ? s > best_size : s >= size && s < best_size);
    if (better) {
      best = r.fonts[i];
      best_size = s;
    }
  }
  return best ? best : r.fonts.front();
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

ImFontAtlas* build_font_atlas() {
  Registry& r = registry();
  r.faces = find_faces();
  auto* atlas = IM_NEW(ImFontAtlas)();
  const std::vector<Slot> slots(std::begin(kFirstSlots), std::end(kFirstSlots));
  std::vector<SizeJob> jobs;
  for (const Slot& s : slots) jobs.push_back({s, {}});
  std::vector<ImFont*> fonts = fill_atlas(atlas, r.faces, jobs);
  r.kept = nullptr;
  r.own_due = fonts.size() == slots.size();
  r.own_building = false;
  if (!r.own_due) {
    // Without the font files: the toolkit's own font at every size.
    atlas->Clear();
    r.faces = {};
    fonts = fill_atlas(atlas, r.faces, jobs);
  }
  start_over(r, slots, std::move(fonts), {});
  return atlas;
}

void use_font_atlas(ImGuiIO& io, app::WindowRef window) {
  Registry& r = registry();
  r.window = std::move(window);
  if (!r.fonts.empty()) io.FontDefault = r.fonts.front();
}

void install_fonts_for_text(ImGuiIO& io, std::string_view text, float size) {
  Registry& r = registry();
  r.faces = find_faces();
  std::vector<char32_t> chars;
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = util::decode_utf8(text, i);
    if (app::atlas_takes(c)) chars.push_back(c);
  }
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
  io.Fonts->Clear();
  r.kept = nullptr;
  r.own_due = r.own_building = false;
  const Slot slot{app::atlas_font_size(size), FontFamily::Proportional};
  start_over(r, {slot}, fill_atlas(io.Fonts, r.faces, {{slot, chars}}), {});
  if (!r.fonts.empty()) io.FontDefault = r.fonts.front();
}

ImFont* font(float size, FontFamily family) {
  Registry& r = registry();
  if (r.fonts.empty()) return ImGui::GetFont();
  const size_t slot = slot_for(r, app::atlas_font_size(size), family);
  ImFont* f = nullptr;
  if (slot < r.fonts.size()) {
    r.handed_out[slot] = true;
    f = r.fonts[slot];
  } else {
    // A size not built yet: the frame is not shown until it is (or the
    // rebuild failed and this is as good as it gets).
    if (r.book.slot_awaited(slot)) r.awaited = true;
    f = stand_in(r, r.slots[slot].size, family);
    const bool known = std::any_of(r.stand_ins.begin(), r.stand_ins.end(),
                                   [&](const StandIn& s) { return s.font == f && s.slot == slot; });
    if (!known) r.stand_ins.push_back({f, slot});
  }
  // Only a font of the atlas in use: a context given an atlas of its own
  // (the views' tests) draws with its current font.
  const ImVector<ImFont*>& live = ImGui::GetIO().Fonts->Fonts;
  return std::find(live.begin(), live.end(), f) != live.end() ? f : ImGui::GetFont();
}

void need_glyphs(std::string_view text) { need_glyphs(ImGui::GetFont(), text); }

void need_glyphs(ImFont* f, std::string_view text) {
  if (!f || is_ascii(text)) return;
  Registry& r = registry();
  bool stood_in = false;
  for (const StandIn& s : r.stand_ins) {
    if (s.font != f) continue;
    stood_in = true;
    // The slot has no font yet: every character is missing there.
    if (app::collect_missing_chars(text, s.slot, [](char32_t) { return false; }, r.book).awaited) r.awaited = true;
  }
  const size_t slot = slot_of(f);
  if (slot >= r.fonts.size() || (stood_in && !r.handed_out[slot])) return;
  const app::MissingChars m = app::collect_missing_chars(
      text, slot, [f](char32_t c) { return f->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr; }, r.book);
  if (m.awaited) r.awaited = true;
}

bool swap_in_rebuilt_atlas(ImGuiIO& io) {
  Registry& r = registry();
  std::optional<Rebuilt> done = r.rebuilt_rx.try_recv();
  if (!done) return false;
  r.book.finish_rebuild();
  r.own_building = false;
  if (done->kept) {
    r.kept = done->kept;
    r.book.add_base(own_chars());
  }
  if (!done->atlas) {
    util::log_line("[fonts] atlas rebuild failed, the atlas in use stays: " + done->error);
    return false;
  }
  ImFontAtlas* old = io.Fonts;
  io.Fonts = done->atlas.release();
  r.fonts = std::move(done->fonts);
  r.stand_ins.clear();
  r.handed_out.assign(r.slots.size(), false);
  io.FontDefault = r.fonts.front();
  IM_DELETE(old);
  return true;
}

void start_due_rebuild(bool own_characters) {
  Registry& r = registry();
  if (r.fonts.empty() || r.book.building()) return;
  // The characters a drawn text waits for go first, in a small rebuild; the
  // program's own characters at every size come with the next.
  const bool with_own = own_characters && r.own_due && !r.book.rebuild_due();
  if (!with_own && !r.book.rebuild_due()) return;
  std::vector<std::vector<char32_t>> chars = r.book.start_rebuild();
  if (with_own) {
    const std::vector<char32_t> own = own_chars();
    for (std::vector<char32_t>& c : chars) {
      std::vector<char32_t> all;
      std::set_union(c.begin(), c.end(), own.begin(), own.end(), std::back_inserter(all));
      c = std::move(all);
    }
    r.own_due = false;
    r.own_building = true;
  }
  const bool fail = g_failing_rebuilds > 0;
  if (fail) --g_failing_rebuilds;
  try {
    if (g_failing_starts > 0) {
      --g_failing_starts;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    std::thread([faces = r.faces, slots = r.slots, chars = std::move(chars), kept = r.kept, tx = r.rebuilt_tx,
                 window = r.window, fail, with_own, give_back = own_characters]() noexcept {
      pthread_setname_np(pthread_self(), "font-atlas");
      try {
        Rebuilt out;
        try {
          if (fail) throw std::runtime_error("made to fail");
          out = rebuild(faces, slots, chars, kept, with_own);
        } catch (const std::exception& e) {
          out = {{}, {}, e.what(), {}};
        } catch (...) {
          out = {{}, {}, "unknown error", {}};
        }
        tx.send(std::move(out));
        if (window) window->request_repaint();
        // What this rebuild's threads freed would otherwise stay with their
        // heap arenas after they end: tens of MB. Not while the first screen
        // is made: that holds the heap's locks for tens of milliseconds.
        if (give_back) platform::release_free_memory();
      } catch (...) {
        // Nothing to report through: the frame loop keeps the atlas it has.
      }
    }).detach();
    r.start_failed = false;
  } catch (const std::exception& e) {
    // No thread: the characters wait on, and the start is tried again after
    // the next frame. Said once for a run of failed starts.
    r.book.abandon_rebuild();
    if (std::exchange(r.own_building, false)) r.own_due = true;
    if (!std::exchange(r.start_failed, true))
      util::log_line(std::string("[fonts] atlas rebuild thread could not start, tried again with the next frame: ") +
                     e.what());
  }
}

bool take_glyphs_awaited() {
  Registry& r = registry();
  return std::exchange(r.awaited, false);
}

std::string awaited_glyphs_text() {
  std::string out;
  for (char32_t c : registry().book.awaited_chars()) util::append_utf8(out, c);
  return out;
}

namespace testing {
void fail_next_rebuild_starts(int n) { g_failing_starts = n; }
void fail_next_rebuilds(int n) { g_failing_rebuilds = n; }
std::vector<std::pair<float, FontFamily>> built_sizes() {
  const Registry& r = registry();
  std::vector<std::pair<float, FontFamily>> out;
  for (size_t i = 0; i < r.fonts.size() && i < r.slots.size(); ++i) out.emplace_back(r.slots[i].size, r.slots[i].family);
  return out;
}
}  // namespace testing

}  // namespace ui
