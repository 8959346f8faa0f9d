#include "ui/window.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/practice/table_keys.h"
#include "app/shell/frame_logic.h"
#include "app/shell/frame_present.h"
#include "platform/platform.h"
#include "ui/draw_bytes.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/mouse_steps.h"
#include "ui/shell/frame.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "util/log.h"

#include "ui/icon_png.inc"

namespace ui {

namespace {

constexpr int kInnerWidth = 1240;
constexpr int kInnerHeight = 680;
constexpr int kMinWidth = 980;
constexpr int kMinHeight = 600;
constexpr int kPosX = 40;
constexpr int kPosY = 40;
// The toolkit's time step of a repeated pass over one frame's input.
constexpr float kRepeatedPassTime = 1e-4f;

std::string g_glfw_error;

void on_glfw_error(int code, const char* description) {
  g_glfw_error = std::to_string(code) + ": " + (description ? description : "");
}

// Key presses between two frames: the toolkit keeps only keys held down at
// frame time, so a quick press and release would be lost without this record.
app::shell::FrameKeys g_keys;

void on_key(GLFWwindow*, int key, int, int action, int) {
  if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
  switch (key) {
    case GLFW_KEY_F11: g_keys.f11 = true; break;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: g_keys.enter = true; break;
    case GLFW_KEY_F: g_keys.f = true; break;
    case GLFW_KEY_C: g_keys.c = true; break;
    case GLFW_KEY_R: g_keys.r = true; break;
    default: break;
  }
}

app::shell::FrameKeys take_keys() {
  app::shell::FrameKeys k = g_keys;
  g_keys = {};
  return k;
}

// Presses and releases between two frames, each read by a frame of its own
// where it happened.
MouseSteps g_mouse;

void on_cursor_pos(GLFWwindow*, double x, double y) { g_mouse.on_move(ImVec2(static_cast<float>(x), static_cast<float>(y))); }
void on_mouse_button(GLFWwindow*, int button, int action, int) { g_mouse.on_button(button, action == GLFW_PRESS); }

// Set when the window's pixels must be painted again even if the next frame
// repeats the last one shown: exposed, resized, restored, rescaled.
bool g_paint_again = false;

void on_refresh(GLFWwindow*) { g_paint_again = true; }
void on_framebuffer_size(GLFWwindow*, int, int) { g_paint_again = true; }
void on_iconify(GLFWwindow*, int) { g_paint_again = true; }
void on_content_scale(GLFWwindow*, float, float) { g_paint_again = true; }

void watch_window_damage(GLFWwindow* w) {
  glfwSetWindowRefreshCallback(w, on_refresh);
  glfwSetFramebufferSizeCallback(w, on_framebuffer_size);
  glfwSetWindowIconifyCallback(w, on_iconify);
  glfwSetWindowContentScaleCallback(w, on_content_scale);
}

struct GlWindow {
  GLFWwindow* window = nullptr;
  const char* glsl = nullptr;
};

// OpenGL 3.3 core first, then 3.0.
GlWindow create_gl_window(int width, int height, const std::string& title, bool resizable) {
  struct Attempt {
    int major, minor;
    bool core;
    const char* glsl;
  };
  const Attempt attempts[] = {{3, 3, true, "#version 330 core"}, {3, 0, false, "#version 130"}};
  for (const Attempt& a : attempts) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, a.major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, a.minor);
    if (a.core) {
      glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
      glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, std::string(kAppName).c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, std::string(kAppName).c_str());
    if (GLFWwindow* w = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr)) return {w, a.glsl};
  }
  return {};
}

void set_icon(GLFWwindow* w) {
  int iw = 0, ih = 0, channels = 0;
  unsigned char* px = stbi_load_from_memory(kIconPng, static_cast<int>(sizeof(kIconPng)), &iw, &ih, &channels, 4);
  if (!px) return;
  GLFWimage img{iw, ih, px};
  glfwSetWindowIcon(w, 1, &img);
  stbi_image_free(px);
}

// How a window's process ends, normally or not: at once, since threads of ours
// may still run, and with GLFW left up, since glfwTerminate unloads the OpenGL
// driver before the sanitizer build's leak check could name its allocations.
[[noreturn]] void end_process(int status = 0) {
  std::fflush(stdout);
  std::fflush(stderr);
  platform::check_leaks_before_exit();
  std::_Exit(status);
}

// The status of a stop on a failure of the window system: one of its own, not
// the sanitizers' 1, so that a test of the stop tells a leak found at exit (or
// any other report) from the stop itself.
constexpr int kFatalStatus = 3;

[[noreturn]] void fatal(const std::string& what) {
  util::log_line("fatal: " + what + (g_glfw_error.empty() ? "" : " (" + g_glfw_error + ")"));
  end_process(kFatalStatus);
}

struct FullscreenSaved {
  int x = kPosX, y = kPosY, w = kInnerWidth, h = kInnerHeight;
};

void apply_fullscreen(GLFWwindow* w, bool enter, FullscreenSaved& saved) {
  const bool is_fs = glfwGetWindowMonitor(w) != nullptr;
  if (enter && !is_fs) {
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = mon ? glfwGetVideoMode(mon) : nullptr;
    if (!mode) return;
    glfwGetWindowPos(w, &saved.x, &saved.y);
    glfwGetWindowSize(w, &saved.w, &saved.h);
    glfwSetWindowMonitor(w, mon, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else if (!enter && is_fs) {
    glfwSetWindowMonitor(w, nullptr, saved.x, saved.y, saved.w, saved.h, 0);
  }
}

// The GUI context with its settings; no window yet.
void create_gui_context(ImFontAtlas* atlas = nullptr) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext(atlas);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no widget memory between runs
  io.LogFilename = nullptr;
  // Keyboard navigation stays off: Enter belongs to the consent gate.
  io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
}

// The GUI context's platform and renderer backends for the window.
void attach_window(GLFWwindow* w, const char* glsl) {
  // Our key and button records first; the backend chains to them.
  glfwSetKeyCallback(w, on_key);
  glfwSetMouseButtonCallback(w, on_mouse_button);
  glfwSetCursorPosCallback(w, on_cursor_pos);
  ImGui_ImplGlfw_InitForOpenGL(w, true);
  ImGui_ImplOpenGL3_Init(glsl);
}

// Whether the window's OpenGL context reads a texture's channels through a
// swizzle (3.3 and later).
bool has_texture_swizzle(GLFWwindow* w) {
  const int major = glfwGetWindowAttrib(w, GLFW_CONTEXT_VERSION_MAJOR);
  const int minor = glfwGetWindowAttrib(w, GLFW_CONTEXT_VERSION_MINOR);
  return major > 3 || (major == 3 && minor >= 3);
}

// Uploads the atlas in use as the font texture in place of the one before
// (the first atlas's is the toolkit renderer's own), then frees the atlas's
// pixels. With a swizzle the texture holds one byte a pixel, read as white
// with that alpha as the renderer's RGBA texture is; without one, that RGBA.
// The driver keeps the texture (the software renderer in this process's
// memory): 4 MB against 16 for the atlas with the program's own characters.
void upload_font_texture(ImFontAtlas& atlas, bool swizzle, GLuint& texture) {
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  if (texture) glDeleteTextures(1, &texture);
  GLint last = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  if (swizzle) {
    atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
    GLint align = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint white_with_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
  } else {
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
  atlas.ClearTexData();
}

// Paints the rendered draw data and swaps.
void paint_frame(GLFWwindow* w) {
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(w, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(11 / 255.0f, 15 / 255.0f, 20 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(w);
}

// The start while the window system starts and the window is created (the
// longest part of the start under software OpenGL), on a thread of its own:
// the application state with its first requests, the first font atlas, the
// GUI context, and frames that are not shown. Those take the first replies
// and name the first screen's characters, so that the atlas holding them is
// being built meanwhile (the program's own characters at every size come with
// a rebuild once the window has shown its first frame); the window's first
// frame then has its text.
class EarlyStart {
 public:
  EarlyStart(bool smoke, app::WindowRef window) : window_(std::move(window)) {
    window_->set_waker([this] { wake(); });
    thread_ = std::thread([this, smoke]() noexcept { run(smoke); });
  }
  ~EarlyStart() { finish(); }
  EarlyStart(const EarlyStart&) = delete;
  EarlyStart& operator=(const EarlyStart&) = delete;

  // Stops the hidden frames and hands the GUI context and the application
  // state over to the calling thread (built there if the early start failed).
  std::optional<app::AppState>& finish() {
    {
      std::lock_guard lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return app_;
  }

 private:
  void wake() {
    {
      std::lock_guard lk(mu_);
      woken_ = true;
    }
    cv_.notify_all();
  }

  void run(bool smoke) noexcept {
    try {
      // The state first: its first requests are under way while the atlas is built.
      app_.emplace(app::init_app_state(smoke, window_));
      ImFontAtlas* atlas = nullptr;
      try {
        atlas = build_font_atlas();
      } catch (...) {
        atlas = nullptr;  // the toolkit's own font then
      }
      create_gui_context(atlas);
      ImGuiIO& io = ImGui::GetIO();
      io.DisplaySize = ImVec2(static_cast<float>(kInnerWidth), static_cast<float>(kInnerHeight));
      use_font_atlas(io, window_);
      apply_theme(ImGui::GetStyle());
      auto last = std::chrono::steady_clock::now();
      while (true) {
        swap_in_rebuilt_atlas(io);
        const auto now = std::chrono::steady_clock::now();
        io.DeltaTime = std::max(std::chrono::duration<float>(now - last).count(), 1e-4f);
        last = now;
        ImGui::NewFrame();
        const auto delay = shell::update_frame(*app_, app::shell::FrameKeys{}, false);
        ImGui::EndFrame();
        take_glyphs_awaited();
        start_due_rebuild(false);
        window_->take_repaint();
        // Replies do not wake the frames; taking them soon lets the next
        // requests go out soon.
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, std::min<std::chrono::milliseconds>(delay, app::shell::kFastRepaint),
                     [this] { return stop_ || woken_; });
        woken_ = false;
        if (stop_) break;
      }
    } catch (...) {
      // The window's thread builds what is missing.
    }
  }

  app::WindowRef window_;
  std::optional<app::AppState> app_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool woken_ = false;
  std::thread thread_;
};

// A test holds frames back, as characters still coming to the font atlas
// do, for as long as the file VELMOR_TEST_HOLD_FRAMES names exists.
bool frames_held_for_test() {
  static const char* const path = std::getenv("VELMOR_TEST_HOLD_FRAMES");
  if (!path || !*path) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

void run_main_window(const RunOptions& options) {
  auto ctx = std::make_shared<app::WindowHandle>();
  EarlyStart early(options.smoke, ctx);
  glfwSetErrorCallback(on_glfw_error);
  if (!glfwInit()) {
    early.finish();
    fatal("the window system cannot be started");
  }
  GlWindow gw = create_gl_window(kInnerWidth, kInnerHeight, std::string(kWindowTitle), true);
  if (!gw.window) {
    early.finish();
    fatal("no OpenGL context could be created");
  }
  GLFWwindow* w = gw.window;
  glfwSetWindowSizeLimits(w, kMinWidth, kMinHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwSetWindowPos(w, kPosX, kPosY);
  set_icon(w);
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);
  watch_window_damage(w);
  glfwShowWindow(w);
  platform::apply_title_bar_colors();

  std::optional<app::AppState>& early_app = early.finish();
  ctx->set_waker([] { glfwPostEmptyEvent(); });
  if (!ImGui::GetCurrentContext()) {
    create_gui_context();
    use_font_atlas(ImGui::GetIO(), ctx);
    apply_theme(ImGui::GetStyle());
  }
  if (!early_app) early_app.emplace(app::init_app_state(options.smoke, ctx));
  app::AppState& app = *early_app;
  attach_window(w, gw.glsl);
  // The renderer's objects now, with the first atlas's texture (small: ASCII
  // at the usual sizes); its pixels' copies go once uploaded, and a rebuild
  // starts from the font files again.
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui::GetIO().Fonts->ClearTexData();
  const bool swizzle = has_texture_swizzle(w);
  GLuint font_texture = 0;

  FullscreenSaved saved;
  app::shell::PresentState present;
  std::vector<unsigned char> bytes;
  bool draw_now = true;
  bool fallback_noted = false;
  auto due = std::chrono::steady_clock::now();
  while (true) {
    if (draw_now) {
      glfwPollEvents();
    } else {
      const auto wait = due - std::chrono::steady_clock::now();
      const double secs = std::chrono::duration<double>(wait).count();
      if (secs > 0) {
        glfwWaitEventsTimeout(secs);
      } else {
        glfwPollEvents();
      }
    }
    if (platform::termination_requested() || glfwWindowShouldClose(w) || app.ctx->close_requested()) break;
    if (options.instance && options.instance->poll_raise_request()) {
      glfwRestoreWindow(w);
      glfwShowWindow(w);
      glfwFocusWindow(w);
    }

    ImGuiIO& io = ImGui::GetIO();
    if (swap_in_rebuilt_atlas(io)) {
      upload_font_texture(*io.Fonts, swizzle, font_texture);
      present.force = true;
    }
    const app::shell::FrameKeys keys = take_keys();
    const bool fullscreen = glfwGetWindowMonitor(w) != nullptr;
    std::chrono::milliseconds delay{};
    build_settled_frame([&](bool again) {
      if (again) {
        // The same input once more: only the layout moves.
        io.DeltaTime = kRepeatedPassTime;
      } else {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        g_mouse.apply_next(io);
      }
      ImGui::NewFrame();
      delay = shell::update_frame(app, again ? app::shell::FrameKeys{} : keys, fullscreen);
      ImGui::Render();
    });

    int fw = 0, fh = 0;
    glfwGetFramebufferSize(w, &fw, &fh);
    draw_bytes(ImGui::GetDrawData(), fw, fh, bytes);
    present.force = present.force || std::exchange(g_paint_again, false);
    const bool awaited = take_glyphs_awaited();
    const bool held_for_test = frames_held_for_test();
    if (held_for_test) present.waiting_since.reset();  // no limit to that wait
    const bool shown =
        app::shell::decide_present(present, bytes, awaited || held_for_test, std::chrono::steady_clock::now());
    if (shown) paint_frame(w);
    // Once per frame, however many passes built it: a frame held back leaves
    // the turn it drew out of sight, and keys and clicks answer only what is
    // on screen.
    app::practice::end_offer_sight(app, !present.held);
    // Said once per wait: a frame shown before its characters reached the
    // atlas draws them as fallback glyphs (or in a font of another size).
    if (!awaited) {
      fallback_noted = false;
    } else if (shown && !std::exchange(fallback_noted, true)) {
      const std::string chars = awaited_glyphs_text();
      util::log_line("[fonts] a frame was shown before its characters reached the atlas: " +
                     (chars.empty() ? std::string("(a size)") : chars));
    }
    start_due_rebuild(present.shown_any);

    if (auto fs = app.ctx->take_fullscreen_request()) apply_fullscreen(w, *fs, saved);
    // A button change still waiting is read by the next frame at once.
    draw_now = app.ctx->take_repaint() || g_mouse.pending();
    due = std::chrono::steady_clock::now() + delay;
  }

  // Exit hook: the settings are saved, then a match not saved yet; threads of
  // ours may still run, so the process ends here without tearing anything
  // down under them.
  app::on_exit(app);
  end_process();
}

void show_notice_box(std::string_view caption, std::string_view text) {
  glfwSetErrorCallback(on_glfw_error);
  if (!glfwInit()) {
    util::log_line(std::string(text));
    end_process();
  }
  GlWindow gw = create_gl_window(440, 190, std::string(caption), false);
  if (!gw.window) {
    util::log_line(std::string(text));
    end_process();
  }
  GLFWwindow* w = gw.window;
  if (GLFWmonitor* mon = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(mon)) glfwSetWindowPos(w, (mode->width - 440) / 2, (mode->height - 190) / 2);
  }
  set_icon(w);
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);
  glfwShowWindow(w);
  create_gui_context();
  attach_window(w, gw.glsl);
  constexpr std::string_view kOk = "确定";
  install_fonts_for_text(ImGui::GetIO(), std::string(text) + std::string(kOk), kBodySize);
  apply_theme(ImGui::GetStyle());

  bool done = false;
  while (!done && !glfwWindowShouldClose(w)) {
    glfwWaitEventsTimeout(0.2);
    const app::shell::FrameKeys keys = take_keys();
    if (keys.enter || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) done = true;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    g_mouse.apply_next(ImGui::GetIO());
    ImGui::NewFrame();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(17 / 255.0f, 22 / 255.0f, 29 / 255.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 18));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("##notice_box", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    wrapped_label(text, kBodySize, app::palette::kText, ImGui::GetContentRegionAvail().x);
    const float bw = 96.0f;
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - bw - 20.0f, ImGui::GetWindowHeight() - 32.0f - 18.0f));
    if (styled_button(kOk, bw, ButtonStyle{app::palette::kRaised, app::palette::kBorder, app::palette::kText, kBodySize, 32.0f}))
      done = true;
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::Render();
    paint_frame(w);
  }
  end_process();
}

}  // namespace ui
