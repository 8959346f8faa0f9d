/*
 * Draws the consent gate as one centred column, from the logo down to the confirm button. The tick
 * is kept in `app.consent_ticked`, which the checkbox writes and the button reads later in the
 * same frame; a click then goes to `confirm_consent`. Centring works by moving the cursor, so
 * `centre_next` has to come directly before the item it is meant for.
 */
#include "ui/shell/consent_gate.h"

#include "app/shell/consent.h"
#include "app/shell/frame_logic.h"
#include "app/layout.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/widgets.h"

namespace ui::shell {

using namespace app::palette;

namespace {

// Moves the cursor so that an item `width` wide is centred in the window.
void centre_next(float width) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // An item wider than the free space stays at the left edge instead of moving out of it. With 400
  // free, the 64 wide logo moves 168 to the right.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - width) * 0.5f));
}

void centred_label(std::string_view text, float size, app::Rgba colour) {
  // Measured with the same font and size as the label is drawn in; otherwise the text would sit
  // off centre.
  ImFont* f = font(size);
  const float w = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  centre_next(w);
  label(text, size, colour);
}

void draw_logo() {
  constexpr float kSide = 64.0f;
  centre_next(kSide);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kSide, kSide));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + kSide, p.y + kSide), to_u32(kGreen), 16.0f);
  constexpr const char* kSpade = "♠";
  constexpr float kSpadeSize = 34.0f;
  ImFont* f = font(kSpadeSize);
  need_glyphs(f, kSpade);
  const ImVec2 ts = f->CalcTextSizeA(kSpadeSize, FLT_MAX, 0.0f, kSpade);
  dl->AddText(f, kSpadeSize, ImVec2(p.x + (kSide - ts.x) * 0.5f, p.y + (kSide - ts.y) * 0.5f), to_u32(kOnGreen),
              kSpade);
}

}  // namespace

void draw_compliance_confirm_button(bool ticked, float width, app::AppState& app) {
  const ButtonStyle st{kGreen, std::nullopt, kOnGreen, 15.0f, 44.0f, 10.0f};
  if (styled_button("进入产品", width, st, ticked)) app::shell::confirm_consent(app);
}

void draw_compliance_card(app::AppState& app) {
  draw_logo();
  vspace(8.0f);
  centred_label("澜石德扑AI", 22.0f, kText);
  centred_label("桌面原生版 · AI 德州扑克训练", 14.0f, kMuted);
  vspace(18.0f);
  // One width for the cards and the button, so their edges line up.
  const float w = app::gate_content_width(ImGui::GetContentRegionAvail().x);
  for (size_t i = 0; i < app::shell::kStatements.size(); ++i) {
    if (i > 0) vspace(10.0f);
    centre_next(w);
    draw_statement_card(w, app::shell::kStatements[i].title, app::shell::kStatements[i].text);
  }
  vspace(14.0f);
  centre_next(w);
  // Lines inside a group start at the group's left edge, so the button lands under the checkbox
  // without a second `centre_next`.
  ImGui::BeginGroup();
  {
    FontScope fs(kBodySize);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(kRaised));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, to_vec4(kRaised));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, to_vec4(kGreenPressed));
    constexpr const char* kTick = "我已阅读并理解以上三连声明(可按回车)";
    need_glyphs(kTick);
    ImGui::Checkbox(kTick, &app.consent_ticked);
    ImGui::PopStyleColor(3);
  }
  vspace(6.0f);
  draw_compliance_confirm_button(app.consent_ticked, w, app);
  ImGui::EndGroup();
}

void draw_compliance_gate(app::AppState& app) {
  vspace(36.0f);
  draw_compliance_card(app);
}

}  // namespace ui::shell
