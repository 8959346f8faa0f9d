// The font atlas at the start: the first one, ASCII at the views' sizes, as
// the start builds it while the window is created, and the rebuild after it
// that adds the program's own characters at every size (on its own thread,
// until it is swapped in). Each gives its texture's size: the bytes uploaded
// (the first atlas by the toolkit's renderer as RGBA, a rebuilt one by the
// window at one byte a pixel), and its width and height; and the bytes of its
// fonts' glyph tables.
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

void BM_OwnCharactersRebuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ImGui::CreateContext(ui::build_font_atlas());
    auto window = std::make_shared<app::WindowHandle>();
    ui::use_font_atlas(ImGui::GetIO(), window);
    state.ResumeTiming();
    ui::start_due_rebuild();
    while (!window->take_repaint()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ui::swap_in_rebuilt_atlas(ImGui::GetIO())) state.SkipWithError("no rebuilt atlas");
    state.PauseTiming();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    count_texture(state, atlas, 1);
    ImGui::DestroyContext();
    IM_DELETE(atlas);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OwnCharactersRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
