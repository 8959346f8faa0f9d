/*
 * Runs the platform layer against the real system: environment variables, child processes, Unix
 * sockets, fontconfig and signals. Tests that need a folder of their own take one from fresh_dir,
 * and tests that change the environment go through EnvGuard, which puts the old values back when
 * its scope ends. Started programs run on their own, so those tests wait for an output file that a
 * small script renames into place. A raise request is answered when the first holder is polled, so
 * the single-instance tests keep polling it while a thread or a forked child waits.
 */
#include "platform/platform.h"
#include "platform/installer.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using platform::InstanceRole;
using platform::SingleInstance;

namespace {

// The tag keeps tests of one process apart, the pid keeps processes apart, and the removal clears
// what an earlier run with the same pid left behind. The mode is set by hand because a newly
// created folder follows the umask.
fs::path fresh_dir(const std::string& tag) {
  fs::path d = fs::temp_directory_path() / ("vm-platform-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  ::chmod(d.c_str(), 0700);
  return d;
}

// Sets (or, with nullptr, removes) environment variables for one scope.
class EnvGuard {
 public:
  // Saves the present value before changing it, on each call, even for a name already saved. The
  // value is copied into a string because the pointer from getenv may not outlive the setenv that
  // follows. An empty optional records "was not set", which is different from "was empty".
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    // Undone newest first, which matters when one name was set twice. CacheFolder sets
    // XDG_CACHE_HOME to "/c" and then removes it: the second entry holds "/c", the first holds the
    // original, so the original has to be written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Polls the first instance until `done` is ready; returns how many polls saw a request.
int poll_until(SingleInstance& first, std::future<bool>& done) {
  int raised = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // wait_for doubles as the 10 ms pause between polls. The 5 s limit keeps a request that never
  // finishes from blocking this loop for good.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < until) {
    raised += first.poll_raise_request();
  }
  // One more poll after the loop catches a request that came in after the last pass, so a
  // duplicate raise would show up in the count.
  raised += first.poll_raise_request();
  return raised;
}

}  // namespace

TEST(KnownFolders, SettingsFolderResolution) {
  // A null pointer means the variable is removed, which is a different input from an empty string.
  struct Case {
    const char* velmor;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // A usable VELMOR_CONFIG_DIR is the whole answer, while the two fallbacks get "velmor-desktop"
  // appended. Empty, blank or badly encoded values count as not set, and a relative
  // XDG_CONFIG_HOME is passed over: with "relative" and home "/home/u" the result is
  // /home/u/.config/velmor-desktop.
  const Case cases[] = {
      {"/data/vm", "/xdg", "/home/u", "/data/vm"},
      {" /data/vm ", "/xdg", "/home/u", " /data/vm "},  // used as set, untrimmed
      {"   ", "/xdg", "/home/u", "/xdg/velmor-desktop"},
      {"\xE3\x80\x80", "/xdg", "/home/u", "/xdg/velmor-desktop"},  // ideographic space only
      {"/bad\xFF", "/xdg", "/home/u", "/xdg/velmor-desktop"},      // not valid UTF-8
      {"", "/xdg", "/home/u", "/xdg/velmor-desktop"},
      {nullptr, "/xdg", "/home/u", "/xdg/velmor-desktop"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/velmor-desktop"},
      {nullptr, "relative", "/home/u", "/home/u/.config/velmor-desktop"},
      {nullptr, "", "/home/u", "/home/u/.config/velmor-desktop"},
  };
  for (const auto& c : cases) {
    // Created inside the loop, so the environment is restored between rows.
    EnvGuard env;
    env.set("VELMOR_CONFIG_DIR", c.velmor);
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(platform::settings_dir(), fs::path(c.expected)) << (c.velmor ? c.velmor : "(unset)");
  }
}

TEST(KnownFolders, CacheFolder) {
  EnvGuard env;
  env.set("XDG_CACHE_HOME", "/c");
  env.set("HOME", "/home/u");
  // Unlike settings_dir, the cache folder comes back without an application subfolder.
  EXPECT_EQ(platform::cache_dir(), fs::path("/c"));
  env.set("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(platform::cache_dir(), fs::path("/home/u/.cache"));
}

TEST(KnownFolders, LocalDataFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  };
  // An empty or relative XDG_DATA_HOME is treated like a missing one: "relative/d" gives
  // /home/u/.local/share.
  const Case cases[] = {
      {"/d", "/home/u", "/d"},
      {"", "/home/u", "/home/u/.local/share"},
      {"relative/d", "/home/u", "/home/u/.local/share"},
      {nullptr, "/home/u", "/home/u/.local/share"},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    auto got = platform::local_app_data_dir();
    // Stops the test here if there is no value, before the optional is dereferenced below.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, fs::path(*c.expected)) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(LaunchDetached, ProgramGetsItsArgumentsAfterTheDelayWithoutAShell) {
  fs::path dir = fresh_dir("launch");
  fs::path out = dir / "args.txt";
  fs::path prog = dir / "setup.exe";
  {
    std::ofstream script(prog);
    // The script writes one argument per line to a side file and renames it when done, so once
    // args.txt exists it is complete. A reader that polls for the file can't see half of it.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string() << ".tmp'\n/bin/mv '"
           << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  ::chmod(prog.c_str(), 0700);
  // The second argument holds a space, a semicolon and a command substitution. If a shell parsed
  // it, it would be split and a file named "pwned" would appear; passed directly, it arrives as
  // one plain string.
  const std::vector<std::string> args = {"/VERYSILENT", "a b;$(touch " + (dir / "pwned").string() + ")"};
  int fds[2];
  // A child that kept inherited descriptors would hold the write end open, and the end of file
  // expected below would not come while it waits.
  ASSERT_EQ(::pipe(fds), 0);  // inheritable on purpose
  // The delay has to outlast the 1500 ms poll below. Otherwise the end of file could come from the
  // program having already finished instead of from the waiting child having closed its
  // descriptors.
  ASSERT_TRUE(platform::launch_detached(prog, args, 2));
  ::close(fds[1]);
  // The child waits before it starts the program, holding none of our descriptors.
  EXPECT_FALSE(fs::exists(out));
  // poll also reports a hang-up when just POLLIN is asked for, so it returns 1 as soon as the last
  // writer is gone, and 0 after 1500 ms if one is left.
  struct pollfd pfd {fds[0], POLLIN, 0};
  ASSERT_EQ(::poll(&pfd, 1, 1500), 1);  // well before the program starts
  char byte;
  EXPECT_EQ(::read(fds[0], &byte, 1), 0);  // end of file: no writer is left
  ::close(fds[0]);
  // The limit has to cover the start delay as well. If it runs out, the file is missing, the text
  // read is empty and the comparison below fails.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(out) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, args[0] + "\n" + args[1] + "\n");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  fs::remove_all(dir);
}

// Both holders live in one process here, so the lock has to conflict between two objects of the
// same process, not just between processes.
TEST(SingleInstanceTest, SecondHolderIsToldAndRaiseReachesTheFirst) {
  fs::path dir = fresh_dir("lock");
  {
    // The inner block ends both holders, so the name can be taken again after it.
    SingleInstance first("vm-test-instance", dir);
    ASSERT_EQ(first.role(), InstanceRole::First);
    EXPECT_FALSE(first.poll_raise_request());

    SingleInstance second("vm-test-instance", dir);
    ASSERT_EQ(second.role(), InstanceRole::AlreadyRunning);
    // request_raise blocks until it is answered or gives up, so it runs on a second thread while
    // this one polls the first holder. Called directly here, it would wait for a poll that can't
    // happen.
    auto answered = std::async(std::launch::async, [&] { return second.request_raise(3000); });
    EXPECT_EQ(poll_until(first, answered), 1);
    EXPECT_TRUE(answered.get());
    EXPECT_FALSE(first.poll_raise_request());  // one request, one raise

    // Nobody polling: the second start gives up and says so.
    EXPECT_FALSE(second.request_raise(150));
  }
  // The lock goes with its holder.
  SingleInstance again("vm-test-instance", dir);
  EXPECT_EQ(again.role(), InstanceRole::First);
  fs::remove_all(dir);
}

TEST(SingleInstanceTest, OtherRequestsAreRefused) {
  fs::path dir = fresh_dir("refuse");
  SingleInstance first("vm-test-instance", dir);
  ASSERT_EQ(first.role(), InstanceRole::First);
  const std::string sock = (dir / "vm-test-instance.sock").string();
  // Near misses: another word, extra words after "raise", an extra letter, and a word cut short.
  for (std::string req : {"quit\n", "raise please\n", "raisex", "rai"}) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated. A longer
    // path would be cut, and the connect below would then miss the socket.
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
    // test program. The shutdown after it marks the end of the request, so "rai" is judged as a
    // finished message and not as one still on its way.
    ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
    ::shutdown(fd, SHUT_WR);
    bool raised = false;
    // Twenty polls over about 100 ms, since a request need not be dealt with in a single poll.
    for (int k = 0; k < 20; ++k) {
      raised |= first.poll_raise_request();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(raised) << req;
    char buf[8];
    // Zero means the other side closed and -1 means nothing arrived or the connection was reset; a
    // positive count would be an answer.
    EXPECT_LE(::recv(fd, buf, sizeof buf, MSG_DONTWAIT), 0) << req;  // no answer
    ::close(fd);
  }
  fs::remove_all(dir);
}

TEST(SingleInstanceTest, AnotherProcessSeesTheLock) {
  fs::path dir = fresh_dir("proc");
  SingleInstance first("vm-test-instance", dir);
  ASSERT_EQ(first.role(), InstanceRole::First);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SingleInstance second("vm-test-instance", dir);
    // The child reports through its exit code. _exit leaves without running the destructor of the
    // inherited copy of first and without the test framework's own shutdown, both of which belong
    // to the parent.
    bool answered = second.role() == InstanceRole::AlreadyRunning && second.request_raise(3000);
    ::_exit(answered ? 0 : 1);
  }
  bool raised = false;
  int status = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // waitpid returns 0 as long as the child runs. Polling has to go on during that time, because
  // the child is blocked in request_raise until the parent answers.
  while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) {
    raised |= first.poll_raise_request();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::remove_all(dir);
}

TEST(SingleInstanceTest, UnusableFolderRunsUnprotected) {
  // With no folder to lock in there is a third role besides First and AlreadyRunning, and polling
  // still works and reports nothing.
  SingleInstance s("vm-test-instance", "/nonexistent-folder-for-vm-tests");
  EXPECT_EQ(s.role(), InstanceRole::Unprotected);
  EXPECT_FALSE(s.poll_raise_request());
}

TEST(SingleInstanceTest, PrivateRuntimeFolderWithoutXdgRuntimeDir) {
  EnvGuard env;
  env.set("XDG_RUNTIME_DIR", nullptr);
  // The fallback folder is shared by all processes of this user, so the pid in the name avoids a
  // clash with another test run.
  const std::string name = "vm-test-instance-" + std::to_string(::getpid());
  {
    SingleInstance s(name);
    ASSERT_EQ(s.role(), InstanceRole::First);
    fs::path dir = fs::path("/tmp") / ("velmor-desktop-" + std::to_string(::geteuid()));
    struct stat st {};
    // lstat doesn't follow links, so a symbolic link at this path would fail the directory check
    // below instead of passing for its target.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    ASSERT_EQ(::lstat((dir / (name + ".sock")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Just this test's lock file is deleted; the folder itself may be in use by others.
    fs::remove(dir / (name + ".lock"));
  }
}

TEST(Fonts, FamiliesAreFoundOrEmpty) {
  EXPECT_FALSE(platform::find_font_family("No Such Family Velmor Test"));
  // Each lookup names a face of the family asked for.
  struct Case {
    std::optional<platform::FontFile> found;
    const char* family;
  };
  const Case cases[] = {{platform::find_sans_font(), "DejaVu Sans"},
                        {platform::find_mono_font(), "DejaVu Sans Mono"},
                        {platform::find_cjk_font(), "Noto Sans CJK SC"}};
  for (const auto& c : cases) {
    if (!c.found) continue;  // a missing font is allowed
    ASSERT_TRUE(fs::exists(c.found->path)) << c.family;
    int count = 0;
    // Reads the face straight from the file instead of trusting the lookup. The index matters for
    // collection files, where one path holds several faces of different families.
    FcPattern* face = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(c.found->path.c_str()), c.found->index,
                                      nullptr, &count);
    ASSERT_NE(face, nullptr) << c.family;
    bool named = false;
    FcChar8* fam = nullptr;
    // A face can carry several family names, for instance in different languages, so one match
    // among them is enough. The loop ends when there is no name at index k. The string belongs to
    // the pattern, so it is compared before the pattern is destroyed.
    for (int k = 0; FcPatternGetString(face, FC_FAMILY, k, &fam) == FcResultMatch; ++k)
      named |= std::string(reinterpret_cast<const char*>(fam)) == c.family;
    FcPatternDestroy(face);
    EXPECT_TRUE(named) << c.family << " at " << c.found->path << "#" << c.found->index;
  }
}

TEST(OpenUrl, OnlyWebAddressesReachTheOpener) {
  std::vector<std::string> opened;
  // The hook stands in for the real opener and keeps a reference to the local list, so it has to
  // be removed before the test returns.
  platform::set_open_url_hook([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://app.example/?desktop_login=00ff", true},
      {"http://127.0.0.1:9000/x", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://host/x", false},
      {"-http://x", false},
      {" https://x", false},
      {"https://x\n--help", false},
      {"https:/x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    opened.clear();
    EXPECT_EQ(platform::open_url(c.url), c.accepted) << c.url;
    // A refused address must not reach the hook at all, whatever open_url returns.
    EXPECT_EQ(opened.size(), c.accepted ? 1u : 0u) << c.url;
    if (c.accepted && !opened.empty()) {
      EXPECT_EQ(opened[0], c.url);
    }
  }
  platform::set_open_url_hook(nullptr);
}

TEST(OpenUrl, OpenerGetsTheAddressAsOneArgumentWithoutAShell) {
  fs::path dir = fresh_dir("opener");
  fs::path out = dir / "args.txt";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string() << ".tmp'\n/bin/mv '"
           << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  ::chmod((dir / "xdg-open").c_str(), 0700);
  EnvGuard env;
  env.set("PATH", dir.c_str());
  const std::string url = "https://x.example/a b;$(touch " + (dir / "pwned").string() + ")&c='d'";
  // Success means the opener was started, not that it has finished, hence the wait below.
  ASSERT_TRUE(platform::open_url(url));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(out) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, url + "\n");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // No opener on the search path: a quiet failure.
  env.set("PATH", "/nonexistent-folder-for-vm-tests");
  EXPECT_FALSE(platform::open_url("https://x.example"));
  fs::remove_all(dir);
}

TEST(Random, BytesComeFromTheSystem) {
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(platform::random_bytes(a));
  ASSERT_TRUE(platform::random_bytes(b));
  // Two equal draws of 32 random bytes are practically impossible, so equality would mean the
  // buffers were not filled. The empty span below must count as success too.
  EXPECT_NE(a, b);
  EXPECT_TRUE(platform::random_bytes(std::span<std::uint8_t>()));
}

TEST(Signals, TerminationIsSeenByTheFrameLoop) {
  ASSERT_TRUE(platform::install_termination_handler());
  // Installing a second time must also succeed.
  ASSERT_TRUE(platform::install_termination_handler());
  EXPECT_FALSE(platform::termination_requested());
  // raise returns after the handler has run in this thread, so no wait is needed. The flag is then
  // read twice to show that asking does not clear it.
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE(platform::termination_requested());
  EXPECT_TRUE(platform::termination_requested());
}
