// The program's "--smoke" run in a real window under Xvfb against the
// training-service stand-in: each run gets its own settings and runtime
// folders, and its standard error, exit status and saved session are checked.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/review/saved_sessions.h"
#include "config/config.h"
#include "e2e/standin_process.h"
#include "util/file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The run's own limit is 180 s plus a 24 s page walk; leave room for start-up.
constexpr auto kRunLimit = std::chrono::seconds(300);

struct RunResult {
  bool exited = false;  // false: killed at the limit
  int status = -1;      // exit status when exited
  std::string err;      // standard error of the program
  std::vector<std::string> lines;
  fs::path sessions;    // the sessions folder of the run
};

size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) { return count_prefix(lines, line) > 0; }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A stand-in whose turn clock never runs out during a run.
e2e::StandinOptions match_standin() {
  e2e::StandinOptions o;
  o.extra_args = {"--action-timeout-ms", "600000"};
  return o;
}

class SmokeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("vm-smoke-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(base_ / "config");
    fs::create_directories(base_ / "runtime");
    fs::permissions(base_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(base_, ec);
  }

  // A guest login of the stand-in, stored like the program stores one.
  std::optional<config::TokenSave> guest_login(const e2e::StandinProcess& standin) {
    auto r = standin.request("POST", "/api/v1/auth/guest", "{}", {{"Content-Type", "application/json"}});
    if (r.status != 200) return std::nullopt;
    json body = json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body.contains("token")) return std::nullopt;
    config::TokenSave t;
    t.token = body["token"].get<std::string>();
    t.kind = body.value("kind", std::string("guest"));
    t.user_id = body.value("user_id", std::string());
    return t;
  }

  RunResult run(const e2e::StandinProcess& standin, std::optional<std::string> seats) {
    RunResult res;
    config::Config cfg;
    cfg.law_confirmed = true;
    cfg.server = "custom";
    cfg.custom_http = standin.base_url();
    cfg.token = guest_login(standin);
    EXPECT_TRUE(cfg.token) << "the stand-in gave no guest login";
    const fs::path config_dir = base_ / "config";
    EXPECT_TRUE(util::write_file_atomic(config_dir / "config.json", config::serialize_config(cfg)));
    res.sessions = config_dir / "sessions";

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string_view v(*e);
      if (v.rfind("VELMOR_", 0) == 0 || v.rfind("KELST_", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
          v.rfind("DISPLAY=", 0) == 0)
        continue;
      env_text.emplace_back(v);
    }
    env_text.push_back("VELMOR_CONFIG_DIR=" + config_dir.string());
    env_text.push_back("XDG_RUNTIME_DIR=" + (base_ / "runtime").string());
    if (seats) env_text.push_back("KELST_SMOKE_SEATS=" + *seats);

    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -noreset", VELMOR_DESKTOP_BIN, "--smoke"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path err_file = base_ / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "xvfb-run", &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      ADD_FAILURE() << "could not start xvfb-run: " << rc;
      return res;
    }

    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    int wstatus = 0;
    for (;;) {
      const pid_t w = ::waitpid(pid, &wstatus, WNOHANG);
      if (w == pid) {
        res.exited = WIFEXITED(wstatus);
        res.status = res.exited ? WEXITSTATUS(wstatus) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-pid, SIGKILL);  // the run's own process group
        ::waitpid(pid, &wstatus, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    res.err = util::read_file(err_file).value_or("");
    res.lines = split_lines(res.err);
    return res;
  }

  // Session files of a run, each parsed by the strict reader.
  static std::vector<fs::path> session_files(const fs::path& dir) {
    std::vector<fs::path> out;
    if (auto listing = app::review::open_listing(dir)) {
      for (const auto& name : app::review::list_session_file_names(*listing)) out.push_back(dir / name);
    }
    return out;
  }

  // Everything a finished 3-hand match must show.
  void expect_full_match(const e2e::StandinProcess& standin, const RunResult& r, int seats) {
    SCOPED_TRACE(r.err);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.lines, "[smoke] 自动开始 " + std::to_string(seats) + " 人桌对局"));
    EXPECT_TRUE(has_line(r.lines, "[smoke] 打满 3 手,生成小结"));
    EXPECT_TRUE(has_line(r.lines, "[smoke] DONE"));
    EXPECT_EQ(count_prefix(r.lines, "[联调]"), 0u);
    EXPECT_EQ(count_prefix(r.lines, "[smoke] TIMEOUT"), 0u);
    const size_t acts = match_actions_received(standin).count;
    EXPECT_GT(acts, 0u);
    EXPECT_EQ(count_prefix(r.lines, "[smoke] hero act"), acts);

    const auto files = session_files(r.sessions);
    ASSERT_EQ(files.size(), 1u);
    auto bytes = util::read_file(files[0]);
    ASSERT_TRUE(bytes);
    auto saved = app::review::parse_saved_session_file(std::move(*bytes));
    ASSERT_TRUE(saved) << "the strict reader refused " << files[0];
    EXPECT_EQ(saved->hand_log.size(), 3u);
  }

  // How many "your_turn" messages of a match the program answered: the
  // "action" frames the stand-in received on the connections that started or
  // resumed a match. With the stand-in's turn clock out of reach, a turn left
  // unanswered stalls the match, so this is also the number of turns sent.
  struct ActionsReceived {
    size_t count = 0;
    // Numbers below the highest received that never arrived: actions the
    // program numbered and wrote, or failed to write, that the service never read.
    size_t missing = 0;
  };
  static ActionsReceived match_actions_received(const e2e::StandinProcess& standin) {
    const json log = standin.log();
    if (!log.is_object() || !log.contains("entries")) return {};
    std::set<int64_t> match_conns;
    for (const auto& e : log["entries"]) {
      if (e.value("kind", "") != "ws_frame") continue;
      const std::string type = e.value("type", "");
      bool match = type == "start_match";
      if (type == "resume") {
        // The stand-in names matches "m-…" and drills "d-…".
        const json frame = json::parse(e.value("text", ""), nullptr, false);
        match = frame.is_object() && frame.value("match_id", json()).is_string() &&
                frame["match_id"].get<std::string>().rfind("m-", 0) == 0;
      }
      if (match) match_conns.insert(e.value("conn", -1));
    }
    ActionsReceived got;
    std::set<uint64_t> seqs;
    for (const auto& e : log["entries"]) {
      if (e.value("kind", "") != "ws_frame" || e.value("type", "") != "action" || !match_conns.count(e.value("conn", -1)))
        continue;
      ++got.count;
      const json frame = json::parse(e.value("text", ""), nullptr, false);
      if (frame.is_object() && frame.value("seq", json()).is_number_unsigned()) seqs.insert(frame["seq"].get<uint64_t>());
    }
    if (!seqs.empty()) got.missing = *seqs.rbegin() - seqs.size();
    return got;
  }

  fs::path base_;
};

TEST_F(SmokeRun, SixSeatsByDefault) {
  e2e::StandinProcess standin(match_standin());
  ASSERT_TRUE(standin.ok()) << standin.error();
  const RunResult r = run(standin, std::nullopt);
  expect_full_match(standin, r, 6);
}

TEST_F(SmokeRun, TwoSeats) {
  e2e::StandinProcess standin(match_standin());
  ASSERT_TRUE(standin.ok()) << standin.error();
  const RunResult r = run(standin, "2");
  expect_full_match(standin, r, 2);
}

TEST_F(SmokeRun, NineSeats) {
  e2e::StandinProcess standin(match_standin());
  ASSERT_TRUE(standin.ok()) << standin.error();
  const RunResult r = run(standin, "9");
  expect_full_match(standin, r, 9);
}

// The run with the connection dropped and stalled again and again while the
// match is played (over a minute each).
class SmokeRunWithFaults : public SmokeRun {
 protected:
  void run_with_faults(int seats) {
    e2e::StandinProcess standin(match_standin());
    ASSERT_TRUE(standin.ok()) << standin.error();
    std::atomic<bool> stop{false};
    size_t drops = 0, stalls = 0;
    std::thread injector([&] {
      auto nap = [&](std::chrono::milliseconds d) {
        const auto until = std::chrono::steady_clock::now() + d;
        while (!stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      };
      // Only once the match runs: a drop before the service names the match ends the session.
      while (!stop && match_actions_received(standin).count == 0) nap(100ms);
      std::mt19937 rng(static_cast<unsigned>(seats));
      const auto until = std::chrono::steady_clock::now() + 45s;
      while (!stop && std::chrono::steady_clock::now() < until) {
        nap(std::chrono::milliseconds(600 + rng() % 1400));
        if (stop) break;
        if (rng() % 3 == 0) {
          standin.control("faults", {{"frame_delay_ms", 250}});
          nap(1500ms);
          standin.control("faults", {{"frame_delay_ms", 0}});
          ++stalls;
        } else if (standin.control("ws/drop").value("dropped", 0) > 0) {
          ++drops;
        }
      }
    });
    const auto t0 = std::chrono::steady_clock::now();
    const RunResult r = run(standin, std::to_string(seats));
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0);
    stop = true;
    injector.join();
    SCOPED_TRACE(r.err);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.lines, "[smoke] 打满 3 手,生成小结"));
    EXPECT_TRUE(has_line(r.lines, "[smoke] DONE"));
    EXPECT_EQ(count_prefix(r.lines, "[smoke] TIMEOUT"), 0u);
    EXPECT_EQ(count_prefix(r.lines, "[联调]"), 0u);
    const auto files = session_files(r.sessions);
    ASSERT_EQ(files.size(), 1u);
    auto saved = app::review::parse_saved_session_file(util::read_file(files[0]).value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->hand_log.size(), 3u);

    // The dealer's record against what was sent: every action frame of the
    // match was taken (none refused as not the player's turn, none twice).
    const ActionsReceived received = match_actions_received(standin);
    const size_t sent = received.count;
    size_t taken = 0;
    const json state = json::parse(standin.request("GET", "/__test/state").body, nullptr, false);
    if (state.is_object())
      for (const auto& u : state["users"]) taken += u.value("match_decisions", size_t{0});
    EXPECT_EQ(sent, taken);
    // Every turn the run answered went out, unless chosen while the
    // connection was down, or written as the stand-in cut the connection:
    // then the service offered it again. An action lost on the wire leaves
    // its number missing among those received (so does a failed write,
    // which is voided), and nothing else may go missing.
    size_t voided = 0;
    const std::string voided_prefix = "[ws] 断线期间的动作已作废:";
    for (const auto& l : r.lines)
      if (l.rfind(voided_prefix, 0) == 0) voided += std::stoul(l.substr(voided_prefix.size()));
    const size_t answered = count_prefix(r.lines, "[smoke] hero act");
    EXPECT_GE(answered, sent + voided);
    EXPECT_LE(answered, sent + voided + received.missing) << received.missing << " numbers missing";
    size_t resumes = 0;
    const json log = standin.log();
    for (const auto& e : log["entries"]) resumes += e.value("type", "") == "resume";
    EXPECT_GT(drops, 0u);
    EXPECT_GT(resumes, 0u);
    std::cout << "[faults] seats=" << seats << " drops=" << drops << " stalls=" << stalls << " resumes=" << resumes
              << " turns_answered=" << answered << " actions_sent=" << sent << " actions_taken=" << taken
              << " voided=" << voided << " missing=" << received.missing << " run_s=" << took.count() << "\n";
  }
};

TEST_F(SmokeRunWithFaults, SixSeats) { run_with_faults(6); }

TEST_F(SmokeRunWithFaults, NineSeats) { run_with_faults(9); }

TEST_F(SmokeRun, MaintenanceBeforeTheFirstHandStillWalksToTheEnd) {
  e2e::StandinOptions o;
  o.extra_args = {"--faults", R"({"start_error":{"code":"maintenance","detail":"维护至 22:00"}})"};
  e2e::StandinProcess standin(o);
  ASSERT_TRUE(standin.ok()) << standin.error();
  const RunResult r = run(standin, std::nullopt);
  SCOPED_TRACE(r.err);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(has_line(r.lines, "[smoke] ERROR:maintenance"));
  ASSERT_TRUE(has_line(r.lines, "[smoke] DONE"));
  size_t error_at = 0, done_at = 0;
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (r.lines[i] == "[smoke] ERROR:maintenance" && error_at == 0) error_at = i + 1;
    if (r.lines[i] == "[smoke] DONE" && done_at == 0) done_at = i + 1;
  }
  EXPECT_LT(error_at, done_at);
  EXPECT_EQ(count_prefix(r.lines, "[smoke] 打满"), 0u);
  EXPECT_EQ(count_prefix(r.lines, "[smoke] hero act"), 0u);
  EXPECT_TRUE(session_files(r.sessions).empty());
}

}  // namespace
