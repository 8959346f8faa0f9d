// The installer download against the stand-in over loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "api/http_client.h"
#include "api/reply_records.h"
#include "app/shell/self_update.h"
#include "e2e/standin_process.h"

namespace fs = std::filesystem;
using namespace app;
using namespace app::shell;

namespace {

// 4 MiB is 4194304 bytes, a size the download accepts: the smallest one refused below is 3145727,
// one byte under 3 MiB.
constexpr uint64_t k4MiB = 4u << 20;
constexpr uint64_t k5MiB = 5u << 20;  // a maximum the stand-in can exceed quickly

class UpdateDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin.ok()) << standin.error();
    data_ = fs::temp_directory_path() /
            ("vm-update-e2e-" + std::to_string(std::random_device{}()) + "-" + std::to_string(::getpid()));
    fs::create_directories(data_);
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. TearDown puts it back, or unsets the variable if there was none.
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_xdg_ = old;
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    // Only named here, not created, so a test that never calls touch() also covers a first
    // download.
    folder = data_ / "velmor-desktop" / "update";
    api::http_global_init();
    // Returning nullopt accepts the file; a string refuses it and becomes the failure message. The
    // lock is there because start_update_download runs the download away from the test's thread.
    set_installer_verifier_hook([this](const fs::path& file) -> std::optional<std::string> {
      std::lock_guard lk(mu_);
      verified.push_back(file);
      // The final state overwrites the progress, so it is captured here, after the body has
      // arrived and before the result is stored.
      if (update) progress_at_check = update->get();
      return refusal;
    });
  }

  void TearDown() override {
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    set_installer_verifier_hook(nullptr);
    if (old_xdg_) ::setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    fs::remove_all(data_, ec);
  }

  // The query is appended as it stands, so reserved characters in a value must already be escaped,
  // as in type=application%2Fjson.
  std::string file_url(const std::string& query) const {
    return standin.base_url() + "/__test/download/setup.exe?" + query;
  }

  // Runs the download thread's body here and returns the state it stored.
  UpdateState run(const std::string& url, uint64_t max_bytes = kMaxInstallerBytes) {
    // Each run gets a fresh state, but `verified` keeps growing over several runs in one test.
    update = std::make_shared<SharedUpdateState>();
    update->set(UpdateDownloading{});
    auto ctx = std::make_shared<WindowHandle>();
    // The version loses its "-" and "+" in the file name: 0.4.0-rc+1 is saved as
    // velmor-desktop-setup-0.4.0rc1.exe.
    run_update_download(api::ClientVersionInfo{"0.4.0-rc+1", url, std::nullopt}, update, ctx, max_bytes);
    // Success and failure alike must ask for a repaint, or the window would go on showing the old
    // state.
    EXPECT_TRUE(ctx->take_repaint());
    return update->get();
  }

  void touch(const std::string& name, const std::string& bytes = "x") {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }

  std::vector<std::string> names_in_folder() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code, a missing folder gives an empty list instead of an exception. Directory
    // order is unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  e2e::StandinProcess standin;
  fs::path folder;
  const std::string installer = "velmor-desktop-setup-0.4.0rc1.exe";
  SharedUpdate update;
  std::mutex mu_;
  std::vector<fs::path> verified;
  std::optional<UpdateState> progress_at_check;
  std::optional<std::string> refusal;

 private:
  fs::path data_;
  std::optional<std::string> old_xdg_;
};

TEST_F(UpdateDownload, RefusalsBeforeTheBodyLeaveNoFile) {
  struct Case {
    const char* what;
    std::string url;
    std::string message;
    uint64_t max_bytes = kMaxInstallerBytes;
  };
  // Each case breaks one rule: the two 5242880-byte replies have an acceptable size and fail on
  // their type, the JSON one even though it begins with MZ. 3145727 is 3 MiB less one byte.
  const Case cases[] = {
      {"5 MB web page", file_url("size=5242880&type=text/html"), "链接返回的是网页而非安装包"},
      {"json reply", file_url("size=5242880&head=MZ&type=application%2Fjson"), "链接返回的是网页而非安装包"},
      {"declared size one byte short", file_url("size=3145727&head=MZ"), "安装包体积异常,已中止"},
      {"declared size one byte over the maximum", file_url("size=" + std::to_string(k5MiB + 1) + "&head=MZ"),
       "安装包体积异常,已中止", k5MiB},
      {"unknown path", standin.base_url() + "/files/missing.exe", "服务器返回 404"},
  };
  for (const auto& c : cases) {
    touch(installer, "MZ old");  // an installer of the same version stays
    EXPECT_EQ(run(c.url, c.max_bytes), UpdateState{UpdateFailed{c.message}}) << c.what;
    // A leftover .part file would appear here as a second name.
    EXPECT_EQ(names_in_folder(), std::vector<std::string>{installer}) << c.what;
    EXPECT_TRUE(verified.empty()) << c.what;
  }
}

TEST_F(UpdateDownload, ShortBodyWithoutDeclaredSizeIsDeleted) {
  // With no declared length the shortfall shows only once the body ends, so the message differs
  // from the one for a bad declared size.
  EXPECT_EQ(run(file_url("size=1000&head=MZ&length=none")), UpdateState{UpdateFailed{"安装包不完整,已中止"}});
  EXPECT_TRUE(names_in_folder().empty());
}

// Without a declared size the body itself is held to the maximum.
TEST_F(UpdateDownload, BodyPastTheMaximumIsStoppedAndDeleted) {
  EXPECT_EQ(run(file_url("size=" + std::to_string(k5MiB + 1) + "&head=MZ&length=none"), k5MiB),
            UpdateState{UpdateFailed{"安装包体积异常,已中止"}});
  EXPECT_TRUE(names_in_folder().empty());
  EXPECT_TRUE(verified.empty());
  // A body of exactly the maximum is a whole installer.
  EXPECT_EQ(run(file_url("size=" + std::to_string(k5MiB) + "&head=MZ&length=none"), k5MiB),
            UpdateState{UpdateReady{folder / installer}});
  EXPECT_EQ(fs::file_size(folder / installer), k5MiB);
}

TEST_F(UpdateDownload, BodyThatIsNoWindowsProgramIsDeleted) {
  // The size is acceptable, so the first two bytes alone decide, and the file never reaches the
  // signature check.
  EXPECT_EQ(run(file_url("size=" + std::to_string(k4MiB) + "&head=ZM")), UpdateState{UpdateFailed{"内容不是 Windows 安装包"}});
  EXPECT_TRUE(names_in_folder().empty());
  EXPECT_TRUE(verified.empty());
}

TEST_F(UpdateDownload, VerifiedInstallerReplacesTheOldAndStaleFilesGo) {
  touch(installer, "MZ old");
  touch(installer + ".part");
  touch("velmor-desktop-setup-0.3.9.exe");
  touch("notes.txt");
  const UpdateState got = run(file_url("size=" + std::to_string(k4MiB) + "&head=MZ"));
  ASSERT_EQ(got, UpdateState{UpdateReady{folder / installer}});
  EXPECT_EQ(names_in_folder(), (std::vector<std::string>{"notes.txt", installer}));
  // The old file held 6 bytes, so the size proves it was replaced and not merely kept.
  EXPECT_EQ(fs::file_size(folder / installer), k4MiB);
  struct stat st {};
  ASSERT_EQ(::stat((folder / installer).c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read, write and execute for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::ifstream in(folder / installer, std::ios::binary);
  char head[3] = {};
  in.read(head, 2);
  EXPECT_STREQ(head, "MZ");
  // The partial file was checked, with the declared size as the total.
  ASSERT_EQ(verified, std::vector<fs::path>{folder / (installer + ".part")});
  // The inner parentheses keep the macro from splitting its arguments at the comma between the
  // braces.
  EXPECT_EQ(progress_at_check, UpdateState{(UpdateDownloading{k4MiB, k4MiB})});
}

TEST_F(UpdateDownload, RefusedSignatureLeavesNothing) {
  refusal = "安装包签名不可信";
  EXPECT_EQ(run(file_url("size=" + std::to_string(k4MiB) + "&head=MZ")), UpdateState{UpdateFailed{"安装包签名不可信"}});
  EXPECT_TRUE(names_in_folder().empty());
}

TEST_F(UpdateDownload, WithoutDeclaredSizeTheTotalStaysUnknown) {
  const UpdateState got = run(file_url("size=" + std::to_string(k4MiB) + "&head=MZ&length=none"));
  EXPECT_EQ(got, UpdateState{UpdateReady{folder / installer}});
  // The total comes first and the bytes received second; only the second is known here.
  EXPECT_EQ(progress_at_check, UpdateState{(UpdateDownloading{std::nullopt, k4MiB})});
}

TEST_F(UpdateDownload, RedirectsAreFollowed) {
  // Three hops, then /__test/download/setup.exe?size=4194304&head=MZ.
  const std::string url =
      standin.base_url() + "/__test/hop/3?to=%2F__test%2Fdownload%2Fsetup.exe%3Fsize%3D4194304%26head%3DMZ";
  // The saved name comes from the version, not from the setup.exe at the end of the redirects.
  EXPECT_EQ(run(url), UpdateState{UpdateReady{folder / installer}});
}

TEST_F(UpdateDownload, NoServerIsANetworkError) {
  const std::string url = file_url("size=10");
  standin.stop();
  EXPECT_EQ(run(url), UpdateState{UpdateFailed{"网络错误,请检查连接"}});
}

TEST_F(UpdateDownload, AddressFromTheServiceMetadataOnTheDownloadThread) {
  const std::string url = file_url("size=" + std::to_string(k4MiB) + "&head=MZ");
  ASSERT_EQ(standin.control("config", {{"latest", "0.4.0-rc+1"}, {"url", url}})["ok"], true);
  const api::ApiResult meta = api::http_get_json(standin.base_url(), "/api/v1/meta", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<util::Json>(meta));
  const auto info = api::read_client_version(std::get<util::Json>(meta));
  ASSERT_TRUE(info.has_value());
  // The address carries its own "?" and "&" and must come through the JSON reply unchanged.
  EXPECT_EQ(info->url, url);

  update = std::make_shared<SharedUpdateState>();
  // Starting from a failure checks that start_update_download sets the downloading state before it
  // returns; otherwise the wait below would end at once on the old failure.
  update->set(UpdateFailed{"下载中断"});
  auto ctx = std::make_shared<WindowHandle>();
  start_update_download(ctx, *info, update);
  // The deadline keeps a stuck download from hanging the test; the comparison after the loop then
  // fails and shows the state.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (update->downloading() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(update->get(), UpdateState{UpdateReady{folder / installer}});
  EXPECT_TRUE(ctx->take_repaint());
}

}  // namespace
