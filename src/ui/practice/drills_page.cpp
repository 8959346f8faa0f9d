// The drills page: the course library with its quick-practice row, and the
// question panel for a drill that came with actions but without a table.
#include <imgui.h>

#include <string>

#include "app/app_state.h"
#include "app/practice/drills.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "game/action_labels.h"
#include "game/texts.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/practice/practice_pages.h"
#include "ui/practice/table_page.h"
#include "ui/widgets.h"

namespace ui::practice {

using namespace app::palette;

namespace {

// ---------------------------------------------------------------- question panel

void draw_drill_question_title(const app::practice::DrillState& d, std::string_view street_label) {
  strong_label(app::practice::drill_title(d, street_label), 17.0f);
}

// Answers a question that has actions but no table: fold if allowed, then check or call, then
// fixed amounts and all-in. There is no slider, so app.bet_amount plays no part. The caller must
// have checked copy.legal.
void draw_drill_answer_buttons(app::AppState& app, app::practice::DrillState& copy) {
  const proto::LegalSet& legal = *copy.legal;
  const uint64_t call = legal.call_amt.value_or(0);
  const uint64_t facing = legal.facing.value_or(0);
  bool first = true;
  auto next = [&first] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  if (legal.can_fold) {
    next();
    if (danger_button("弃牌", 0.15f)) app::practice::submit_drill_answer(app, copy, proto::TableAction::fold());
  }
  next();
  const ButtonStyle call_style{kGreen, std::nullopt, kOnGreen, 14.0f, 32.0f, 9.0f};
  // The text on the button and the action submitted come from the same object.
  const app::practice::DrillAnswer call_answer = app::practice::drill_call_answer(call);
  if (styled_button(call_answer.text, 110.0f, call_style)) {
    app::practice::submit_drill_answer(app, copy, call_answer.action);
  }
  // Without a bet range the row ends after the call button: no separator, amounts or all-in.
  if (!legal.range) return;
  ImGui::SameLine();
  vertical_separator(ImGui::GetStyle().ItemSpacing.x, 32.0f);
  const ButtonStyle amount_style{kRaised, kBorder, kText, 13.0f, 32.0f, 8.0f};
  // The wording and the action both depend on facing: with 20 to face, an amount of 60 is sent as
  // a raise to 60; with 0 it is sent as a bet of 60.
  for (uint64_t amount : app::practice::panel_bet_amounts(legal)) {
    ImGui::SameLine();
    if (styled_button(game::bet_label(amount, facing, false), 96.0f, amount_style)) {
      app::practice::submit_drill_answer(app, copy,
                               facing > 0 ? proto::TableAction::raise_to(amount) : proto::TableAction::bet_to(amount));
    }
  }
  ImGui::SameLine();
  if (styled_button(game::kAllInLabel, 70.0f, ButtonStyle{app::rgb(90, 34, 40), kRed, kText, 13.0f, 32.0f, 8.0f})) {
    app::practice::submit_drill_answer(app, copy, app::practice::panel_all_in_action(legal));
  }
}

// Sets requests on the copy only. They take effect once draw_drills_page_body has moved the copy
// back into app.drill.
void draw_drill_next_buttons(app::practice::DrillState& copy) {
  if (primary_button("下一题(同街换牌面)", 0.3f)) copy.next_requested = true;
  ImGui::SameLine();
  if (secondary_button("结束练习", 0.2f)) copy.end_requested = true;
}

void draw_drill_question_panel(app::AppState& app, app::practice::DrillState& copy, std::string_view street_label) {
  // An item of no height but full width, which makes the content span the card even when the texts
  // below are short.
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
  draw_drill_question_title(copy, street_label);
  vspace(8.0f);
  label("题面未下发(旧服务端 · 仅动作集)", 12.0f, kMuted);
  vspace(8.0f);
  // The graded branch returns before the answer buttons, so a question with a grade offers the
  // next step and cannot be answered again here.
  if (copy.graded) {
    const app::practice::GradeLine g = app::practice::panel_grade_line(copy.verdict);
    label(g.text, 15.0f, g.colour);
    // A grade may come without an EV figure; the panel then says so instead of leaving a gap.
    if (auto ev = app::practice::panel_ev_line(copy.ev_loss_bb)) {
      label(*ev, 13.0f, kText);
    } else {
      label("本题暂无 EV 数值", 12.0f, kMuted);
    }
    vspace(8.0f);
    draw_drill_next_buttons(copy);
    // The next question waiting for a login says so under its button.
    if (app::practice::pending_start_line(app)) {
      vspace(4.0f);
      draw_pending_start_line(app);
    }
    return;
  }
  if (!copy.legal) return;
  label(app::practice::panel_facing_line(*copy.legal), 14.0f, kText);
  vspace(8.0f);
  draw_drill_answer_buttons(app, copy);
}

// ---------------------------------------------------------------- library

void draw_course_header(app::AppState& app, const api::CourseJson& course) {
  const ButtonStyle back{kRaised, kBorder, kText, 13.0f, 28.0f, 8.0f};
  CentredRow row(button_size("‹ 课程库", 0.0f, back).y);
  row.item(row.height());
  if (styled_button("‹ 课程库", 0.0f, back)) {
    // Clearing the selection brings back the course list on the next frame. The rest of this
    // header still reads course, which works because draw_library passes its own copy.
    app.selected_course.reset();
  }
  row.item(label_height(15.0f));
  strong_label(course.title + " · " + std::to_string(course.scenarios.size()) + " 个场景", 15.0f);
  row.item(label_height(12.0f));
  label(course.subtitle, 12.0f, kMuted);
}

// Title, street and stars have different text sizes; each gives its own height to the row, which
// centres it on the tallest, 14 px, line.
void draw_scenario_row_labels(const api::ScenarioJson& s) {
  CentredRow row(label_height(14.0f));
  row.item(label_height(14.0f));
  strong_label(s.label, 14.0f);
  row.item(label_height(11.0f));
  label(game::street_label(s.street), 11.0f, kAmber);
  row.item(label_height(11.0f));
  label(app::practice::difficulty_stars(s.difficulty), 11.0f, kAmber);
}

// True when "开始" was clicked.
bool draw_scenario_row(const api::ScenarioJson& s) {
  // Set from inside the card's callback through the reference capture, then returned once the card
  // is closed, so the caller starts the drill outside it.
  bool start = false;
  full_width_card("##scenario", [&] {
    const float avail = ImGui::GetContentRegionAvail().x;
    const float x0 = ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    draw_scenario_row_labels(s);
    label(s.note, 12.0f, kMuted);
    ImGui::EndGroup();
    ImGui::SameLine();
    const ButtonStyle st{kGreen, std::nullopt, kOnGreen, 13.0f, 30.0f, 8.0f};
    // The expected width of the button, used only for alignment: 72 px, or the text plus frame
    // padding if that is larger.
    const float bw = std::max(72.0f, text_width("开始", 13.0f) + 2.0f * ImGui::GetStyle().FramePadding.x);
    // Right-aligned unless the text reaches further: with x0 = 10, 600 px available and a 72 px
    // button it starts at 538, but if the text ends at 560 it starts there, so the two do not
    // overlap.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x0 + avail - bw));
    start = styled_button("开始", 72.0f, st);
  });
  return start;
}

void draw_course_view(app::AppState& app, const api::CourseJson& course) {
  draw_course_header(app, course);
  vspace(8.0f);
  // Copied: starting a drill may not touch the catalogue, but stay safe against it.
  const std::vector<api::ScenarioJson> scenarios = course.scenarios;
  for (size_t i = 0; i < scenarios.size(); ++i) {
    // Each row uses the same card and button names, so the index keeps their IDs apart. It is
    // popped before the drill starts, which keeps the ID stack balanced whatever the start does.
    ImGui::PushID(static_cast<int>(i));
    const bool start = draw_scenario_row(scenarios[i]);
    ImGui::PopID();
    if (start) app::practice::start_library_drill(app, scenarios[i].street, scenarios[i].id, scenarios[i].label);
    vspace(6.0f);
  }
}

void draw_course_card(app::AppState& app, const api::CourseJson& course, float width) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const std::string id = app::practice::describe_open_course_button(course.title);
  // One invisible button covers the whole card and everything visible is painted over it. The
  // width is held at 1 or more because ImGui does not accept a button of zero size.
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(1.0f, width), 96.0f));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + width, p.y + 96.0f);
  dl->AddRectFilled(p, q, to_u32(kPanel), 11.0f);
  dl->AddRect(p, q, to_u32(kBorder), 11.0f, 0, 1.0f);
  const float mid = p.y + 48.0f;
  paint_text(dl, course.title, 16.0f, {p.x + 18.0f, mid - 20.0f}, HAlign::Left, VAlign::Centre, kText);
  paint_text(dl, course.subtitle + " · " + std::to_string(course.scenarios.size()) + " 个场景", 12.0f,
             {p.x + 18.0f, mid + 6.0f}, HAlign::Left, VAlign::Centre, kMuted);
  paint_text(dl, "›", 22.0f, {q.x - 18.0f, mid}, HAlign::Right, VAlign::Centre, kMuted);
  // Only the id is stored. The list being drawn stays as it is, and draw_library finds the course
  // by this selection on the next frame.
  if (clicked) app.selected_course = course.id;
}

// Requires app.courses to be loaded and is reached only after draw_library has ruled out a missing
// or empty catalogue.
void draw_course_list(app::AppState& app) {
  const std::vector<api::CourseJson>& courses = *app.courses;
  strong_label("课程库 · " + std::to_string(courses.size()) + " 门课", 15.0f);
  label("每题现场生成完整场景——同场景重练自动换牌面,防背答案", 12.0f, kMuted);
  vspace(8.0f);
  const float card_w = app::practice::course_card_width(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x);
  std::optional<std::string> open;
  // Two cards per row: five courses give rows 0-1, 2-3 and a last row holding card 4 alone, which
  // the check on i + 1 allows for.
  for (size_t i = 0; i < courses.size(); i += 2) {
    ImGui::PushID(static_cast<int>(i));
    draw_course_card(app, courses[i], card_w);
    if (i + 1 < courses.size()) {
      ImGui::SameLine(0.0f, 12.0f);
      draw_course_card(app, courses[i + 1], card_w);
    }
    ImGui::PopID();
    vspace(10.0f);
  }
}

void draw_street_drill_cards(app::AppState& app) {
  // The width is computed from the number of streets, so adding one to kDrillStreets narrows the
  // cards without a change here.
  const float w = app::practice::quick_card_width(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x,
                                        std::size(app::practice::kDrillStreets));
  bool first = true;
  for (const auto& s : app::practice::kDrillStreets) {
    if (!first) ImGui::SameLine();
    first = false;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const std::string id = app::practice::describe_start_drill_button(s.label);
    const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(w, 60.0f));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + w, p.y + 60.0f);
    dl->AddRectFilled(p, q, to_u32(kPanel), 11.0f);
    dl->AddRect(p, q, to_u32(kBorder), 11.0f, 0, 1.0f);
    const float cx = p.x + w * 0.5f, cy = p.y + 30.0f;
    paint_text(dl, std::string("随机 ") + s.label + " 场景", 13.0f, {cx, cy - 9.0f}, HAlign::Centre, VAlign::Centre,
               kText);
    paint_text(dl, "不限场景类型 ›", 11.0f, {cx, cy + 12.0f}, HAlign::Centre, VAlign::Centre, kMuted);
    // No scenario id or label is passed, so the drill is tied to the street alone, unlike a start
    // from a course row.
    if (clicked) app::practice::start_library_drill(app, s.key, std::nullopt, std::nullopt);
  }
}

// Picks one of four states in order: catalogue not loaded, empty, a course selected, or the list.
// The null check has to come first, as the later ones dereference app.courses. The quick-practice
// cards follow in each state, so a drill can be started while the catalogue is still loading.
void draw_library(app::AppState& app) {
  // Called on each frame in which the library is drawn, also once the courses are there.
  app::practice::request_course_catalogue(app);
  if (!app.courses) {
    label("课程目录加载中…", 13.0f, kMuted);
  } else if (app.courses->empty()) {
    label("课程目录为空(旧服务端?)", 13.0f, kMuted);
  } else if (const api::CourseJson* course = app::practice::selected_course_of(app)) {
    const api::CourseJson copy = *course;  // a start may replace state the pointer lives in
    draw_course_view(app, copy);
  } else {
    draw_course_list(app);
  }
  vspace(12.0f);
  strong_label("快速练习", 13.0f);
  vspace(6.0f);
  draw_street_drill_cards(app);
}

}  // namespace

// Shows one of three things: the halt notice, the question panel, or the library with a pending
// start line above it. The first two need a drill with legal actions and no scene; a drill with a
// scene, or one without actions yet, leaves the library on view.
void draw_drills_page_body(app::AppState& app, float width) {
  // Leaves 28 px of the given width free, but keeps the region at least 1 px wide when the window
  // is very narrow.
  const float body = std::max(1.0f, width - 28.0f);
  fixed_width_region("##drills_body", body, [&] {
    // Tested before the ordinary panel, whose condition would also match. The halt view gets app
    // itself, so no copy may be written back over its changes.
    if (app.drill && !app.drill->scene && app.drill->legal && app::practice::drill_question_halted(app)) {
      full_width_card("##drill_panel", [&] { draw_session_halt(app); });
      return;
    }
    if (app.drill && !app.drill->scene && app.drill->legal) {
      // The panel edits this copy while app.drill stays untouched; the move after the card stores
      // the answer and the request flags together.
      app::practice::DrillState copy = *app.drill;
      const std::string_view street = app::practice::drill_panel_street_label(copy.street);
      full_width_card("##drill_panel", [&] { draw_drill_question_panel(app, copy, street); });
      // The page dispatch acts on the next and end requests right after.
      app.drill = std::move(copy);
      return;
    }
    if (app::practice::pending_start_line(app)) {
      draw_pending_start_line(app);
      vspace(8.0f);
    }
    draw_library(app);
  });
}

}  // namespace ui::practice
