/*
 * Draws the dialogs that cover the page, the dark backdrop behind them and the message strip at
 * the top of the screen. `draw_dialog_window` opens a centred window and `show_dialog` fills it
 * with the body that belongs to the `OpenDialog` value. The bodies read and edit fields of
 * `AppState` and hand button clicks to `app::shell`. Backdrop, dialog and strip each raise
 * themselves to the front when drawn, so the last one drawn is on top: the backdrop has to come
 * before the dialog.
 */
#include "ui/shell/dialogs.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "app/shell/consent.h"
#include "app/shell/dialogs.h"
#include "app/shell/nickname_box.h"
#include "app/layout.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/paint.h"
#include "ui/text_runs.h"
#include "ui/widgets.h"
#include "util/text.h"

namespace ui::shell {

using namespace app::palette;

namespace {

// Sets both the window's content width and the default item width. With 20 of padding on each side
// the dialog window is 500 wide.
constexpr float kBodyWidth = 460.0f;
constexpr float kTitleSize = 17.0f;
constexpr float kExplainSize = 13.0f;

// Shared by the backdrop and the message strip. Neither takes the focus when it appears, so a text
// box in use keeps receiving the keys.
constexpr ImGuiWindowFlags kOverlayFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                           ImGuiWindowFlags_NoFocusOnAppearing;

void title(std::string_view text) { strong_label(text, kTitleSize); }

void explanation(std::string_view text, float size = kExplainSize, app::Rgba colour = kMuted) {
  wrapped_label(text, size, colour, ImGui::GetContentRegionAvail().x);
}

// Buttons side by side: each takes its fraction of the width still free
// where it is drawn. Returns the index of the clicked one, or -1.
enum class ButtonKind { Primary, Secondary, Danger };
struct RowButton {
  ButtonKind kind;
  std::string_view text;
  float fraction;
};
ButtonStyle style_of(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::Primary: return primary_button_style();
    case ButtonKind::Secondary: return secondary_button_style();
    case ButtonKind::Danger: break;
  }
  return danger_button_style();
}
int button_row(std::initializer_list<RowButton> buttons) {
  std::vector<app::RowButtonWidth> sizes;
  // Every button is measured before the first is drawn, since the widths are worked out for the
  // row as a whole. The style must be the one used for drawing below, or the natural width is
  // wrong.
  for (const RowButton& b : buttons) sizes.push_back({b.fraction, button_natural_width(b.text, style_of(b.kind))});
  const std::vector<float> widths =
      app::button_row_widths(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x, sizes);
  int clicked = -1, i = 0;
  for (const RowButton& b : buttons) {
    if (i > 0) ImGui::SameLine();
    if (styled_button(b.text, widths[static_cast<size_t>(i)], style_of(b.kind))) clicked = i;
    ++i;
  }
  // The index follows the order of the list, and callers compare it with 0 and 1. Swapping two
  // buttons in a call means swapping the actions too.
  return clicked;
}

// One of the editor's level rows; true when clicked.
bool level_row(std::string_view key, std::string_view name, std::string_view description, bool selected) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  constexpr float h = 52.0f;
  // All rows use the same "##level" name, so the key is what keeps their ids apart. Two rows with
  // the same key would clash.
  ImGui::PushID(key.data(), key.data() + key.size());
  // The whole row is the click area. It is submitted first, and what is painted over it afterwards
  // takes no input.
  const bool clicked = ImGui::InvisibleButton("##level", ImVec2(w, h));
  ImGui::PopID();
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + w, p.y + h);
  const float cy = p.y + h * 0.5f;
  if (selected) {
    // Alpha 41 of 255 is about 16 per cent, so the fill only tints the row and the text stays
    // readable.
    dl->AddRectFilled(p, q, IM_COL32(52, 211, 153, 41), 10.0f);
    dl->AddRect(p, q, to_u32(kGreen), 10.0f, 0, 1.5f);
    dl->AddCircleFilled(ImVec2(p.x + 20.0f, cy), 6.0f, to_u32(kGreen), 16);
  } else {
    dl->AddRectFilled(p, q, to_u32(kPanel), 10.0f);
    dl->AddRect(p, q, to_u32(kBorder), 10.0f, 0, 1.0f);
    dl->AddCircleFilled(ImVec2(p.x + 20.0f, cy), 5.0f, to_u32(kDim), 16);
  }
  // The two lines sit around the row's middle, at 26: the name is centred 17 below the top and the
  // description 36 below it.
  paint_text(dl, name, 14.0f, app::Vec2{p.x + 36.0f, cy - 9.0f}, HAlign::Left, VAlign::Centre, kText);
  paint_text(dl, description, 11.0f, app::Vec2{p.x + 36.0f, cy + 10.0f}, HAlign::Left, VAlign::Centre, kMuted);
  return clicked;
}

}  // namespace

// Keeps no time of its own. The arc turns only if the caller passes a new `start` angle from frame
// to frame.
void draw_spinner(float size, app::Rgba colour, float start) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c(p.x + size * 0.5f, p.y + size * 0.5f);
  // The 2 taken off leaves room for the stroke. At size 20 the radius is 8, and half of the 2.5
  // wide line reaches 9.25, inside the reserved 10.
  const float r = size * 0.5f - 2.0f;
  // 1.4 pi is 252 degrees, which leaves a gap of 108 degrees so that the turning can be seen.
  dl->PathArcTo(c, r, start, start + IM_PI * 1.4f, 24);
  dl->PathStroke(to_u32(colour), 0, 2.5f);
}

void draw_dialog_backdrop() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 150.0f / 255.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // Without padding, border or rounding the button below covers the window right to its edges,
  // leaving no strip where a click would miss it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::Begin("##dialog_backdrop", nullptr, kOverlayFlags | ImGuiWindowFlags_NoScrollbar)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // One region over the whole screen: a click here reaches nothing below.
    ImGui::InvisibleButton("##backdrop", ImVec2(std::max(vp->Size.x, 1.0f), std::max(vp->Size.y, 1.0f)));
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

void draw_dialog_window(app::shell::OpenDialog dialog, app::AppState& app) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot of one half keeps the window centred whatever height its content gives it, and the
  // position is set again each frame to follow a resized main window. In a 1280 wide view the 500
  // wide dialog starts at 390.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowContentSize(ImVec2(kBodyWidth, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(kBg));
  ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(kBorder));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f, 20.0f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  // The id carries the dialog, so a replaced dialog starts with fresh widget state.
  const std::string id = util::fill("##dialog{}", static_cast<int>(dialog));
  if (ImGui::Begin(id.c_str(), nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // `dialog` is a copy, so a body that changes `app.dialog` still finishes this frame in the
    // window it began in.
    show_dialog(dialog, app);
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

void show_dialog(app::shell::OpenDialog dialog, app::AppState& app) {
  // The window's content width is fixed at 460 (set before it begins), so
  // fractions and wrapping measure against the body width.
  ImGui::PushItemWidth(kBodyWidth);
  // There is no default case, so a compiler can warn when a new `OpenDialog` value has no body
  // here.
  switch (dialog) {
    case app::shell::OpenDialog::ComplianceText: draw_compliance_text_dialog(app); break;
    case app::shell::OpenDialog::EndPracticeConfirm: draw_end_practice_dialog(app); break;
    case app::shell::OpenDialog::BrowserLoginWait: draw_browser_login_wait_dialog(app); break;
    case app::shell::OpenDialog::ManualLoginImport: draw_manual_login_import_dialog(app); break;
    case app::shell::OpenDialog::EditProfile: draw_edit_profile_dialog(app); break;
    case app::shell::OpenDialog::ClearLocalData: draw_clear_local_data_dialog(app); break;
  }
  ImGui::PopItemWidth();
}

void draw_compliance_text_dialog(app::AppState& app) {
  title("合规三连声明(全文)");
  vspace(8.0f);
  // At most 340 high: the cards' height from the previous frame sizes the area.
  ImGuiStorage* st = ImGui::GetStateStorage();
  // Storage and key are both taken before the child begins, so they belong to the dialog window.
  // Inside the child the same name would give a different id.
  const ImGuiID key = ImGui::GetID("##statements_height");
  const float content = st->GetFloat(key, 340.0f);
  // The first frame uses 340. Later, cards 280 high give an area of 280, while cards 520 high give
  // 340 and scroll. The lower limit of 1 matters because ImGui reads a height of 0 as "use all the
  // space left".
  ImGui::BeginChild("##statements", ImVec2(0.0f, std::min(340.0f, std::max(content, 1.0f))), false);
  const float w = ImGui::GetContentRegionAvail().x;
  // Groups the cards so that their total height can be read as the size of one item. It is read
  // before `EndChild`, after which the last item would be the child itself.
  ImGui::BeginGroup();
  for (size_t i = 0; i < app::shell::kStatements.size(); ++i) {
    if (i > 0) vspace(8.0f);
    draw_statement_card(w, app::shell::kStatements[i].title, app::shell::kStatements[i].text);
  }
  ImGui::EndGroup();
  const float used = ImGui::GetItemRectSize().y;
  ImGui::EndChild();
  st->SetFloat(key, used);
  vspace(10.0f);
  if (primary_button("我知道了", 1.0f)) app::shell::close_dialog(app);
}

void draw_end_practice_dialog(app::AppState& app) {
  title("结束本局练习?");
  vspace(4.0f);
  explanation("当前进度将计入会话小结,虚拟筹码按会话制清零");
  vspace(12.0f);
  const int hit = button_row({{ButtonKind::Secondary, "继续对局", 0.5f}, {ButtonKind::Danger, "结束并看小结", 0.5f}});
  if (hit == 0) app::shell::close_dialog(app);
  if (hit == 1) app::shell::confirm_end_practice(app);
}

void draw_browser_login_wait_dialog(app::AppState& app) {
  vspace(2.0f);
  // An empty item 2 wide that insets the spinner from the left edge.
  ImGui::Dummy(ImVec2(2.0f, 20.0f));
  ImGui::SameLine(0.0f, 0.0f);
  // The angle comes from elapsed time, not from a frame count, so the speed does not depend on the
  // frame rate.
  draw_spinner(20.0f, kGreen, app::shell::spinner_angle(app.now() - app.started_at));
  ImGui::SameLine(0.0f, 8.0f);
  {
    const float h = font(kTitleSize)->FontSize;
    // Centres the title against the 20 high spinner: a 16 high font moves down by 2. A font taller
    // than 20 is not moved up.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (20.0f - h) * 0.5f));
    title("等待浏览器登录…");
  }
  vspace(8.0f);
  explanation("已在系统浏览器打开 Google 登录页,完成后这里会自动确认。");
  // The line is left out when there is no waiting time to show.
  if (const auto secs = app::shell::login_wait_seconds(app)) {
    vspace(2.0f);
    label(util::fill("已等待 {} 秒", *secs), 12.0f, kDim);
  }
  vspace(12.0f);
  const int hit = button_row({{ButtonKind::Secondary, "重新打开浏览器", 0.5f}, {ButtonKind::Secondary, "取消", 0.5f}});
  if (hit == 0) app::shell::reopen_browser_login(app);
  if (hit == 1) app::shell::cancel_browser_login(app);
}

void draw_manual_login_import_dialog(app::AppState& app) {
  title("手动导入登录数据");
  vspace(4.0f);
  explanation("官网 → 「桌面导入」页复制数据,粘贴到下面。");
  vspace(8.0f);
  {
    FontScope fs(kBodySize);
    FieldStyle fields;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetTextLineHeight() * 4.0f + style.FramePadding.y * 2.0f);
    // Taken before the box moves the cursor. The hint is placed from here, inset by the frame
    // padding, where typed text begins.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    need_glyphs(app.manual_import_text);
    ImGui::InputTextMultiline("##import_text", &app.manual_import_text, size);
    // The toolkit's multi-line box has no hint of its own.
    if (app.manual_import_text.empty()) {
      const char* hint = "粘贴导入数据(以 { 开头的 JSON)…";
      need_glyphs(hint);
      ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + style.FramePadding.x, p.y + style.FramePadding.y),
                                          to_u32(kDim), hint);
    }
  }
  vspace(8.0f);
  const int hit = button_row({{ButtonKind::Secondary, "取消", 0.4f}, {ButtonKind::Primary, "导入", 0.6f}});
  if (hit == 0) app::shell::close_dialog(app);
  if (hit == 1) app::shell::import_manual_login(app);
  // Either button may have changed the dialog by now; the closing note is then skipped, as it
  // belongs to this dialog alone.
  if (app.dialog != app::shell::OpenDialog::ManualLoginImport) return;
  vspace(6.0f);
  explanation("提示:登录数据等同登录凭据,请勿发给任何人;仅含本站令牌与偏好,不含密码。", 11.0f, kDim);
}

namespace {
// The toolkit hands a character it cannot hold (above U+FFFF) as U+FFFD,
// typed or pasted: refused, and noted for the line under the box.
int refuse_what_the_box_cannot_hold(ImGuiInputTextCallbackData* data) {
  // ImGui uses one callback for several events; only the character filter is handled here.
  // Returning 1 drops the character, returning 0 keeps it.
  if (data->EventFlag != ImGuiInputTextFlags_CallbackCharFilter) return 0;
  if (!app::shell::nickname_box_refuses(static_cast<char32_t>(data->EventChar))) return 0;
  *static_cast<bool*>(data->UserData) = true;
  return 1;
}
}  // namespace

void draw_edit_profile_dialog(app::AppState& app) {
  title("编辑资料");
  vspace(4.0f);
  explanation("昵称显示在首页问候与「我的」页,留空恢复默认(最多 24 字)", 12.0f);
  vspace(6.0f);
  // Runs on every frame the dialog is drawn, ahead of the fields, so it must not overwrite what
  // the user has typed since opening it.
  app::shell::prefill_profile_editor(app);
  {
    FontScope fs(kBodySize);
    FieldStyle fields;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    need_glyphs("输入昵称");
    need_glyphs(app.edit_nickname);
    // The last argument reaches the callback as an untyped pointer and is cast to `bool*` there,
    // so it has to stay the address of a bool.
    ImGui::InputTextWithHint("##nickname", "输入昵称", &app.edit_nickname, ImGuiInputTextFlags_CallbackCharFilter,
                             refuse_what_the_box_cannot_hold, &app.edit_nickname_refused);
  }
  // Checked after the box, whose callback sets the flag while the box is processed, so the note
  // appears in the same frame as the refusal.
  if (app.edit_nickname_refused) {
    vspace(4.0f);
    explanation(app::shell::kNicknameRefusedText, 12.0f, kAmber);
  }
  vspace(8.0f);
  explanation("训练水平(重新自评将同步调整训练计划与 AI 起始等级)", 12.0f);
  struct Level {
    // Stored in `app.edit_level` and also used as the row's id, so each key must be unique. The
    // other two fields are only displayed.
    const char* key;
    const char* name;
    const char* description;
  };
  static constexpr Level kLevels[] = {
      {"new", "新手", "刚接触德扑,想系统学规则与基础"},
      {"some", "有基础", "打过一段时间,想补漏洞、上段位"},
      {"reg", "常客", "每周 3 次以上,追求精细化提升"},
  };
  for (const Level& l : kLevels) {
    const bool selected = app.edit_level && *app.edit_level == l.key;
    // A click changes only the editor's copy, and the row is already painted by then, so the
    // highlight moves on the next frame. With no level set, no row is highlighted.
    if (level_row(l.key, l.name, l.description, selected)) app.edit_level = std::string(l.key);
  }
  vspace(12.0f);
  const int hit = button_row({{ButtonKind::Secondary, "取消", 0.4f}, {ButtonKind::Primary, "保存", 0.6f}});
  if (hit == 0) app::shell::cancel_profile_editor(app);
  if (hit == 1) app::shell::save_profile_editor(app);
}

void draw_clear_local_data_dialog(app::AppState& app) {
  title("清除本地数据?");
  vspace(4.0f);
  explanation(
      "将清除本机的登录令牌/资料/偏好(等效 H5 清 localStorage);服务端账号数据不受影响,下次启动重新以游客身份进入。");
  vspace(12.0f);
  const int hit = button_row({{ButtonKind::Secondary, "取消", 0.5f}, {ButtonKind::Danger, "清除并生效", 0.5f}});
  // A result of -1, meaning no click, matches neither test, and the dialog stays open.
  if (hit == 0) app::shell::close_dialog(app);
  if (hit == 1) app::shell::clear_local_data(app);
}

// Has no timer: the strip is visible for as long as the caller keeps drawing it.
void draw_rating_flash(std::string_view text) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot is the middle of the top edge, so the strip stays 14 below the top of the view and
  // grows evenly to both sides with longer text.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 14.0f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(kAmber));
  ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(app::rgb(240, 212, 130)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.4f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22.0f, 10.0f));
  if (ImGui::Begin("##rating_flash", nullptr, kOverlayFlags | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    FontScope fs(15.0f);
    text_with_icons(text, to_u32(app::rgb(51, 33, 10)));
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

}  // namespace ui::shell
