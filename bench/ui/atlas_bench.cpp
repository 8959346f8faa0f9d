// The first font atlas, as the start builds it while the window is created:
// the time to build it from the font files, and its texture's size (the RGBA
// bytes the renderer uploads, and its width and height).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "ui/fonts.h"

namespace {

void BM_FirstAtlas(benchmark::State& state) {
  int w = 0, h = 0;
  for (auto _ : state) {
    ImFontAtlas* atlas = ui::build_font_atlas();
    w = atlas->TexWidth;
    h = atlas->TexHeight;
    benchmark::DoNotOptimize(atlas->TexPixelsRGBA32);
    IM_DELETE(atlas);
  }
  state.counters["tex_w"] = w;
  state.counters["tex_h"] = h;
  state.counters["tex_MiB"] = static_cast<double>(w) * h * 4 / (1024.0 * 1024.0);
}
BENCHMARK(BM_FirstAtlas)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
