// The profile editor drawn without a window, with the real fonts, over a
// program logged in at the training-service stand-in: characters the
// nickname box cannot hold (above U+FFFF), typed or pasted, are refused with
// a line under the box, and neither the settings file nor the profile update
// ever holds a character the player did not give.
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/shell/dialogs.h"
#include "app/shell/frame_logic.h"
#include "app/shell/nickname_box.h"
#include "config/config.h"
#include "e2e/standin_process.h"
#include "e2e/views/view_test.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/pages.h"
#include "ui/theme.h"
#include "unit/ui/drawn_text.h"
#include "unit/ui/headless.h"
#include "util/file.h"

using nlohmann::json;

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

class NicknameBox : public e2e::ViewTest {
 protected:
  void SetUp() override {
    e2e::ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ImGui::GetIO().KeyMap[ImGuiKey_V] = 'V';
  }

  // One frame as the window runs it: the frame step, the page, the open dialog.
  void frame(app::AppState& s) override {
    app::shell::run_frame_prelude(s, app::shell::FrameKeys{}, false);
    test_ui::draw_in_panel("##central", [&] {
      ui::shell::draw_page(s);
      if (s.dialog) {
        ui::shell::draw_dialog_backdrop();
        ui::shell::draw_dialog_window(*s.dialog, s);
      }
    });
  }

  ImGuiWindow* dialog_window() const {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::strstr(w->Name, "##dialog4")) return w;
    return nullptr;
  }

  // Moves the pointer down the dialog's middle until it is over the
  // nickname box, then clicks into it; true once the box takes the keys.
  bool click_into_the_box(app::AppState& s) {
    // The dialog sizes itself to its body over its first frames.
    test_ui::draw_until_glyphs_held(*window, [&] { frame(s); });
    ImGuiWindow* w = dialog_window();
    if (!w) return false;
    const ImGuiID box = w->GetID("##nickname");
    ImGuiIO& io = ImGui::GetIO();
    for (float y = w->Pos.y; y < w->Pos.y + w->Size.y; y += 4.0f) {
      io.MousePos = ImVec2(w->Pos.x + w->Size.x * 0.5f, y);
      frame(s);
      if (GImGui->HoveredId != box) continue;
      io.MouseDown[0] = true;
      frame(s);
      io.MouseDown[0] = false;
      frame(s);
      return GImGui->ActiveId == box;
    }
    return false;
  }

  std::string dialog_text(app::AppState& s) {
    test_ui::draw_until_glyphs_held(*window, [&] { frame(s); });
    frame(s);
    ImGuiWindow* w = dialog_window();
    return w ? test_ui::drawn_text(*w->DrawList) : std::string();
  }

};

TEST_F(NicknameBox, CharactersTheBoxCannotHoldAreRefusedNeverStoredOrSent) {
  app::AppState s = make_state();
  ASSERT_TRUE(run_until(s, [&] { return s.config.token.has_value(); })) << "no guest login";
  app::shell::open_profile_editor(s);
  ASSERT_TRUE(click_into_the_box(s)) << "the nickname box did not take the keys";
  EXPECT_EQ(dialog_text(s).find(app::shell::kNicknameRefusedText), std::string::npos);

  // Typed: 牌 🃏 手.
  ImGuiIO& io = ImGui::GetIO();
  for (unsigned c : {0x724Cu, 0x1F0CFu, 0x624Bu}) io.AddInputCharacter(c);
  frame(s);
  // Pasted: 好😀友.
  ImGui::SetClipboardText("\xE5\xA5\xBD\xF0\x9F\x98\x80\xE5\x8F\x8B");
  io.KeyCtrl = true;
  io.KeysDown['V'] = true;
  frame(s);
  io.KeysDown['V'] = false;
  io.KeyCtrl = false;
  frame(s);
  EXPECT_EQ(s.edit_nickname, "牌手好友");
  EXPECT_TRUE(s.edit_nickname_refused);
  EXPECT_NE(dialog_text(s).find(app::shell::kNicknameRefusedText), std::string::npos)
      << "no line under the box";

  // "保存": the settings file and the profile update hold what was given.
  const uint64_t since = standin.log()["next"].get<uint64_t>();
  app::shell::save_profile_editor(s);
  json put;
  ASSERT_TRUE(run_until(s, [&] {
    const json log = standin.log(since);
    for (const json& e : log["entries"])
      if (e.value("method", "") == "PUT" && e.value("path", "") == "/api/v1/profile") put = e;
    return !put.is_null();
  })) << "no profile update";
  const std::string body = put.value("body", "");
  EXPECT_EQ(body.find(kReplacement), std::string::npos) << body;
  EXPECT_EQ(json::parse(body).value("nickname", ""), "牌手好友") << body;
  const std::string settings = util::read_file(std::filesystem::path(dir) / "config.json").value_or("");
  EXPECT_EQ(settings.find(kReplacement), std::string::npos) << settings;
  EXPECT_EQ(json::parse(settings).value("nickname", ""), "牌手好友") << settings;
}

}  // namespace
