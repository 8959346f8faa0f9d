/*
 * Draws the account page from `AppState` anew each frame, keeping no state of its own.
 * `draw_account_page_body` fills two columns: the profile and login cards in one, the preferences
 * and developer section in the other, and the developer section draws the server, import and about
 * cards only while it is open. Clicks go to functions in `app::shell` or put a value in
 * `app.dialog`; the dialog itself is drawn elsewhere. The custom server address is the exception,
 * since its text box edits `app.config` in place.
 */
#include "ui/shell/account_page.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/shell/account.h"
#include "app/shell/dialogs.h"
#include "app/shell/login_flow.h"
#include "config/config.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/widgets.h"
#include "util/text.h"

namespace ui::shell {

using namespace app::palette;

namespace {

constexpr float kCardGap = 10.0f;

void heading(std::string_view text) { strong_label(text, 15.0f); }
// The wrap width is read at the call, so the text follows the card it is drawn in. Call it with
// the cursor already inside that card.
void muted_line(std::string_view text) { wrapped_label(text, 12.0f, kMuted, ImGui::GetContentRegionAvail().x); }
void faint_note(std::string_view text) { wrapped_label(text, 11.0f, kDim, ImGui::GetContentRegionAvail().x); }

void draw_avatar() {
  constexpr float kSide = 46.0f;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Reserves the square in the layout. Painting on the draw list does not move the cursor, so
  // without this the name would be laid out over the avatar.
  ImGui::Dummy(ImVec2(kSide, kSide));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + kSide, p.y + kSide), to_u32(kGreen), 12.0f);
  paint_text(dl, "♠", 24.0f, app::Vec2{p.x + kSide * 0.5f, p.y + kSide * 0.5f}, HAlign::Centre, VAlign::Centre,
             kOnGreen);
}

}  // namespace

void draw_account_page_body(app::AppState& app, float width) {
  two_column_page(
      "##account", width, 0.58f,
      [&] {
        draw_account_card(app);
        vspace(kCardGap);
        draw_login_card(app);
      },
      [&] {
        draw_preferences_card(app);
        vspace(kCardGap);
        draw_developer_section(app);
      });
}

void draw_account_card(app::AppState& app) {
  full_width_card("##account_card", [&] {
    // Taken before anything is drawn, because each item moves the cursor; the edit button is
    // placed from these values further down.
    const float row_x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float row_y = ImGui::GetCursorPosY();
    draw_avatar();
    ImGui::SameLine(0.0f, 12.0f);
    // The group turns the name and the status line into one item, so the `SameLine` after it
    // continues to the right of both lines.
    ImGui::BeginGroup();
    const api::MeProfile* me = app.me ? &*app.me : nullptr;
    strong_label(app::shell::resolve_display_name(app, me), 17.0f);
    label(app::shell::login_is_google(app.config) ? "已绑定 Google 账号" : "游客模式 · 进度仅保存在本账号", 12.0f, kMuted);
    ImGui::EndGroup();
    // "编辑资料" at the right end of the row, sized to its text.
    const char* kEdit = "编辑资料";
    const float button_w = text_width(kEdit, 14.0f) + 28.0f;
    ImGui::SameLine();
    // Right-aligned, but never left of where the text group ended, so a long name pushes the
    // button along instead of being covered. With `row_x` 0, `avail` 400 and `button_w` 84 the
    // button starts at 316; if the group leaves the cursor at 340, it starts at 340.
    ImGui::SetCursorPos(ImVec2(std::max(ImGui::GetCursorPosX(), row_x + avail - button_w), row_y + 7.0f));
    if (secondary_button(kEdit, 0.0f)) app::shell::open_profile_editor(app);
    if (app.me) {
      vspace(6.0f);
      faint_note(util::fill("账号:{}", app::shell::shorten_user_id(app.me->user_id)));
    }
  });
}

void draw_login_card(app::AppState& app) {
  full_width_card("##login_card", [&] {
    heading("账号绑定");
    vspace(2.0f);
    if (app::shell::login_is_google(app.config)) {
      label("已绑定 Google 账号,进度在各设备间同步", 13.0f, kGreen);
      // Leaves only the lambda, so the card is still finished by `full_width_card`. The login
      // button below is therefore offered to guests alone.
      return;
    }
    muted_line("使用 Google 登录后,训练进度与段位可在多台设备间保留。");
    vspace(8.0f);
    if (primary_button("使用 Google 登录", 0.6f)) app::shell::start_browser_login(app);
  });
}

void draw_preferences_card(app::AppState& app) {
  full_width_card("##prefs_card", [&] {
    heading("偏好");
    vspace(2.0f);
    // The checkbox works on a copy. A change reaches the settings through `set_feedback_toasts`,
    // and the next frame reads the setting again.
    bool on = app.config.feedback_toasts;
    {
      FontScope fs(kBodySize);
      ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kText));
      ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(kRaised));
      ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, to_vec4(kRaised));
      ImGui::PushStyleColor(ImGuiCol_FrameBgActive, to_vec4(kGreenPressed));
      ImGui::PushStyleColor(ImGuiCol_CheckMark, to_vec4(kGreen));
      // Takes the same string as the checkbox below; change the label in both places.
      need_glyphs("即时评价提示");
      if (ImGui::Checkbox("即时评价提示", &on)) app::shell::set_feedback_toasts(app, on);
      ImGui::PopStyleColor(5);
    }
    faint_note("关闭后评价仍计入统计,仅不再弹提示");
    vspace(6.0f);
    // Both buttons only choose a dialog. Nothing is cleared until the danger button in the
    // clear-data dialog is clicked.
    if (secondary_button("查看合规三连声明", 1.0f)) app.dialog = app::shell::OpenDialog::ComplianceText;
    vspace(4.0f);
    if (secondary_button("清除本地数据", 1.0f)) app.dialog = app::shell::OpenDialog::ClearLocalData;
  });
}

void draw_developer_section(app::AppState& app) {
  // Declared outside the block so that the font and the four header colours are undone before the
  // cards below are drawn.
  bool open = false;
  {
    FontScope fs(13.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kMuted));
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, to_vec4(kRaised));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, to_vec4(kRaised));
    // Closed when first shown; the toolkit keeps its state between frames.
    ImGui::SetNextItemOpen(false, ImGuiCond_Once);
    need_glyphs("开发者");
    open = ImGui::CollapsingHeader("开发者##developer");
    ImGui::PopStyleColor(4);
  }
  if (!open) return;
  vspace(4.0f);
  draw_server_settings(app);
  vspace(kCardGap);
  draw_manual_import_card(app);
  vspace(kCardGap);
  full_width_card("##about_card", [] { draw_about_text(); });
}

void draw_server_settings(app::AppState& app) {
  full_width_card("##server_card", [&] {
    heading("环境");
    vspace(2.0f);
    // Drawn before the choice below, so a server picked in this frame shows its address here from
    // the next one.
    faint_note(util::fill("API:{}", config::api_base_url(app.config)));
    vspace(4.0f);
    draw_server_choice(app);
    // The two choices pass "prod" and "local", so this box appears only when the settings hold
    // "custom"; in that case neither choice is highlighted.
    if (app.config.server == "custom") {
      FontScope fs(kBodySize);
      FieldStyle style;
      ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
      // In memory at once; saved with the next save of the settings.
      need_glyphs(app.config.custom_http);
      ImGui::InputTextWithHint("##custom_http", "http://192.168.x.x:8080", &app.config.custom_http);
    }
  });
}

void draw_server_choice(app::AppState& app) {
  FontScope fs(kBodySize);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kText));
  const char* kProd = "生产";
  const char* kLocal = "本地联调";
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  // The explicit width keeps the first choice as wide as its text plus one padding, leaving room
  // for the second on the same line. Text 28 wide with padding 4 gives 32.
  if (literal_selectable(kProd, app.config.server == "prod", ImVec2(text_width(kProd, kBodySize) + pad.x, 0.0f))) {
    app::shell::choose_server(app, "prod");
  }
  ImGui::SameLine(0.0f, 12.0f);
  if (literal_selectable(kLocal, app.config.server == "local", ImVec2(text_width(kLocal, kBodySize) + pad.x, 0.0f))) {
    app::shell::choose_server(app, "local");
  }
  ImGui::PopStyleColor();
}

// Only opens the import dialog; the pasting and the import itself happen there.
void draw_manual_import_card(app::AppState& app) {
  full_width_card("##import_card", [&] {
    strong_label("手动导入登录(备用)", 13.0f);
    vspace(2.0f);
    faint_note("浏览器自动回传不可用时,从官网「桌面导入」页复制数据粘贴导入。");
    vspace(4.0f);
    if (secondary_button("手动导入…", 0.4f)) app::shell::open_manual_import(app);
  });
}

// Needs no `AppState`: apart from the version line the text is fixed.
void draw_about_text() {
  heading("关于");
  vspace(2.0f);
  wrapped_label(app::shell::about_version_line(), 12.0f, kText, ImGui::GetContentRegionAvail().x);
  faint_note("界面由本机 OpenGL 原生绘制,不内嵌网页视图 · 协议 T8 WS v1 / REST v1");
  faint_note("F11 切换全屏 · 牌桌快捷键:F 弃牌 / C 过牌跟注 / R 确认下注");
}

}  // namespace ui::shell
