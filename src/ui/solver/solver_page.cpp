/*
 * Draws the solver workbench: parameter form, node lock and saved scenarios in the left column;
 * range editor, solve panel and results in the right. The sections edit the SolverPageState in
 * app.solver directly and leave solving, saving and loading to app::solver functions. Clicks on
 * saving, loading and export are collected while the columns are drawn. They are handled after the
 * scroll area has ended, where toasts are pushed and the export dialog is drawn. The helpers at
 * the top give the form's rows a common label column and style.
 */
#include "ui/solver/solver_page.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/layout.h"
#include "app/solver/page_logic.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/solver/save_dialog.h"
#include "ui/widgets.h"
#include "util/text.h"

namespace ui::solver {

using namespace app::palette;
using app::solver::SolverPageState;

namespace {

constexpr float kSectionGap = 10.0f;
constexpr float kSliderWidth = 150.0f;
constexpr float kHeatCellHeight = 20.0f;

void heading(std::string_view text) { strong_label(text, 15.0f); }

void hover_text(std::string_view text) {
  // Tests the last submitted item, so it has to be called right after the item or group it
  // explains.
  if (ImGui::IsItemHovered()) wrapped_tooltip(text);
}

constexpr float kFormTextSize = 12.5f;

// The labels of the slider rows: the sliders start after the widest. (The
// street row's three options need all the card's width in the smallest
// window: they start right after their label.)
constexpr std::string_view kSliderLabels[] = {"小注", "大注", "加注层数", "桶数", "发牌数", "迭代数"};

float form_label_column() {
  // Measured from the labels themselves, so a changed label text moves the sliders along; a new
  // slider row needs its label in the list above to count.
  float w = 0.0f;
  for (std::string_view l : kSliderLabels) w = std::max(w, text_width(l, kFormTextSize));
  return w;
}

// Room up to the label column after a label `used` wide.
void pad_to_label_column(CentredRow& row, float used) {
  // The widest label has nothing to fill and adds no item.
  const float pad = form_label_column() - used;
  if (pad <= 0.0f) return;
  row.item(0.0f, 0.0f);
  ImGui::Dummy(ImVec2(pad, 0.0f));
}

// A labelled row whose hover text belongs to the whole row; its items sit
// centred on a line `height` tall, each placed with `row.item`.
template <class F>
void form_row(std::string_view label_text, std::string_view hover, float height, F body, bool slider = false) {
  {
    // The inner scope finishes the row before the hover test below, so the test sees the finished
    // row and not a half-built one.
    CentredRow row(height);
    row.item(label_height(kFormTextSize));
    label(label_text, kFormTextSize, kMuted);
    if (slider) pad_to_label_column(row, text_width(label_text, kFormTextSize));
    body(row);
  }
  if (!hover.empty()) hover_text(hover);
}

// A slider's row: the slider starts where every slider of the form does.
template <class F>
void slider_row(std::string_view label_text, std::string_view hover, F body) {
  form_row(label_text, hover, frame_height(), body, true);
}

// A slider's unit after it on its row.
void unit_text(CentredRow& row, std::string_view text) {
  row.item(label_height(kFormTextSize));
  label(text, kFormTextSize, kText);
}

// Sliders of the form, their value in the current font.
bool float_slider(const char* id, float& v, float lo, float hi) {
  // The slider gets pointers to the value and its limits and changes `v` in place; the result
  // tells whether it did.
  return value_slider(id, ImGuiDataType_Float, &v, &lo, &hi, SliderFace{"%.2f", std::nullopt, 0.0f});
}
bool int_slider(const char* id, int& v, int lo, int hi) {
  return value_slider(id, ImGuiDataType_S32, &v, &lo, &hi, SliderFace{"%d", std::nullopt, 0.0f});
}

bool selectable_label(const std::string& text, bool selected, float size) {
  // The font must be active before measuring, because the selectable is given exactly the text's
  // size. That lets several options stand side by side on one row.
  FontScope fs(size);
  need_glyphs(text);
  return literal_selectable(text, selected, ImGui::CalcTextSize(text.c_str()));
}

ButtonStyle small_button_style(float text_size) {
  ButtonStyle st;
  st.fill = kRaised;
  st.border = std::nullopt;
  st.text = kText;
  st.text_size = text_size;
  st.height = 24.0f;
  st.rounding = 7.0f;
  return st;
}

// A single-line text box bound to a std::string; true in the frame in which
// Enter leaves it.
bool text_box(const char* id, const char* hint, std::string& value, float width) {
  // ImGui edits a plain char buffer, so the string is copied in and back on each call. The last
  // byte stays zero, which limits the text to 511 bytes.
  std::array<char, 512> buf{};
  std::strncpy(buf.data(), value.c_str(), buf.size() - 1);
  ImGui::SetNextItemWidth(width);
  need_glyphs(hint);
  need_glyphs(value);
  const bool enter = ImGui::InputTextWithHint(id, hint, buf.data(), buf.size(), ImGuiInputTextFlags_EnterReturnsTrue);
  value = buf.data();
  return enter;
}

void section(const char* id, float width, const std::function<void()>& body) {
  card(id, width, default_card_style(), body);
}

// ---------------------------------------------------------------- parameter form

void draw_parameter_form(SolverPageState& p) {
  heading("求解参数");
  vspace(4.0f);
  form_row("街道", "求解的下注回合数:单街最快,三街最慢但更贴近实战路线。", label_height(kFormTextSize),
           [&](CentredRow& row) {
    struct Opt {
      const char* text;
      app::solver::StreetScope scope;
    };
    constexpr Opt kOpts[] = {{"河牌(单街)", app::solver::StreetScope::River},
                             {"转牌+河牌(两街)", app::solver::StreetScope::TurnRiver},
                             {"翻牌+转牌+河牌(三街)", app::solver::StreetScope::FlopTurnRiver}};
    // The choice is stored at once, so options drawn after the clicked one already compare against
    // the new scope.
    for (size_t i = 0; i < 3; ++i) {
      row.item(label_height(kFormTextSize));
      if (selectable_label(kOpts[i].text, p.spec.street == kOpts[i].scope, kFormTextSize)) p.spec.street = kOpts[i].scope;
    }
  });
  vspace(4.0f);

  // The sliders work on float copies held within 0.1 to 2.0: a stored 3.0 shows as 2.0. Both are
  // handed over together after their rows, in each frame and not just after a change.
  float bet1 = std::clamp(static_cast<float>(p.spec.bet1), 0.1f, 2.0f);
  float bet2 = std::clamp(static_cast<float>(p.spec.bet2), 0.1f, 2.0f);
  slider_row("小注", "第一档下注尺度(占当街底池的比例)。33%≈阻射,75%≈价值,100%+≈极化。", [&](CentredRow& row) {
    row.item(frame_height());
    ImGui::SetNextItemWidth(kSliderWidth);
    float_slider("##bet1", bet1, 0.1f, 2.0f);
    unit_text(row, "倍底池");
  });
  slider_row("大注", "第二档下注/加注尺度;加注自大注新增额起按几何翻倍。", [&](CentredRow& row) {
    row.item(frame_height());
    ImGui::SetNextItemWidth(kSliderWidth);
    float_slider("##bet2", bet2, 0.1f, 2.0f);
    unit_text(row, "倍底池");
  });
  app::solver::apply_bet_sliders(p.spec, bet1, bet2);

  // Limited while still 64-bit, so a huge stored count becomes 4 and does not wrap in the
  // conversion to int.
  int raises = static_cast<int>(std::min<uint64_t>(p.spec.max_raises, 4));
  slider_row("加注层数", "每街允许的再加注次数上限;0 = 下注后只能弃/跟。层数越多树越大、求解越慢。", [&](CentredRow& row) {
    row.item(frame_height());
    ImGui::SetNextItemWidth(kSliderWidth);
    int_slider("##raises", raises, 0, 4);
    unit_text(row, "层");
  });
  // A negative number would turn into a huge count in the unsigned type, hence the floor of 0.
  p.spec.max_raises = static_cast<uint64_t>(std::max(raises, 0));

  // Clamped on the way in and again on the way out, so the stored bucket count stays within 8 to
  // 40 whatever the slider leaves in `buckets`.
  int buckets = static_cast<int>(std::clamp<uint64_t>(p.spec.buckets, 8, 40));
  slider_row("桶数", "手牌抽象精度:按胜率分位把手牌聚成 N 桶。桶越多频率越细、求解越慢。", [&](CentredRow& row) {
    row.item(frame_height());
    ImGui::SetNextItemWidth(kSliderWidth);
    int_slider("##buckets", buckets, 8, 40);
    unit_text(row, "个");
  });
  p.spec.buckets = static_cast<uint64_t>(std::clamp(buckets, 8, 40));

  int deals = static_cast<int>(std::clamp<uint64_t>(p.spec.deals, 500, 20000));
  slider_row("发牌数", "随机发牌样本量(胜率分桶的估计精度);越多分桶越准,速度略降。", [&](CentredRow& row) {
    row.item(frame_height());
    ImGui::SetNextItemWidth(kSliderWidth);
    // A moved slider snaps to the nearest 500 by integer division: 1240 gives 1490 / 500 = 2 and
    // so 1000, while 1250 gives 3 and so 1500. An untouched value is not rounded.
    if (int_slider("##deals", deals, 500, 20000)) deals = (deals + 250) / 500 * 500;
    unit_text(row, "手");
  });
  p.spec.deals = static_cast<uint64_t>(std::max(std::clamp(deals, 500, 20000), 100));

  // Zero marks a slider position not set yet; it is then derived from the iteration count, so
  // 1,000,000 gives 6.0.
  if (p.iter_slider == 0.0f) p.iter_slider = static_cast<float>(std::log10(static_cast<double>(p.spec.iters)));
  // Written as a negated comparison so that NaN is caught too. The minus infinity that log10 gives
  // for zero iterations also ends at 4.0.
  if (!(p.iter_slider >= 4.0f)) p.iter_slider = 4.0f;
  if (p.iter_slider > 7.3f) p.iter_slider = 7.3f;
  slider_row("迭代数", "CFR 训练迭代数(对数滑条):越多越接近均衡,可利用度越低。10 万≈秒级,500 万≈分钟级。", [&](CentredRow& row) {
    row.item(frame_height());
    ImGui::SetNextItemWidth(kSliderWidth);
    float_slider("##iters", p.iter_slider, 4.0f, 7.3f);
    // The slider holds a power of ten and the text counts in units of 10,000: at 6.0 that is
    // 1,000,000 / 10,000, shown as 100.
    unit_text(row, util::fill("{} 万", util::format_fixed(std::pow(10.0, static_cast<double>(p.iter_slider)) / 10000.0, 0)));
  });
  {
    // Each value is the slider position for its label: 5.0 is 100,000, 6.0 is 1,000,000, and 6.7
    // is about 5.01 million.
    constexpr std::pair<const char*, float> kQuick[] = {{"10万", 5.0f}, {"100万", 6.0f}, {"500万", 6.7f}};
    const ButtonStyle quick = small_button_style(12.0f);
    CentredRow row(button_size(kQuick[0].first, 0.0f, quick).y);
    // Under the slider they set.
    row.item(0.0f);
    ImGui::Dummy(ImVec2(form_label_column(), 0.0f));
    for (const auto& [text, value] : kQuick) {
      row.item(row.height());
      // The slider above is already drawn and follows in the next frame, while the count to the
      // right reads the new value now.
      if (styled_button(text, 0.0f, quick)) p.iter_slider = value;
    }
    const std::string count = app::solver::iteration_count_text(p.iter_slider);
    row.item(label_height(11.5f));
    FontScope fs(11.5f);
    const float w = ImGui::CalcTextSize(count.c_str()).x;
    // Aligned to the right edge, but moved only rightwards, so in a narrow card the count follows
    // the buttons and does not cover them.
    const float right = ImGui::GetContentRegionMax().x - w;
    if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kDim));
    need_glyphs(count);
    ImGui::TextUnformatted(count.c_str());
    ImGui::PopStyleColor();
  }

  form_row("算法", "CFR+(全树遍历,小规模收敛更稳)| ES-DCFR(外部采样,同墙钟可跑更多迭代,默认推荐)。",
           label_height(kFormTextSize), [&](CentredRow& row) {
    row.item(label_height(kFormTextSize));
    // Both options are views of one flag, so exactly one of them is selected.
    if (selectable_label("CFR+", !p.spec.algo_es, kFormTextSize)) p.spec.algo_es = false;
    row.item(label_height(kFormTextSize));
    if (selectable_label("ES-DCFR", p.spec.algo_es, kFormTextSize)) p.spec.algo_es = true;
  });
}

// ---------------------------------------------------------------- node lock

void draw_nodelock_player_choice(uint32_t& player) {
  // The two buttons write the player's index directly; clicking the chosen one again changes
  // nothing.
  CentredRow row(frame_height());
  row.item(label_height(12.0f));
  label("锁定玩家", 12.0f, kMuted);
  row.item(frame_height());
  need_glyphs("玩家0(先手)");
  if (ImGui::RadioButton("玩家0(先手)", player == 0)) player = 0;
  row.item(frame_height());
  if (ImGui::RadioButton("玩家1", player == 1)) player = 1;
}

void draw_nodelock_table(std::vector<app::solver::LockRow>& rows) {
  // One line for the header plus one per row, capped at 190, beyond which the child scrolls. With
  // 24 px lines, five rows need 6 * 24 + 8 = 152, and eight would need 224 and get 190.
  const float row_h = ImGui::GetFrameHeight() + 2.0f;
  const float height = std::min(190.0f, (static_cast<float>(rows.size()) + 1.0f) * row_h + 8.0f);
  ImGui::BeginChild("##lock_scroll", ImVec2(0.0f, height), false);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 1.0f));
  if (ImGui::BeginTable("##lock_grid", 4, ImGuiTableFlags_SizingFixedFit)) {
    for (int c = 0; c < 4; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 52.0f);
    ImGui::TableNextRow();
    constexpr const char* kHeads[] = {"桶", "过牌", "小注", "大注"};
    for (int c = 0; c < 4; ++c) {
      ImGui::TableSetColumnIndex(c);
      strong_label(kHeads[c], 11.0f);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      // The number is shorter than the input fields beside it, so it is moved down to sit level
      // with them.
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + app::centred_offset(frame_height(), label_height(11.0f)));
      label(std::to_string(i + 1), 11.0f, kMuted);
      for (int k = 0; k < 3; ++k) {
        ImGui::TableSetColumnIndex(k + 1);
        float v = static_cast<float>(rows[i][k]);
        // Gives each field of the grid its own ID, since all share the label "##w": row 2, column
        // 1 gets 7.
        ImGui::PushID(static_cast<int>(i * 3 + k));
        ImGui::SetNextItemWidth(52.0f);
        // AlwaysClamp makes the limits hold for typed values as well as dragged ones.
        ImGui::DragFloat("##w", &v, 0.01f, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        ImGui::PopID();
        // Written back each frame, touched or not, after a trip through float. Each weight is
        // bounded on its own; the three of a row are not scaled to a common sum here.
        rows[i][k] = std::clamp(static_cast<double>(v), 0.0, 1.0);
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

void draw_nodelock_section(SolverPageState& p) {
  // Comes first because the table below draws whatever rows the state holds.
  app::solver::fit_lock_rows(p);
  // The group joins the heading, checkbox and player choice into one item, so the hover text after
  // EndGroup answers to the whole block.
  ImGui::BeginGroup();
  {
    CentredRow row(frame_height());
    row.item(label_height(15.0f));
    heading("节点锁");
    row.item(frame_height());
    need_glyphs("启用");
    // The notice is cleared when the lock is switched on, not when it is switched off.
    if (ImGui::Checkbox("启用", &p.lock_enabled) && p.lock_enabled) p.lock_notice.reset();
  }
  {
    // The player choice sits at the right end of the heading row, or on a
    // line of its own in a card too narrow for both.
    constexpr const char* kRow = "锁定玩家 玩家0(先手) 玩家1";
    need_glyphs(kRow);  // measured only: its width must be the text's
    // The text's width plus an allowance for the radio circles and gaps: with 170 px of text and a
    // frame height of 20 the choice asks for 250.
    const float want = ImGui::CalcTextSize(kRow).x + 3.0f * ImGui::GetFrameHeight() + 20.0f;
    const float right = ImGui::GetContentRegionMax().x - want;
    // SameLine first brings the cursor back to the heading's row, so its x can be compared with
    // the wanted start. NewLine undoes that when the space is too small.
    ImGui::SameLine();
    if (right >= ImGui::GetCursorPosX()) {
      ImGui::SetCursorPosX(right);
    } else {
      ImGui::NewLine();
    }
  }
  draw_nodelock_player_choice(p.lock_player);
  ImGui::EndGroup();
  hover_text("训练时固定一方的首街策略(不然后悔更新),用于研究「对手如果这么打,我该怎么打」。");
  if (p.lock_notice) {
    vspace(2.0f);
    wrapped_label(*p.lock_notice, 11.5f, kAmber, ImGui::GetContentRegionAvail().x);
  }

  // Covers the buttons and the table down to EndDisabled: they stay visible without the lock but
  // take no input.
  ImGui::BeginDisabled(!p.lock_enabled);
  vspace(4.0f);
  if (styled_button("锁定为均匀", 0.0f, small_button_style(11.5f))) app::solver::lock_uniform(p);
  ImGui::SameLine();
  if (styled_button("锁定当前结果", 0.0f, small_button_style(11.5f))) app::solver::lock_current_result(p);
  constexpr const char* kTableNote = "表格 = 桶 × [过牌, 小注, 大注]";
  // Beside the buttons, or under them in a card too narrow for that.
  ImGui::SameLine();
  need_glyphs(font(10.5f), kTableNote);
  if (ImGui::GetContentRegionAvail().x < font(10.5f)->CalcTextSizeA(10.5f, FLT_MAX, 0.0f, kTableNote).x) ImGui::NewLine();
  label(kTableNote, 10.5f, kDim);
  draw_nodelock_table(p.lock_rows);
  ImGui::EndDisabled();
}

// ---------------------------------------------------------------- scenarios

struct ScenarioEvents {
  // Set when save_scenario reports success, so a refused save raises no toast.
  bool saved = false;
  // Name of the scenario loaded in this frame; empty if none was or if loading failed.
  std::optional<std::string> loaded;
};

// Returns what happened and leaves the messages to the page, which shows them after the scroll
// area has ended.
ScenarioEvents draw_scenario_section(SolverPageState& p) {
  ScenarioEvents ev;
  heading("场景");
  label("保存当前参数+范围,下次一键载入(本地 solver 目录)", 11.0f, kDim);
  vspace(4.0f);
  bool enter = false, click = false;
  {
    const float save_h = button_size("保存", 0.0f, secondary_button_style()).y;
    CentredRow row(std::max(frame_height(), save_h));
    row.item(frame_height());
    enter = text_box("##scenario_name", "场景名", p.scenario_name, 150.0f);
    row.item(save_h);
    click = secondary_button("保存", 0.0f);
  }
  if (click || enter) ev.saved = app::solver::save_scenario(p, app::solver::solver_scenario_dir());
  // Checked after the save, so a list that the save has filled is drawn in this same frame.
  if (p.saved_scenarios.empty()) {
    label("暂无已保存场景", 11.5f, kDim);
    return ev;
  }
  const std::vector<app::solver::SavedScenarioEntry> entries = p.saved_scenarios;  // this frame's copy
  const float row_h = 26.0f;
  // About 34 px per entry, capped: three entries take 3 * 34 + 4 = 106, and five would take 174
  // and get 150 with scrolling.
  const float height = std::min(150.0f, static_cast<float>(entries.size()) * (row_h + 8.0f) + 4.0f);
  ImGui::BeginChild("##scenario_list", ImVec2(0.0f, height), false);
  // The clicked row is noted and acted on after the list is finished, so the saved list does not
  // change under the loop. Both are indices into that list, which matches the copy until then.
  std::optional<size_t> load, remove;
  ButtonStyle st = small_button_style(10.5f);
  st.height = 22.0f;
  const ImVec2 load_size = button_size("载入", 0.0f, st), del_size = button_size("删除", 0.0f, st);
  for (size_t i = 0; i < entries.size(); ++i) {
    // The buttons carry the same texts in each row; the index keeps their IDs apart.
    ImGui::PushID(static_cast<int>(i));
    CentredRow row(load_size.y);
    row.item(label_height(12.0f));
    label(entries[i].stem, 12.0f, kText);
    row.item(load_size.y);
    // Leaves room for both buttons and the gap between them. A long name keeps its place and
    // pushes the buttons right.
    const float right = ImGui::GetContentRegionMax().x - del_size.x - load_size.x - ImGui::GetStyle().ItemSpacing.x;
    if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
    if (styled_button("载入", 0.0f, st)) load = i;
    row.item(del_size.y);
    if (styled_button("删除", 0.0f, st)) remove = i;
    ImGui::PopID();
  }
  ImGui::EndChild();
  if (load) {
    // Taken from the copy before loading, so the name stays valid whatever the load does to the
    // state. If both requests were set, loading would win and the removal would be dropped.
    const std::string stem = entries[*load].stem;
    if (app::solver::load_saved_scenario(p, *load)) ev.loaded = stem;
  } else if (remove) {
    app::solver::delete_saved_scenario(p, *remove);
  }
  return ev;
}

// ---------------------------------------------------------------- range editor

void draw_range_editor(SolverPageState& p) {
  // Cell i of the range and entry i of this list stand for the same hand class, which is how the
  // cell names below are found.
  const std::vector<solve::HandClassCell> classes = solve::list_hand_classes();
  // Heading row with the combination count at its right end.
  heading("范围编辑器(13×13)");
  ImGui::SameLine();
  {
    // The total matches a full range: 13 pairs of 6, 78 suited classes of 4 and 78 offsuit classes
    // of 12 give 78 + 312 + 936 = 1326. A pair at half weight counts 3.
    const std::string combos = util::fill("组合 {}/1326", util::format_fixed(solve::weighted_combo_count(p.range), 0));
    FontScope fs(11.5f);
    const float w = ImGui::CalcTextSize(combos.c_str()).x;
    const float right = ImGui::GetContentRegionMax().x - w;
    if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kMuted));
    need_glyphs(combos);
    ImGui::TextUnformatted(combos.c_str());
    ImGui::PopStyleColor();
    hover_text("加权的总组合数(每格权重 × 该格组合数:对子 6 / 同花 4 / 杂色 12)。");
  }
  label("点击格子循环 25%;右键细调;用于下方胜率速查(求解本身对均匀范围发牌)", 11.0f, kDim);
  vspace(4.0f);

  label("预设", 11.5f, kMuted);
  constexpr std::pair<const char*, const char*> kPresets[] = {{"任意两张", "any-two"}, {"强牌", "premium"}, {"紧手", "tight"}};
  // A preset shows as selected while range_label equals its key; nothing here compares the weights
  // themselves.
  for (const auto& [text, key] : kPresets) {
    ImGui::SameLine();
    if (selectable_label(text, p.range_label == key, 12.0f)) app::solver::apply_preset(p, key);
  }
  vspace(4.0f);

  static constexpr const char* kRanks[] = {"A", "K", "Q", "J", "T", "9", "8", "7", "6", "5", "4", "3", "2"};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Paints without taking layout space and names its font and size outright, so it can label a
  // cell whose item already exists.
  auto centred_text = [&](ImVec2 min, ImVec2 max, const char* text, float size, app::Rgba colour) {
    ImFont* f = font(size);
    need_glyphs(f, text);
    const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    dl->AddText(f, size, ImVec2((min.x + max.x - ts.x) * 0.5f, (min.y + max.y - ts.y) * 0.5f), to_u32(colour), text);
  };
  // The cell under edit is fixed before the grid handles clicks. A right click in this frame
  // therefore brings up its editing row in the next one.
  const std::optional<size_t> editing_at_start = p.editing_cell;

  // The grid keeps its cells; a narrow card closes the gaps between them.
  const float gap = app::solver::range_grid_gap(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x);
  // Applies to the whole grid until PopStyleVar. The vertical gap may shrink with the horizontal
  // one but never exceeds the normal spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, std::min(gap, ImGui::GetStyle().ItemSpacing.y)));
  // Header row.
  {
    FontScope fs(9.0f);
    // An empty corner as wide as the rank labels on the left, so the 21 px column heads line up
    // with the cells.
    ImGui::Dummy(ImVec2(14.0f, 12.0f));
    for (int c = 0; c < 13; ++c) {
      ImGui::SameLine();
      const ImVec2 pos = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(21.0f, 12.0f));
      centred_text(pos, ImVec2(pos.x + 21.0f, pos.y + 12.0f), kRanks[c], 9.5f, kDim);
    }
  }
  for (int r = 0; r < 13; ++r) {
    const ImVec2 lpos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(14.0f, 21.0f));
    centred_text(lpos, ImVec2(lpos.x + 14.0f, lpos.y + 21.0f), kRanks[r], 9.5f, kDim);
    for (int c = 0; c < 13; ++c) {
      // Row by row: row 0, column 1 is cell 1, row 1, column 0 is cell 13, and the last is 168.
      const size_t i = static_cast<size_t>(r * 13 + c);
      ImGui::SameLine();
      const ImVec2 pos = ImGui::GetCursorScreenPos();
      const ImVec2 end(pos.x + 21.0f, pos.y + 21.0f);
      ImGui::PushID(static_cast<int>(i));
      // The button accepts both mouse buttons, so its result alone does not tell which was used.
      // The right one is recognised by its press, the left one by its release further down.
      const bool left = ImGui::InvisibleButton("##cell", ImVec2(21.0f, 21.0f),
                                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
      const bool right_click = ImGui::IsItemClicked(ImGuiMouseButton_Right);
      const bool hovered = ImGui::IsItemHovered();
      ImGui::PopID();
      // Read before the click is handled, so the cell shows its new weight from the next frame on.
      const double w = p.range[i];
      dl->AddRectFilled(pos, end, to_u32(app::solver::range_cell_fill(w)), 2.0f);
      dl->AddRect(pos, end, to_u32(kBorder), 2.0f, 0, 0.6f);
      // Only partial weights get a number, such as 25 for 0.25; empty and full cells are told
      // apart by their fill.
      if (w > 0.0 && w < 1.0) {
        const std::string pct = util::format_fixed(std::round(w * 100.0), 0);
        centred_text(pos, end, pct.c_str(), 8.0f, kText);
      }
      // The conditional yields a temporary string that lives as long as this reference. A cell
      // without a class gets an empty name.
      const std::string& name = i < classes.size() ? classes[i].name : std::string();
      if (hovered)
        wrapped_tooltip(util::fill("{} · 权重 {}% · 左键循环,右键细调", name, util::format_fixed(w * 100.0, 0)));
      if (right_click) {
        p.editing_cell = i;
      } else if (left && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        app::solver::click_range_cell(p, i);
      }
    }
  }
  ImGui::PopStyleVar();

  // The index is checked against the range before it is used below.
  if (editing_at_start && *editing_at_start < p.range.size()) {
    const size_t i = *editing_at_start;
    const std::string& name = i < classes.size() ? classes[i].name : std::string();
    const ButtonStyle done = small_button_style(11.5f);
    const float done_h = button_size("完成", 0.0f, done).y;
    CentredRow row(std::max(frame_height(), done_h));
    row.item(label_height(12.0f));
    strong_label(util::fill("细调 {}", name), 12.0f);
    float v = static_cast<float>(p.range[i]);
    row.item(frame_height());
    ImGui::SetNextItemWidth(140.0f);
    float_slider("##weight", v, 0.0f, 1.0f);
    row.item(ImGui::GetTextLineHeight(), ImGui::GetStyle().ItemInnerSpacing.x);
    need_glyphs("权重");
    ImGui::TextUnformatted("权重");
    row.item(done_h);
    // Ends the editing, yet the slider's value is still applied below, so the last change is kept.
    if (styled_button("完成", 0.0f, done)) p.editing_cell.reset();
    app::solver::edit_cell_weight(p, i, v);
  }
  vspace(6.0f);

  // Equity row, its items centred on the tallest.
  const ButtonStyle check = small_button_style(12.0f);
  // The row is as tall as the taller of text field and button, so neither sticks out.
  const float check_h = button_size("查胜率", 0.0f, check).y;
  CentredRow row(std::max(frame_height(), check_h));
  row.item(label_height(11.5f));
  label("手牌", 11.5f, kMuted);
  row.item(frame_height());
  // The field edits a copy, which edit_equity_text receives each frame. That happens before the
  // check below, so pressing Enter checks the text just typed.
  std::string typed = p.equity_text;
  const bool enter = text_box("##equity_hand", "如 AhKd", typed, 76.0f);
  app::solver::edit_equity_text(p, std::move(typed));
  row.item(check_h);
  const bool click = styled_button("查胜率", 0.0f, check);
  if (click || enter) app::solver::check_equity(p);
  // A note takes the place of the result, so a percentage is not shown beside it.
  if (p.equity_note) {
    row.item(label_height(12.0f));
    label(*p.equity_note, 12.0f, kAmber);
    hover_text("当前范围的组合数为 0:先选一个预设或点击格子加入手牌,再查胜率。");
  } else if (p.equity_result) {
    // Held as a fraction: 0.625 is shown as 62.5%.
    const double e = *p.equity_result;
    row.item(label_height(13.0f));
    label(util::fill("胜率 {}%", util::format_fixed(e * 100.0, 1)), 13.0f, app::solver::equity_colour(e));
    hover_text("该手牌 vs 当前范围的摊牌胜率(平局记一半);换算到具体公共牌请在复盘页用「在此求解」。");
  }
}

// ---------------------------------------------------------------- run panel

// The toolkit's progress bar with its text where the toolkit puts it (after
// the fill, kept inside the bar): dark where it lies on the amber fill, in
// the label grey beyond it.
void progress_bar(float fraction, float height, const std::string& text) {
  // The empty overlay turns off the toolkit's own text, which would come in a single colour.
  ImGui::ProgressBar(fraction, ImVec2(-1.0f, height), "");
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // Where the fill ends: a bar from 0 to 200 at 0.25 is filled to 50.
  const float fill_x = min.x + (max.x - min.x) * std::clamp(fraction, 0.0f, 1.0f);
  const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
  // The text follows the fill until it would leave the bar. With 30 px of text, an item gap of 8
  // and an inner gap of 4 in a 200 px bar, it starts at 58 for 0.25 and at 166 for 1.0.
  const float x = std::clamp(fill_x + style.ItemSpacing.x, min.x, std::max(min.x, max.x - ts.x - style.ItemInnerSpacing.x));
  const ImVec2 at(x, min.y + (max.y - min.y - ts.y) * 0.5f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The same text is drawn twice at one place, clipped first to the filled part and then to the
  // rest, so a letter crossing the edge changes colour there.
  dl->PushClipRect(min, ImVec2(fill_x, max.y), true);
  dl->AddText(at, to_u32(kOnAmber), text.c_str());
  dl->PopClipRect();
  dl->PushClipRect(ImVec2(fill_x, min.y), max, true);
  dl->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
  dl->PopClipRect();
}

void draw_solve_panel(app::AppState& app) {
  SolverPageState& p = app.solver;
  heading("求解");
  ImGui::SameLine();
  {
    const char* algo = p.spec.algo_es ? "ES-DCFR" : "CFR+";
    FontScope fs(11.0f);
    // The algorithm's name comes from the form's current choice and is set against the right edge.
    const float right = ImGui::GetContentRegionMax().x - ImGui::CalcTextSize(algo).x;
    if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kDim));
    ImGui::TextUnformatted(algo);
    ImGui::PopStyleColor();
  }
  vspace(4.0f);
  // Without a run there is a start button and perhaps a message; the progress part below may then
  // rely on `running` being set.
  if (!p.running) {
    if (primary_button("开始求解", 0.6f)) {
      app.ctx->request_repaint();
      app::solver::start_solve(p, app.now());
    }
    // `running` is tested again because the button above may have just started a solve, and an old
    // message should not flash up beside it.
    if (p.message && !p.running) label(*p.message, 12.0f, kRed);
    return;
  }
  // Progress is read afresh in each frame and turned into a fraction and finished texts, so
  // nothing about it is kept here.
  const app::solver::SolveProgressView v =
      app::solver::solve_progress_view(app::solver::read_solve_progress(*p.running, app.now()));
  progress_bar(static_cast<float>(v.fraction), 14.0f, v.percent);
  label(v.line, 11.5f, kMuted);
}

// ---------------------------------------------------------------- results

bool draw_results_header(bool has_result) {
  heading("求解结果");
  // The export button exists only with a result, so without one no export can be asked for.
  if (!has_result) return false;
  ImGui::SameLine();
  ButtonStyle st;
  st.fill = kRaised;
  st.border = kBorder;
  st.text = kText;
  st.text_size = 12.0f;
  st.height = 24.0f;
  st.rounding = 8.0f;
  FontScope fs(12.0f);
  // The button's expected width, its text plus 24, is needed beforehand to place it at the right
  // edge.
  const float w = ImGui::CalcTextSize("导出 CSV").x + 24.0f;
  const float right = ImGui::GetContentRegionMax().x - w;
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
  const bool clicked = styled_button("导出 CSV", 0.0f, st);
  hover_text("保存为 CSV(UTF-8 BOM,Excel 中文直开):桶 × 动作频率 + 桶 EV。");
  return clicked;
}

void draw_result_heat_table(const app::solver::WorkbenchResult& result, const std::vector<std::string>& labels) {
  // One column per action, plus the bucket number on the left and the EV on the right.
  const int cols = static_cast<int>(labels.size()) + 2;
  const float row_h = 24.0f;
  // Header and rows at 24 px each, capped: 8 rows take 9 * 24 + 8 = 224, and 20 would take 512 and
  // get 330 with scrolling.
  const float height = std::min(330.0f, (static_cast<float>(result.rows.size()) + 1.0f) * row_h + 8.0f);
  ImGui::BeginChild("##heat_scroll", ImVec2(0.0f, height), false);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3.0f, 1.0f));
  if (ImGui::BeginTable("##heat", cols, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    strong_label("桶", 11.0f);
    for (size_t k = 0; k < labels.size(); ++k) {
      ImGui::TableSetColumnIndex(static_cast<int>(k) + 1);
      strong_label(labels[k], 11.0f);
    }
    ImGui::TableSetColumnIndex(cols - 1);
    strong_label("EV", 11.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (size_t r = 0; r < result.rows.size(); ++r) {
      const solve::WorkbenchRow& row = result.rows[r];
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + app::centred_offset(kHeatCellHeight, label_height(11.5f)));
      // Buckets are counted from 0 in the result and shown from 1.
      label(std::to_string(row.bucket + 1), 11.5f, kMuted);
      hover_text("按胜率分位的桶:1 = 最弱,N = 最强(坚果向)。");
      // The second condition keeps actions out of the EV column: with 3 labels there are 5
      // columns, so k stops at 2 even if a row holds more actions than the first one.
      for (size_t k = 0; k < row.actions.size() && static_cast<int>(k) + 1 < cols - 1; ++k) {
        ImGui::TableSetColumnIndex(static_cast<int>(k) + 1);
        const double f = row.actions[k].second;
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const ImVec2 end(pos.x + 58.0f, pos.y + kHeatCellHeight);
        // Reserves the cell and is the item the hover test below refers to; the painting in
        // between adds no items.
        ImGui::Dummy(ImVec2(58.0f, kHeatCellHeight));
        dl->AddRectFilled(pos, end, to_u32(app::solver::heat_colour(f)), 3.0f);
        const std::string pct = util::format_fixed(f * 100.0, 0) + "%";
        ImFont* fnt = font(10.5f);
        const ImVec2 ts = fnt->CalcTextSizeA(10.5f, FLT_MAX, 0.0f, pct.c_str());
        dl->AddText(fnt, 10.5f, ImVec2((pos.x + end.x - ts.x) * 0.5f, (pos.y + end.y - ts.y) * 0.5f),
                    to_u32(app::solver::heat_text_colour(f)), pct.c_str());
        if (ImGui::IsItemHovered())
          wrapped_tooltip(util::fill("该桶采取此动作的频率 {}%——颜色越绿频率越高;桶级近似,非单手最优",
                             util::format_fixed(f * 100.0, 1)));
      }
      ImGui::TableSetColumnIndex(cols - 1);
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + app::centred_offset(kHeatCellHeight, label_height(11.5f)));
      // The sign picks the colour, and an EV of exactly 0 counts as green.
      label(app::solver::format_ev(row.ev), 11.5f, row.ev >= 0.0 ? kGreen : kRed);
      hover_text("EV = 该桶在均衡策略下的期望值(bb,正=期望盈利)。近似口径:按发牌样本条件平均。");
    }
    end_fitted_table();
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

void draw_result_footer(const app::solver::WorkbenchResult& r) {
  // The colour is chosen from the unrounded value: below 1 bb is green, exactly 1 is already
  // amber.
  label(util::fill("可利用度 {}bb", util::format_fixed(r.exploitability, 2)), 11.5f,
        r.exploitability < 1.0 ? kGreen : kAmber);
  hover_text("可利用度 = 对手偏离均衡最多能多赢的量(bb/单次博弈)。0 = 完全均衡;<1bb 已相当接近;越大越要加迭代。");
  ImGui::SameLine();
  label(util::fill("· 耗时 {}s", util::format_fixed(r.seconds, 1)), 11.5f, kMuted);
  ImGui::SameLine();
  label(util::fill("· {}", r.id), 10.5f, kDim);
  hover_text("结果版本哈希(策略内容溯源);同参数同种子结果可复现。");
}

bool draw_solver_results(const SolverPageState& p) {
  // Drawn before the check for a result, so the card keeps its heading while empty.
  const bool export_requested = draw_results_header(p.result.has_value());
  if (!p.result) {
    label(p.running ? "求解中…完成后这里出现桶×动作频率热表" : "还没有结果:设好参数后点「开始求解」", 12.5f, kDim);
    return false;
  }
  vspace(2.0f);
  // The column labels come from the first row's actions; a result without rows gives a table with
  // just the bucket and EV headings. They are worded with result_spec, as the form's own spec may
  // have been changed since the solve.
  std::vector<std::string> labels;
  if (!p.result->rows.empty())
    for (const auto& a : p.result->rows.front().actions) labels.push_back(app::solver::solver_action_label(a.first, p.result_spec));
  draw_result_heat_table(*p.result, labels);
  vspace(4.0f);
  draw_result_footer(*p.result);
  return export_requested;
}

void run_export(app::AppState& app) {
  // Called in each frame, because the dialog stays up over many. Until a path is accepted `chosen`
  // is empty, and finish_result_export gets that too.
  const std::optional<std::string> chosen = draw_save_dialog(app.solver.export_dialog);
  if (auto toast = app::solver::finish_result_export(app.solver, chosen)) {
    app::push_toast(app, toast->text, toast->failed ? kRed : kGreen);
  }
}

}  // namespace

void draw_solver_page(app::AppState& app) {
  SolverPageState& p = app.solver;
  // The scenario folder is read while the flag is unset, which spares a directory listing in each
  // frame.
  if (!p.scenarios_listed) app::solver::refresh_scenario_list(p, app::solver::solver_scenario_dir());

  page_header("解算器工作台", "自定义局面 · 桶级 CFR 求解 · 本地近似基准,不计入段位与评分", std::nullopt);

  // Both are filled by the column functions below, which capture them by reference, and are read
  // after the scroll area ends.
  ScenarioEvents scenario_events;
  bool export_requested = false;
  // Begun after the page header, so the header stays in place while the columns scroll.
  ImGui::BeginChild("##solver_page_scroll", ImVec2(0.0f, 0.0f), false);
  const float available = ImGui::GetContentRegionAvail().x;
  const app::PageColumn column = app::solver::solver_page_column(available);
  // Leaves 14 px on each side, matching the offset added to the cursor below: a 1000 px column
  // gives 972 for the two cards' columns. The floor of 1 keeps the width positive in a tiny
  // window.
  const float usable = std::max(column.width - 28.0f, 1.0f);
  const auto [left_w, right_w] = app::solver::solver_column_split(usable);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + column.margin + 14.0f);
  // Only describes the column; its sections are drawn when two_column_region calls it.
  const std::function<void()> left_column = [&] {
        section("##solver_params", left_w, [&] { draw_parameter_form(p); });
        vspace(kSectionGap);
        section("##solver_lock", left_w, [&] { draw_nodelock_section(p); });
        vspace(kSectionGap);
        section("##solver_scenarios", left_w, [&] { scenario_events = draw_scenario_section(p); });
  };
  const std::function<void()> right_column = [&] {
        section("##solver_range", right_w, [&] { draw_range_editor(p); });
        vspace(kSectionGap);
        section("##solver_run", right_w, [&] { draw_solve_panel(app); });
        vspace(kSectionGap);
        section("##solver_results", right_w, [&] { export_requested = draw_solver_results(p); });
  };
  // The two widths are passed along with a 16 px gap, and are the same ones the cards inside were
  // given.
  two_column_region("##solver_columns", left_w, 16.0f, right_w, left_column, right_column);
  vspace(20.0f);
  ImGui::EndChild();

  // Events last for one frame, as both variables are made anew on each call, so a save or load
  // gives one toast.
  if (scenario_events.saved) app::push_toast(app, "场景已保存 √", app::toast_colour::kSuccess);
  if (scenario_events.loaded)
    app::push_toast(app, util::fill("已载入场景「{}」", *scenario_events.loaded), app::toast_colour::kSuccess);

  // The request is made before the dialog is drawn, so it can be taken up in the same frame. Both
  // happen outside the scroll child, and the popup is therefore opened and drawn under the page
  // window's IDs.
  if (export_requested) app::solver::open_result_export(p);
  run_export(app);
}

}  // namespace ui::solver
