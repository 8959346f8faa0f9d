/*
 * Draws the update banner's content into the current window and turns a mouse click on it into an
 * action. Background progress, an optional browser link and the text are painted over one Dummy
 * that covers the whole area. click_spot pairs the place of the press with the place of the
 * release across frames, and the resulting spot goes with the update state to banner_click_action,
 * whose answer handle_banner_click carries out.
 */
#include "ui/shell/update_banner_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "app/shell/self_update.h"
#include "app/shell/update_banner.h"
#include "ui/colours.h"
#include "ui/fonts.h"

namespace ui::shell {

namespace {

constexpr float kTextSize = 13.5f;
constexpr float kLinkSize = 13.0f;
constexpr char kLinkText[] = "浏览器下载";

// The spot of this frame's click on the banner: where the press went down is
// kept until the button comes up.
app::shell::BannerSpot click_spot(const app::Rect& area, const std::optional<app::Rect>& link, bool window_hovered) {
  // A pointer over another window counts as outside, even where that window overlaps the banner's
  // rectangle.
  const ImVec2 m = ImGui::GetIO().MousePos;
  const app::shell::BannerSpot here =
      window_hovered ? app::shell::banner_spot(app::Vec2{m.x, m.y}, area, link) : app::shell::BannerSpot::Outside;
  // The pressed spot has to survive from the press frame to the release frame, so it is kept in
  // the window's own storage under a fixed ID.
  ImGuiStorage* st = ImGui::GetStateStorage();
  const ImGuiID pressed_key = ImGui::GetID("##banner_pressed");
  // Stored before the release test, so a press and release that arrive in one frame still form a
  // click.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) st->SetInt(pressed_key, static_cast<int>(here));
  if (!ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    // With the button neither down nor just released, a leftover press is forgotten and cannot
    // pair with a later release.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) st->SetInt(pressed_key, 0);
    return app::shell::BannerSpot::Outside;
  }
  const auto pressed = static_cast<app::shell::BannerSpot>(st->GetInt(pressed_key, 0));
  st->SetInt(pressed_key, 0);
  return app::shell::banner_click_spot(pressed, here);
}

}  // namespace

void draw_update_banner(const app::shell::UpdateBanner& banner, const app::shell::UpdateState& state, app::AppState& app) {
  ImFont* f = font(kTextSize);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float w = std::max(avail.x, 1.0f);
  // Without usable height left in the window, one text line is taken as the height.
  const float h = avail.y > 1.0f ? avail.y : f->FontSize;
  const float mid_y = p.y + h * 0.5f;

  // 1. the whole area is one click target; a click counts where the button
  // went down and came up again, so a press dragged off the banner or its link
  // starts nothing
  ImGui::Dummy(ImVec2(w, h));
  const bool window_hovered = ImGui::IsWindowHovered();
  const app::Rect area = app::Rect::from_size(p.x, p.y, w, h);
  const bool banner_hovered = window_hovered && ImGui::IsMouseHoveringRect(p, ImVec2(p.x + w, p.y + h));
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // 2. progress bar
  if (const auto* d = std::get_if<app::shell::UpdateDownloading>(&state)) {
    const float frac = app::shell::download_bar_fraction(*d, app.now() - app.started_at);
    // All four channels are scaled, colour as well as alpha, which leaves a faint tint under the
    // text: 200 becomes 50, and 255 becomes 64.
    app::Rgba c = banner.text_colour;
    c.r = static_cast<uint8_t>(std::lround(c.r * 0.25));
    c.g = static_cast<uint8_t>(std::lround(c.g * 0.25));
    c.b = static_cast<uint8_t>(std::lround(c.b * 0.25));
    c.a = static_cast<uint8_t>(std::lround(c.a * 0.25));
    dl->AddRectFilled(p, ImVec2(p.x + w * frac, p.y + h), to_u32(c));
  }

  // 3. the browser link while the download failed
  std::optional<app::Rect> link;
  if (std::holds_alternative<app::shell::UpdateFailed>(state)) {
    // The text ends 4 px before the right edge, but its click area is larger: 10 px more on the
    // left, out to the banner's edge on the right, and 20 px tall.
    ImFont* lf = font(kLinkSize);
    need_glyphs(lf, kLinkText);
    const ImVec2 size = lf->CalcTextSizeA(kLinkSize, FLT_MAX, 0.0f, kLinkText);
    const float right = p.x + w - 4.0f;
    const float left = right - size.x;
    dl->AddText(lf, kLinkSize, ImVec2(left, mid_y - size.y * 0.5f), to_u32(banner.text_colour), kLinkText);
    link = app::Rect{left - 10.0f, mid_y - 10.0f, p.x + w, mid_y + 10.0f};
  }
  // Needs the link's rectangle, so it runs after the link is laid out. It runs each time the
  // banner is drawn, because it also tracks the press.
  const app::shell::BannerSpot clicked = click_spot(area, link, window_hovered);

  // 4. pointing hand
  if (banner.clickable && banner_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  // 5. the text
  need_glyphs(f, banner.text);
  const float text_h = f->CalcTextSizeA(kTextSize, FLT_MAX, 0.0f, banner.text.data(),
                                        banner.text.data() + banner.text.size())
                           .y;
  dl->AddText(f, kTextSize, ImVec2(p.x + 2.0f, mid_y - text_h * 0.5f), to_u32(banner.text_colour), banner.text.data(),
              banner.text.data() + banner.text.size());

  // 6. the click
  app::shell::handle_banner_click(app, app::shell::banner_click_action(app, state, banner.clickable, clicked == app::shell::BannerSpot::Banner,
                                                         clicked == app::shell::BannerSpot::Link));
}

}  // namespace ui::shell
