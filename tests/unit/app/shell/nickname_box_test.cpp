/*
 * Checks which characters the nickname box refuses, how a text is cut down to what it can hold,
 * and how the profile editor uses the result. The table cases call the two functions directly. The
 * editor cases run open, prefill, then cancel or save on one shared app state, so a refused flag
 * left behind by one step shows in the next.
 */
#include "app/shell/nickname_box.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/shell/dialogs.h"
#include "shell_pages_support.h"

namespace app::shell {
namespace {

TEST(NicknameBox, RefusesWhatA16BitBoxCannotHold) {
  const struct {
    char32_t c;
    bool refused;
  } chars[] = {
      {U'a', false},      {U'\u5C0F', false},  // 小
      {U'\u3000', false}, {U'\uFFFC', false},  {U'\uFFFF', false},
      {U'\uFFFD', true},  // the toolkit's stand-in for a character it could not hold
      {0xD83D, true},     {0xDE00, true},      // surrogate halves
      {0x1F0CF, true},    {0x1F600, true},     {0x20BB7, true},  // 🃏 😀 𠮷
  };
  for (const auto& c : chars) EXPECT_EQ(nickname_box_refuses(c.c), c.refused) << static_cast<unsigned>(c.c);
  const struct {
    std::string in, text;
    bool refused;
  } texts[] = {
      {"小明 abc", "小明 abc", false},
      {"小\U0001F0CF明\U0001F600", "小明", true},
      {"\U0001F600", "", true},
      {"a\xEF\xBF\xBD" "b", "ab", true},  // U+FFFD as stored by the box before
      {"a\xFF" "b", "ab", true},          // not UTF-8
      {"", "", false},
  };
  // The flag tells that something was dropped, not that the text came out empty: an empty input
  // gives empty text and false, a lone emoji gives empty text and true.
  for (const auto& t : texts) {
    const NicknameBoxText got = fit_nickname_box(t.in);
    EXPECT_EQ(got.text, t.text) << t.in;
    EXPECT_EQ(got.refused, t.refused) << t.in;
  }
}

class NicknameEditor : public testing::ShellState {};

TEST_F(NicknameEditor, ANicknameWithCharactersTheBoxCannotHoldOpensWithoutThemAndSaysSo) {
  app.config.nickname = "牌\U0001F0CF手";
  open_profile_editor(app);
  prefill_profile_editor(app);
  EXPECT_EQ(app.edit_nickname, "牌手");
  EXPECT_TRUE(app.edit_nickname_refused);
  cancel_profile_editor(app);
  EXPECT_FALSE(app.edit_nickname_refused);
  app.config.nickname = "牌手";
  open_profile_editor(app);
  prefill_profile_editor(app);
  EXPECT_FALSE(app.edit_nickname_refused);
}

TEST_F(NicknameEditor, TheStandInCharacterIsNeverSavedOrSent) {
  reset(true);
  open_profile_editor(app);
  // Set directly, past prefill, so that the save itself has to drop U+FFFD, which is EF BF BD in
  // UTF-8.
  app.edit_nickname = "小\xEF\xBF\xBD明";
  app.edit_nickname_refused = true;
  save_profile_editor(app);
  EXPECT_EQ(app.config.nickname, std::optional<std::string>("小明"));
  EXPECT_EQ(saved_settings().find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(saved_settings().find("\"nickname\": \"小明\""), std::string::npos);
  EXPECT_FALSE(app.edit_nickname_refused);
}

}  // namespace
}  // namespace app::shell
