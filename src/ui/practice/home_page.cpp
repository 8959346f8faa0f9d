// The training centre: today's plan, the weakness card and the start buttons.
#include <imgui.h>

#include <string>

#include "app/app_state.h"
#include "app/practice/home.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "app/shell/service_status.h"
#include "game/texts.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/practice/practice_pages.h"
#include "ui/widgets.h"

namespace ui::practice {

using namespace app::palette;
using TopLeak = std::optional<std::pair<std::string, uint64_t>>;

namespace {

// Put up only while connecting_notice_shown holds (see draw_home_page_body). The text comes from
// the shell, so the wording follows the state of the connection, and the button asks for a new try
// at once.
void draw_connecting_row(app::AppState& app) {
  label(app::shell::connecting_text(app), kBodySize, kAmber);
  ImGui::SameLine();
  ButtonStyle st{kRaised, kBorder, kText, 12.0f, 24.0f, 6.0f};
  if (styled_button("重试", 0.0f, st)) app::practice::retry_connect(app);
}

void draw_progress_tile(std::string_view caption, std::string_view value) {
  label(caption, 12.0f, kMuted);
  strong_label(value, 17.0f);
}

// Splits the row into three equal columns. Only the third tile depends on the leak: focus_label
// and focus_note both receive the optional as it is, so the case without a leak is theirs to word.
void draw_mode_tiles(uint64_t matches, uint64_t drills, const TopLeak& top_leak) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // Two gaps lie between three tiles: 620 wide with a gap of 10 gives (620 - 20) / 3 = 200 each.
  // The floor of 1 keeps the width positive when the window is narrower than the gaps.
  const float col = std::max(1.0f, (avail - 2.0f * gap) / 3.0f);
  fixed_width_region("##tile1", col, [&] { draw_progress_tile("对局练习", std::to_string(matches)); });
  ImGui::SameLine();
  fixed_width_region("##tile2", col, [&] { draw_progress_tile("专项题库", std::to_string(drills)); });
  ImGui::SameLine();
  fixed_width_region("##tile3", col, [&] {
    draw_progress_tile("专项训练", app::practice::focus_label(top_leak));
    label(app::practice::focus_note(top_leak), 11.0f, kDim);
  });
}

// Places the check box at the right end of the row that the table sizes began. ImGui has no right
// alignment, so the width is added up beforehand: the square box, the inner spacing and the text.
// The font scope must open first, or the text and frame would be measured in another size than
// they are drawn in.
void draw_auto_continue_box(app::AppState& app) {
  FontScope fs(12.5f);
  const char* text = "自动连打";
  const float w = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(text).x;
  const float avail = ImGui::GetContentRegionAvail().x;
  // With 300 free and a box of 100 the cursor moves 200 to the right. When the box does not fit,
  // it stays directly behind the last table size instead of being pushed left over it.
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - w);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kText));
  // The check box works on a copy, so the setting changes and is saved only in the frame of a
  // click, not on each draw.
  bool v = app.config.auto_continue;
  need_glyphs(text);
  if (ImGui::Checkbox(text, &v)) {
    app.config.auto_continue = v;
    app::save_settings(app);
  }
  ImGui::PopStyleColor();
}

// The highlighted entry is found by comparing the configured seat count with each size, so no
// separate selection is kept. A configured count outside the list, such as 5, highlights nothing
// until a size is picked.
void draw_table_size_choice(app::AppState& app) {
  label("桌型", 12.0f, kMuted);
  static constexpr std::pair<const char*, uint8_t> kSizes[] = {{"单挑", 2}, {"6人桌", 6}, {"8人桌", 8}, {"9人桌", 9}};
  for (const auto& [text, seats] : kSizes) {
    ImGui::SameLine();
    FontScope fs(12.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kText));
    if (literal_selectable(text, app.config.table_seats == seats, ImGui::CalcTextSize(text))) {
      app::practice::choose_table_seats(app, seats);
    }
    ImGui::PopStyleColor();
  }
  ImGui::SameLine();
  draw_auto_continue_box(app);
}

// The label is only for show; the street key is what the drill is started with. Both must describe
// the same street, which draw_today_form ensures by deriving the label from the key.
void draw_start_buttons(app::AppState& app, std::string_view street_label, const std::string& street) {
  const float first = ImGui::GetContentRegionAvail().x * 0.5f;
  const ButtonStyle green{kGreen, std::nullopt, kOnGreen, 14.5f, 48.0f, 10.0f};
  if (const auto back = app::practice::halted_session_button(app)) {
    // Either start would lead back to the halted session: one button says so.
    CentredRow row(48.0f);
    row.item(48.0f);
    if (styled_button(*back, first, green)) app::practice::return_to_running_session(app);
    row.item(label_height(12.0f));
    label(app::practice::halt_short_text(*app.halt, app.drill.has_value()), 12.0f, kMuted);
    return;
  }
  if (styled_button("开一局 · 对局即处方", first, green)) {
    app::practice::start_or_return_to_table(app);
  }
  ImGui::SameLine();
  // Measured after SameLine, so this is 80% of what the first button left, not of the row. In a
  // row of 1000 with a spacing of 8, the first asks for 500 and the second for 0.8 * 492 = 393.6.
  const float second = ImGui::GetContentRegionAvail().x * 0.8f;
  const std::string text = std::string("去专项·") + std::string(street_label);
  if (styled_button(text, second, ButtonStyle{kRaised, kBorder, kText, 14.0f, 48.0f, 10.0f})) {
    app::practice::start_home_drill(app, street);
  }
}

// Needs a filled plan; the caller has checked it with use_today_form. The reason and the actions
// are optional parts and leave no gap when they are absent.
void draw_today_form(app::AppState& app, const api::TodayJson& today) {
  label(app::practice::today_title(today), 15.0f, kGreen);
  // The focus and its reason can each be missing, so both are tested before the reason is read.
  if (today.focus && today.focus->reason) {
    wrapped_label(*today.focus->reason, 12.0f, kMuted, ImGui::GetContentRegionAvail().x);
  }
  if (!today.actions.empty()) {
    vspace(4.0f);
    std::string joined;
    for (const auto& t : app::practice::format_today_actions(today.actions)) {
      // The separator goes in front of later entries only: three actions a, b and c become "a / b
      // / c", and a single one stays bare.
      if (!joined.empty()) joined += " / ";
      joined += t;
    }
    label(joined, 11.0f, kDim);
  }
  vspace(8.0f);
  // Worked out once, so the street named on the button is also the street the drill starts with.
  const std::string street = app::practice::today_drill_street(today);
  draw_start_buttons(app, game::street_key_label(street), street);
  vspace(4.0f);
  label("处方来自服务端诊断(近端决策聚合)· 完成后明天的处方会更新", 11.0f, kDim);
}

// Stands in for the plan when use_today_form turns it down. One call to fallback_button yields the
// text, the note and the click action together, so the button cannot promise one thing and do
// another.
void draw_fallback_form(app::AppState& app) {
  const app::practice::FallbackButton b = app::practice::fallback_button(app);
  if (styled_button(b.text, ImGui::GetContentRegionAvail().x, ButtonStyle{kGreen, std::nullopt, kOnGreen, 17.0f, 56.0f, 11.0f})) {
    // Only ReturnToTable goes straight back to the running session; every other click value takes
    // the start path.
    if (b.click == app::practice::FallbackClick::ReturnToTable) {
      app::practice::return_to_running_session(app);
    } else {
      app::practice::start_or_return_to_table(app);
    }
  }
  vspace(5.0f);
  label(b.note, 12.0f, kMuted);
}

void draw_prescription_card(app::AppState& app, const TopLeak& top_leak, uint64_t matches, uint64_t drills) {
  full_width_card("##prescription", [&] {
    strong_label("今日训练", 15.0f);
    vspace(8.0f);
    draw_mode_tiles(matches, drills, top_leak);
    vspace(10.0f);
    draw_table_size_choice(app);
    vspace(10.0f);
    // The plan is dereferenced on the next line, so use_today_form may answer true only when
    // app.today holds a value.
    if (app::practice::use_today_form(app.today)) {
      draw_today_form(app, *app.today);
    } else {
      draw_fallback_form(app);
    }
    label("对手:服务端 AI · 规则/AI/评分由服务端权威计算 · 20 手一节", 11.0f, kDim);
    // The error and the waiting line sit below both forms, so a start is reported in the same
    // place whichever form is shown. A start pressed in the weakness card is reported here too.
    if (auto err = app::practice::last_start_error_line(app)) label(*err, 12.0f, kRed);
    draw_pending_start_line(app);
  });
}

void draw_weakness_actions(app::AppState& app) {
  if (secondary_button("去练这个弱项", 0.22f)) app.page = app::shell::Page::of(app::shell::PageKind::Drills);
  ImGui::SameLine();
  if (secondary_button("看全部弱点 · 数据洞察", 0.3f)) app::practice::open_insights_from_home(app);
}

// The state of the overview data picks one of three bodies. The leak matters only in the Stats
// view; it is passed in rather than looked up again, so this card and the focus tile speak of the
// same one.
void draw_weakness_card(app::AppState& app, const TopLeak& top_leak) {
  full_width_card("##weakness", [&] {
    strong_label("弱点洞察", 15.0f);
    vspace(2.0f);
    switch (app::practice::weakness_view(app.overview_json)) {
      case app::practice::WeaknessView::Loading:
        label(app::shell::loading_text(app), kBodySize, kMuted);
        break;
      case app::practice::WeaknessView::Empty:
        label("完成对局或题库练习后,这里会生成你的弱点洞察", kBodySize, kMuted);
        vspace(6.0f);
        // A halted session replaces the button's text, while the click makes the same call in both
        // cases: start_or_return_to_table sorts out which of the two it is.
        if (secondary_button(app::practice::halted_session_button(app).value_or("先打一局生成数据"), 0.22f)) {
          app::practice::start_or_return_to_table(app);
        }
        break;
      case app::practice::WeaknessView::Stats:
        label(app::practice::weakness_text(app.overview_json, top_leak), kBodySize, kText);
        // Without a leak the text stands alone, since the first action offers to practise that
        // very weakness.
        if (top_leak) {
          vspace(4.0f);
          draw_weakness_actions(app);
        }
        break;
    }
  });
}

}  // namespace

// Takes no space when no start is waiting. It is outside the unnamed namespace because the summary
// page draws it as well, under its own buttons.
void draw_pending_start_line(const app::AppState& app) {
  if (const std::optional<std::string> line = app::practice::pending_start_line(app)) label(*line, 12.0f, kAmber);
}

void draw_home_page_body(app::AppState& app, float width) {
  // Leaves 28 of the page width unused: 1000 gives a body of 972. A width of 28 or less would give
  // zero or a negative size, hence the floor of 1.
  const float body = std::max(1.0f, width - 28.0f);
  fixed_width_region("##home_body", body, [&] {
    if (app::shell::connecting_notice_shown(app)) {
      full_width_card("##connecting", [&] { draw_connecting_row(app); });
      vspace(10.0f);
    }
    const app::practice::TodayCounts today = app::practice::today_counts(app.overview_json);
    // Looked up once per draw and handed to both cards, so the tile and the weakness text agree
    // within a frame.
    const TopLeak top_leak = app::practice::first_top_leak(app);
    draw_prescription_card(app, top_leak, today.matches, today.drills);
    vspace(10.0f);
    draw_weakness_card(app, top_leak);
    vspace(10.0f);
    label("本产品仅用于牌技训练:虚拟筹码无任何价值 · 无真人对战 · 非赌博产品", 11.0f, kDim);
  });
}

}  // namespace ui::practice
