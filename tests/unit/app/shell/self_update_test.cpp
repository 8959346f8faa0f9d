/*
 * Checks the self-update from its small helpers up to a click on the banner. The helpers that name
 * the installer, refuse page content types and parse and bound a declared size run over tables of
 * cases, and the folder cleaning works on real files in a temporary folder. A banner click takes
 * two calls: banner_click_action picks an action from the state and what was clicked, then
 * handle_banner_click carries it out on the app. The download is never run here; only its promise
 * not to throw is checked, at compile time.
 */
#include "app/shell/self_update.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace app;
using namespace app::shell;

namespace {

// Nothing may leave the download thread's body.
static_assert(noexcept(run_update_download(std::declval<const api::ClientVersionInfo&>(),
                                           std::declval<const SharedUpdate&>(), std::declval<const WindowRef&>())));

// Whatever is not an ASCII letter, digit or dot is dropped, not replaced. With the slashes gone,
// "../../etc/x" becomes "....etcx", so the result stays a single file name and cannot lead out of
// the update folder. An empty version still gives a name, the bare prefix and extension.
TEST(SelfUpdate, InstallerFileNameKeepsAsciiLettersDigitsAndDots) {
  struct Case {
    const char* latest;
    const char* name;
  };
  const Case cases[] = {
      {"1.2.3-beta+7", "velmor-desktop-setup-1.2.3beta7.exe"},
      {"0.4.0", "velmor-desktop-setup-0.4.0.exe"},
      {"../../etc/x", "velmor-desktop-setup-....etcx.exe"},
      {"v1 2\xE7\x89\x88", "velmor-desktop-setup-v12.exe"},
      {"", "velmor-desktop-setup-.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(installer_file_name(c.latest), c.name) << c.latest;
}

// Only the part before the semicolon counts, with spaces trimmed and case ignored. A missing type
// passes, while JSON and XML are refused in their "+json" and "+xml" forms as well.
TEST(SelfUpdate, PageContentTypesAreRefused) {
  struct Case {
    const char* type;
    bool refused;
  };
  const Case cases[] = {
      {"Application/Octet-Stream; charset=binary", false},
      {"application/x-msdownload", false},
      {"", false},
      {"TEXT/HTML", true},
      {"  text/plain ; charset=utf-8", true},
      {"application/json", true},
      {"application/xhtml+xml", true},
      {"application/problem+JSON", true},
      {"application/octet-stream; note=html", false},  // parameters do not count
  };
  for (const auto& c : cases) EXPECT_EQ(is_page_content_type(c.type), c.refused) << c.type;
}

TEST(SelfUpdate, DeclaredSizeIsAPlainUnsignedNumber) {
  struct Case {
    const char* text;
    // No value means the text is not a number that fits 64 bits. That differs from 0, which parses
    // and is left for the range check to refuse.
    std::optional<uint64_t> size;
  };
  const Case cases[] = {
      {"3145728", 3145728},
      {"3145727", 3145727},
      {"+3145728", 3145728},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // beyond 64 bits
      {"99999999999999999999999", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"++5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_declared_size(c.text), c.size) << c.text;
}

// Both ends are inclusive: 3 * 1024 * 1024 = 3145728 passes and one byte less does not. The
// maximum is a parameter, so a caller can lower it, here to 5 MiB, while the minimum stays fixed.
TEST(SelfUpdate, DeclaredSizeMustFitAnInstaller) {
  struct Case {
    uint64_t size;
    uint64_t max_bytes;
    bool accepted;
  };
  const Case cases[] = {
      {3'145'728, kMaxInstallerBytes, true},       // 3 MiB
      {3'145'727, kMaxInstallerBytes, false},      // one byte short
      {0, kMaxInstallerBytes, false},
      {536'870'912, kMaxInstallerBytes, true},     // 512 MiB
      {536'870'913, kMaxInstallerBytes, false},    // one byte over
      {UINT64_MAX, kMaxInstallerBytes, false},
      {5'242'880, 5'242'880, true},                // a lowered maximum
      {5'242'881, 5'242'880, false},
  };
  for (const auto& c : cases) EXPECT_EQ(declared_size_acceptable(c.size, c.max_bytes), c.accepted) << c.size;
}

// Gives each test a folder of its own; the random number and the process id in its name keep test
// runs going on side by side apart.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vm-self-update-" + std::to_string(std::random_device{}()) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code remove_all reports a failure instead of throwing, so a leftover file does
    // not fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  fs::path dir_;
};

// Endings are matched with their case, so "a.EXE" and "x.PART" stay. The kept name protects only
// the finished installer: its own ".part" file goes.
TEST_F(TempFolder, CleaningDeletesPartialsAndOtherInstallersOnly) {
  const std::string keep = installer_file_name("0.4.0");
  const std::vector<std::string> deleted = {"velmor-desktop-setup-0.3.9.exe", keep + ".part", "old.part", "a.exe"};
  const std::vector<std::string> kept = {keep, "notes.txt", "a.EXE", "a.exe.bak", "x.PART"};
  for (const auto& n : deleted) touch(n);
  for (const auto& n : kept) touch(n);
  // Cleaning does not go down into subfolders, so an installer inside one survives.
  fs::create_directories(dir_ / "sub");
  touch("sub/inner.exe");

  clean_update_folder(dir_, keep);

  for (const auto& n : deleted) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "inner.exe"));
  // A folder that cannot be listed is skipped quietly.
  clean_update_folder(dir_ / "missing", keep);
}

// ---------------------------------------------------------------- banner clicks

class BannerClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    app = make_app_state(config::Config{}, false, std::make_shared<WindowHandle>());
    app.client_versions = api::ClientVersionInfo{"0.4.0", "https://example.invalid/setup.exe", std::nullopt};
    platform::set_open_url_hook([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  // The hook captures this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { platform::set_open_url_hook(nullptr); }

  // Only the presence of a session matters here. The other ends of both channels end with this
  // function, so nothing answers on them.
  void give_session() {
    auto [tx, rx] = util::make_channel<session::SessionCommand>();
    auto [etx, erx] = util::make_channel<proto::SessionEvent>();
    app.session = SessionHandle{std::move(tx), std::move(erx)};
  }

  AppState app;
  std::vector<std::string> opened;
};

TEST_F(BannerClicks, BusyPlayerGetsTheAmberToastInEveryClickableState) {
  const std::vector<UpdateState> states = {UpdateIdle{}, UpdateReady{"/nonexistent/setup.exe"}, UpdateFailed{"下载中断"}};
  enum Busy { Session, TablePage, Drill };
  for (Busy busy : {Session, TablePage, Drill}) {
    for (const auto& state : states) {
      // A fresh state for each of the nine combinations keeps one kind of busy from leaking into
      // the next and lets the toast count be exactly one.
      app = make_app_state(config::Config{}, false, std::make_shared<WindowHandle>());
      app.client_versions = api::ClientVersionInfo{"0.4.0", "https://example.invalid/setup.exe", std::nullopt};
      if (busy == Session) give_session();
      if (busy == TablePage) app.page = Page::of(PageKind::Table);
      if (busy == Drill) app.drill = app::practice::DrillState{};
      app.update->set(state);
      const BannerClick click = banner_click_action(app, state, true, true, false);
      EXPECT_EQ(click, BannerClick::Refuse) << busy << " " << state.index();
      handle_banner_click(app, click);
      ASSERT_EQ(app.toasts.size(), 1u);
      EXPECT_EQ(app.toasts[0].text, "先结束当前对局/练习,再一键更新");
      EXPECT_EQ(app.toasts[0].colour, toast_colour::kWarning);
      EXPECT_EQ(app.update->get(), state);  // nothing started
      EXPECT_FALSE(app.ctx->close_requested());
    }
  }
}

TEST_F(BannerClicks, ClickActionsByState) {
  struct Case {
    const char* what;
    UpdateState state;
    // The last three inputs of banner_click_action: whether the banner takes clicks, whether it
    // was clicked, and whether its link was. A failed state with both clicks set goes to the link;
    // in the idle state the link flag is ignored and the click downloads.
    bool clickable;
    bool banner;
    bool link;
    BannerClick action;
  };
  const Case cases[] = {
      {"idle click downloads", UpdateIdle{}, true, true, false, BannerClick::Download},
      {"failed click retries", UpdateFailed{"x"}, true, true, false, BannerClick::Download},
      {"failed link opens the browser", UpdateFailed{"x"}, true, true, true, BannerClick::OpenBrowser},
      {"ready click launches", UpdateReady{"/p"}, true, true, false, BannerClick::Launch},
      {"downloading ignores clicks", UpdateDownloading{}, false, true, false, BannerClick::None},
      {"no click", UpdateIdle{}, true, false, false, BannerClick::None},
      {"link exists only while failed", UpdateIdle{}, true, true, true, BannerClick::Download},
  };
  for (const auto& c : cases)
    EXPECT_EQ(banner_click_action(app, c.state, c.clickable, c.banner, c.link), c.action) << c.what;
}

// With a session held, a plain banner click would be refused with a toast. The link is decided
// before that, and the state stays failed, so a retry is still on offer afterwards.
TEST_F(BannerClicks, LinkOpensTheDownloadAddressAndDoesNotRetry) {
  give_session();  // the link works during a match too
  const UpdateState failed = UpdateFailed{"下载中断"};
  app.update->set(failed);
  handle_banner_click(app, banner_click_action(app, failed, true, true, true));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/setup.exe"});
  EXPECT_EQ(app.update->get(), failed);
  EXPECT_TRUE(app.toasts.empty());
}

// No session, table page or drill is set, so the ready state that is refused for a busy player
// goes through here.
TEST_F(BannerClicks, ReadyClickStartsTheInstallerAndClosesTheWindow) {
  const UpdateState ready = UpdateReady{"/nonexistent/velmor-desktop-setup-0.4.0.exe"};
  app.update->set(ready);
  handle_banner_click(app, banner_click_action(app, ready, true, true, false));
  EXPECT_TRUE(app.ctx->close_requested());
  EXPECT_TRUE(app.toasts.empty());
}

}  // namespace
