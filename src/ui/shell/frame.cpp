/*
 * Lays out one frame of the main window. update_frame runs the logic prelude, and its result picks
 * one of two branches: a gate panel over the whole work area, or navigation, banner strips, page,
 * dialog, toasts and rating flash, in that order. The fixed regions are Panel scopes, which begin
 * an ImGui window when built and end it when they go out of scope. In the normal branch each strip
 * moves the `top` edge down and the page takes what is left. Toasts come after the page because
 * they keep clear of the action areas it noted in the same frame.
 */
#include "ui/shell/frame.h"

#include <imgui.h>

#include <string>

#include "app/practice/self_test.h"
#include "app/layout.h"
#include "app/shell/update_banner.h"
#include "app/shell/version.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/shell/consent_gate.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/nav.h"
#include "ui/shell/pages.h"
#include "ui/shell/toasts_view.h"
#include "ui/shell/update_banner_view.h"

namespace ui::shell {

using namespace app::palette;

namespace {

// NoBringToFrontOnFocus keeps a clicked panel from rising over windows stacked above it.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;

// A fixed panel: a borderless window filling `pos`/`size` with `fill`.
class Panel {
 public:
  // Position, size and styles are set before Begin because ImGui reads them while it opens the
  // window. The pushed styles stay in force for the panel's content until the destructor.
  Panel(const char* id, ImVec2 pos, ImVec2 size, app::Rgba fill, ImVec2 padding, ImGuiWindowFlags extra = 0) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(id, nullptr, kPanelFlags | extra);
  }
  // End is due whatever Begin returned. The pops mirror the constructor's three style variables
  // and one colour, so a push added there needs its pop here.
  ~Panel() {
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
  }
  // A copy would run End and the pops a second time and unbalance ImGui's stacks.
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;
};

// Height of a one-line banner panel: the text plus 7 above and below.
float banner_height(float text_size) { return font(text_size)->FontSize + 14.0f; }

void draw_gate_branch(app::AppState& app) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  {
    // The inner scope closes the gate's window before the toasts open theirs.
    Panel p("##gate", vp->WorkPos, vp->WorkSize, kBgDeep, ImVec2(0, 0));
    draw_compliance_gate(app);
  }
  draw_toasts(app);
}

void draw_normal_branch(app::AppState& app) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 origin = vp->WorkPos;
  const ImVec2 full = vp->WorkSize;

  // 10. navigation panel on the left
  {
    Panel p("##side_nav", origin, ImVec2(app::kSideNavWidth, full.y), kBgDeep, ImVec2(0, 0));
    draw_side_nav(app);
  }
  // Running top edge of the right-hand area: with a 14 px font a strip is 28 tall, so the next
  // region starts 28 lower.
  float top = origin.y;
  const float left = origin.x + app::kSideNavWidth;
  const float width = std::max(0.0f, full.x - app::kSideNavWidth);

  // 11. update banner
  if (auto banner = app::shell::compute_update_banner(app.client_versions, app.update->get(), app::shell::own_version())) {
    const float h = banner_height(13.5f);
    Panel p("##update_banner", ImVec2(left, top), ImVec2(width, h), banner->fill, ImVec2(14.0f, 7.0f));
    draw_update_banner(*banner, app.update->get(), app);
    top += h;
  }

  // 12. service notice
  if (app.notice) {
    const float h = banner_height(kBodySize);
    Panel p("##notice", ImVec2(left, top), ImVec2(width, h), kAmber, ImVec2(14.0f, 7.0f));
    FontScope fs(kBodySize);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(app::rgb(58, 42, 0)));
    need_glyphs(*app.notice);
    ImGui::TextUnformatted(app.notice->c_str());
    ImGui::PopStyleColor();
    top += h;
  }

  // 13. the page
  {
    Panel p("##page", ImVec2(left, top), ImVec2(width, std::max(0.0f, origin.y + full.y - top)), kBgDeep, ImVec2(0, 0),
            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Each page's scroll areas are its own: one page's scroll position never
    // carries over to another.
    ImGui::PushID(std::to_string(app.page.key()).c_str());
    draw_page(app);
    ImGui::PopID();
  }

  // 14. dialog
  if (app.dialog) {
    // Tested after the page has been drawn, so a dialog the page opens appears in the same frame.
    draw_dialog_backdrop();
    draw_dialog_window(*app.dialog, app);
  }

  // 15. toasts
  draw_toasts(app);

  // 16. rating flash
  if (app::shell::rating_flash_visible(app)) draw_rating_flash(app.rating_flash->first);

  // 17. self-test step
  if (app.smoke) app::practice::run_self_test_step(app);
}

}  // namespace

std::chrono::milliseconds update_frame(app::AppState& app, const app::shell::FrameKeys& keys, bool fullscreen) {
  // The gate result is taken once and serves both the branch and the repaint delay, so the two
  // agree even if a click while drawing changes the state.
  const bool gate = app::shell::run_frame_prelude(app, keys, fullscreen);
  if (gate) {
    draw_gate_branch(app);
  } else {
    draw_normal_branch(app);
  }
  return app::shell::next_repaint_delay(app, gate);
}

}  // namespace ui::shell
