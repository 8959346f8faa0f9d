// The font atlas at the start: the first one, ASCII at the views' sizes, as
// the start builds it while the window is created, the rebuild after it that
// adds the program's own characters at every size (on its own thread, until
// it is swapped in), and a later rebuild for a service text in a new size.
// Each gives its texture's size: the bytes uploaded (the first atlas by the
// toolkit's renderer as RGBA, a rebuilt one by the window at one byte a
// pixel), and its width and height; and the bytes of its fonts' glyph tables.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/window_handle.h"
#include "ui/fonts.h"

namespace {

void count_texture(benchmark::State& state, const ImFontAtlas* atlas, int bytes_per_pixel) {
  state.counters["tex_w"] = atlas->TexWidth;
  state.counters["tex_h"] = atlas->TexHeight;
  state.counters["tex_MiB"] =
      static_cast<double>(atlas->TexWidth) * atlas->TexHeight * bytes_per_pixel / (1024.0 * 1024.0);
  double tables = 0;
  for (const ImFont* f : atlas->Fonts)
    tables += static_cast<double>(f->Glyphs.size_in_bytes() + f->IndexAdvanceX.size_in_bytes() +
                                  f->IndexLookup.size_in_bytes());
  state.counters["tables_MiB"] = tables / (1024.0 * 1024.0);
}

void BM_FirstAtlas(benchmark::State& state) {
  for (auto _ : state) {
    ImFontAtlas* atlas = ui::build_font_atlas();
    benchmark::DoNotOptimize(atlas->TexPixelsAlpha8);
    count_texture(state, atlas, 4);
    IM_DELETE(atlas);
  }
}
BENCHMARK(BM_FirstAtlas)->Unit(benchmark::kMillisecond)->Iterations(5);

// A GUI context with the first atlas, as the window has it once shown: the
// toolkit's renderer has uploaded it as RGBA and its pixels have gone (which
// leaves the heap as the rebuilds meet it).
app::WindowRef context_as_shown() {
  ImFontAtlas* first = ui::build_font_atlas();
  unsigned char* rgba = nullptr;
  int w = 0, h = 0;
  first->GetTexDataAsRGBA32(&rgba, &w, &h);
  first->ClearTexData();
  ImGui::CreateContext(first);
  auto window = std::make_shared<app::WindowHandle>();
  ui::use_font_atlas(ImGui::GetIO(), window);
  return window;
}

bool rebuild_and_swap(app::WindowHandle& window) {
  ui::start_due_rebuild();
  while (!window.take_repaint()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ui::swap_in_rebuilt_atlas(ImGui::GetIO());
}

void end_context() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImGui::DestroyContext();
  IM_DELETE(atlas);
}

void BM_OwnCharactersRebuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    app::WindowRef window = context_as_shown();
    state.ResumeTiming();
    if (!rebuild_and_swap(*window)) state.SkipWithError("no rebuilt atlas");
    state.PauseTiming();
    count_texture(state, ImGui::GetIO().Fonts, 1);
    end_context();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OwnCharactersRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// A later rebuild, as a page opened after the start asks for: a text from
// the service with characters the atlas lacks, drawn in a size it lacks too.
void BM_LaterRebuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    app::WindowRef window = context_as_shown();
    if (!rebuild_and_swap(*window)) state.SkipWithError("no rebuilt atlas");
    ui::need_glyphs(ui::font(19.0f), "甄嬛鱻犇");
    state.ResumeTiming();
    if (!rebuild_and_swap(*window)) state.SkipWithError("no later atlas");
    state.PauseTiming();
    count_texture(state, ImGui::GetIO().Fonts, 1);
    end_context();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LaterRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
