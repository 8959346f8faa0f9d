// The window's work for one frame, without OpenGL: a page-sized frame of
// Chinese and Latin labels built with the program's font atlas, its draw data
// turned into bytes and the decision whether it is shown, then a due atlas
// rebuild started. At rest the frame repeats the one on screen; with a clock
// running on the page it differs every frame and is shown.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/colour.h"
#include "app/shell/frame_present.h"
#include "app/window_handle.h"
#include "ui/draw_bytes.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "util/text.h"

namespace {

constexpr int kWidth = 1240, kHeight = 680;

struct Row {
  const char* text;
  float size;
};
// Texts of the training centre, a drill grade and the insights page.
constexpr Row kRows[] = {
    {"训练中心", 21.0f},
    {"今日处方 · 3 个重点 · 预计 25 分钟", 14.0f},
    {"决策评价:A · 符合基线 · EV 损失 0.39bb", 14.0f},
    {"段位:黄金 · Glicko 1532 ± 48", 14.0f},
    {"最近 8 个决策 · 平均 EV 损失 13.6bb/百手", 12.0f},
    {"漏洞热图 翻牌前 翻牌 转牌 河牌", 12.0f},
    {"开始对局(6 人桌)", 14.0f},
    {"专项训练:河牌圈面对超池下注的跟注范围", 13.5f},
    {"服务端已连接", 12.0f},
    {"UTG MP CO BTN SB BB  2.5bb 40 1500", 12.5f},
};

// One frame of the page, with the clock text `clock`.
void build_frame(const std::string& clock) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  for (int copy = 0; copy < 3; ++copy)
    for (const Row& r : kRows) ui::label(r.text, r.size, app::palette::kText);
  ui::label(clock, 14.0f, app::palette::kAmber);
  ImGui::End();
  ImGui::Render();
}

// The GUI context with the program's atlas, holding every character of the
// page at its sizes: built once for the process.
void ensure_context() {
  static const bool ready = [] {
    ImGui::CreateContext(ui::build_font_atlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 20.0f;
    auto window = std::make_shared<app::WindowHandle>();
    ui::use_font_atlas(io, window);
    ui::apply_theme(ImGui::GetStyle());
    for (int i = 0; i < 20; ++i) {
      ui::swap_in_rebuilt_atlas(io);
      build_frame("0:00");
      if (!ui::take_glyphs_awaited()) break;
      ui::start_due_rebuild();
      for (int w = 0; w < 1000 && !window->take_repaint(); ++w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }();
  (void)ready;
}

void present_frames(benchmark::State& state, bool clock_running) {
  ensure_context();
  ImGuiIO& io = ImGui::GetIO();
  app::shell::PresentState present;
  std::vector<unsigned char> bytes;
  int tick = 0;
  int64_t shown = 0;
  for (auto _ : state) {
    if (ui::swap_in_rebuilt_atlas(io)) present.force = true;
    if (clock_running) ++tick;
    build_frame(util::fill("{}:{}", tick / 60, tick % 60));
    ui::draw_bytes(ImGui::GetDrawData(), kWidth, kHeight, bytes);
    shown += app::shell::decide_present(present, bytes, ui::take_glyphs_awaited(), std::chrono::steady_clock::now());
    ui::start_due_rebuild();
  }
  state.counters["shown"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(present_frames, at_rest, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(present_frames, clock_running, true)->Unit(benchmark::kMicrosecond);

}  // namespace
