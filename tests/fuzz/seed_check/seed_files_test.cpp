// The fuzz targets' seed files (tests/fuzz/seeds) are whole valid files of
// their formats, so that the fuzzers start past the readers' first checks:
// each is read here as its reader reads it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "api/api_op.h"
#include "api/reply_records.h"
#include "app/charts/matrix.h"
#include "app/practice/drill_state.h"
#include "app/review/saved_sessions.h"
#include "app/solver/scenario_files.h"
#include "config/config.h"
#include "fuzz/replay.h"
#include "game/saved_session.h"
#include "handhistory/imported_hand.h"
#include "handhistory/parser.h"
#include "proto/envelope.h"
#include "util/file.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;

// Rooted at the source directory given by the build, so the seeds are found whatever the working
// directory is.
const fs::path kSeeds = fs::path(VELMOR_SOURCE_DIR) / "tests/fuzz/seeds";

struct Seed {
  fs::path path;
  std::string text;
};

// Takes the regular files directly in the target's folder, not those in subfolders. The set sorts
// the paths, because directory iteration has no fixed order. An unreadable file comes through as
// empty text for the caller's checks to judge. An empty folder fails here, since a caller's loop
// over no seeds would pass without checking anything.
std::vector<Seed> seeds_of(const std::string& target) {
  std::vector<Seed> out;
  std::set<fs::path> paths;
  for (const auto& e : fs::directory_iterator(kSeeds / target))
    if (e.is_regular_file()) paths.insert(e.path());
  for (const fs::path& p : paths) out.push_back({p, util::read_file(p).value_or("")});
  EXPECT_FALSE(out.empty()) << target;
  return out;
}

std::string name_of(const Seed& s) { return s.path.filename().string(); }

// The part of a file name before its first "." or "-".
std::string lead_of(const Seed& s) {
  // "Courses-empty.json" would give "Courses". A name with neither mark is returned whole, as
  // find_first_of then gives npos.
  const std::string name = name_of(s);
  return name.substr(0, name.find_first_of(".-"));
}

TEST(FuzzSeeds, SettingsFilesRead) {
  for (const Seed& s : seeds_of("settings")) {
    const config::ConfigParse parsed = config::parse_config(s.text);
    EXPECT_FALSE(parsed.error) << name_of(s) << ": " << parsed.error.value_or("");
  }
}

TEST(FuzzSeeds, HandHistoriesGiveHandsWhoseFilesReadBack) {
  for (const Seed& s : seeds_of("hand_history")) {
    auto parsed = handhistory::parse_hand_history(s.text);
    // Null when the parser returned its error text instead. The message below may call std::get
    // for that text because gtest evaluates it only on failure.
    const auto* read = std::get_if<handhistory::ReadHistory>(&parsed);
    ASSERT_TRUE(read) << name_of(s) << ": " << std::get<std::string>(parsed);
    for (const handhistory::ImportedHand& hand : read->hands) {
      EXPECT_FALSE(hand.streets.empty()) << name_of(s) << " " << hand.hand_id;
      // Compares an optional with a hand, so a file that does not parse fails here just as a
      // differing one does.
      EXPECT_EQ(handhistory::parse_imported_hand_file(handhistory::imported_hand_json(hand)), hand)
          << name_of(s) << " " << hand.hand_id;
    }
  }
}

TEST(FuzzSeeds, ChartConfigurationsRead) {
  for (const Seed& s : seeds_of("chart_config")) {
    // The index has a format of its own; the other files of the folder are configurations.
    if (name_of(s) == "index.json") {
      const auto index = app::charts::parse_matrix_index(s.text);
      ASSERT_TRUE(index);
      EXPECT_FALSE(index->configs.empty());
    } else {
      const auto config = app::charts::parse_matrix_config(s.text);
      ASSERT_TRUE(config) << name_of(s);
      EXPECT_FALSE(config->spots.empty()) << name_of(s);
    }
  }
}

TEST(FuzzSeeds, ScenariosRead) {
  for (const Seed& s : seeds_of("scenario")) {
    const app::solver::ScenarioParse parsed = app::solver::parse_scenario(s.text);
    EXPECT_TRUE(parsed.scenario) << name_of(s) << ": " << parsed.error;
  }
}

// Recordings of the service's frames: every frame is an envelope; a match
// deals hands and saves a session that reads back; a drill asks its question.
class FrameRecordings : public ::testing::Test {
 protected:
  // The process id in the folder name keeps parallel runs apart. The old variable is copied into a
  // string before it is replaced, because the pointer from getenv may not survive setenv.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vm-seed-check-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    if (const char* old = std::getenv("VELMOR_CONFIG_DIR")) old_ = old;
    ::setenv("VELMOR_CONFIG_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    // An unset variable is removed again rather than left empty, so later tests find the
    // environment as it was.
    if (old_)
      ::setenv("VELMOR_CONFIG_DIR", old_->c_str(), 1);
    else
      ::unsetenv("VELMOR_CONFIG_DIR");
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

 private:
  fs::path folder_;
  std::optional<std::string> old_;
};

TEST_F(FrameRecordings, MatchesAndDrillsPlay) {
  for (const Seed& s : seeds_of("session_frames")) {
    SCOPED_TRACE(name_of(s));
    // The frames are views into s.text, so the seed must outlive the recording.
    const fuzz::Recording rec = fuzz::split_recording(s.text);
    for (std::string_view frame : rec.frames) {
      // A recording ending in a line break splits into one more, empty frame: "a\nb\n" gives "a",
      // "b" and "".
      if (!frame.empty()) {
        EXPECT_TRUE(proto::read_envelope(frame)) << frame;
      }
    }
    // Gathered over all frames, because the replay returns only the saved session and the drill's
    // state is seen just in the callback.
    bool graded = false;
    const game::SavedSession saved = fuzz::replay_recording(
        rec, [&](std::string_view, const app::AppState& app) { graded = graded || (app.drill && app.drill->graded); });
    const std::string written = game::write_saved_session(saved);
    EXPECT_EQ(app::review::parse_saved_session_file(written), saved);
    if (name_of(s).starts_with("drill_")) {
      EXPECT_TRUE(rec.drill_street);
      // The variant without a question asks nothing.
      EXPECT_EQ(graded, name_of(s).find("no_scene") == std::string::npos);
    } else {
      ASSERT_TRUE(name_of(s).starts_with("match_"));
      EXPECT_FALSE(rec.drill_street);
      // A refused match, or one graded by the clock before any hand was shown.
      const bool no_hand = name_of(s).find("refused") != std::string::npos || name_of(s).find("no_hand") != std::string::npos;
      // Checked in both directions: a match named as having no hand must log none, and any other
      // must log at least one.
      EXPECT_EQ(saved.hand_log.empty(), no_hand);
    }
  }
}

TEST(FuzzSeeds, RestRepliesNameTheirOperationAndRead) {
  std::set<std::string> ops;
  // Built from the same names and order that --api-ops uses for its choice bytes, so a seed with
  // an unknown lead would get no byte of its own.
  for (int op = 0; op < api::kApiOpCount; ++op) ops.insert(std::string(api::api_op_name(static_cast<api::ApiOp>(op))));
  for (const Seed& s : seeds_of("rest_reply")) {
    SCOPED_TRACE(name_of(s));
    EXPECT_TRUE(ops.contains(lead_of(s)));
    const util::JsonParsed parsed = util::parse_json(s.text);
    ASSERT_TRUE(parsed.ok());
    const util::Json& body = parsed.value;
    const std::string op = lead_of(s);
    // The operations with a decoder of their own.
    bool decoded = true;
    // At most one of these comparisons matches. An operation without a decoder here keeps decoded
    // true and needs only to be valid JSON.
    if (op == "Courses") decoded = api::parse_course_list(body).ok();
    if (op == "Today") decoded = api::parse_today_reply(body).ok();
    if (op == "RatingHistory") decoded = api::parse_rating_history(body).ok();
    if (op == "RatingBenchmark") decoded = api::parse_benchmark_rows(body).ok();
    if (op == "ProgressWeekly") decoded = api::parse_weekly_report(body).ok();
    if (op == "LeakMap") decoded = api::parse_leak_map(body).ok();
    EXPECT_TRUE(decoded);
  }
}

TEST(FuzzSeeds, HttpRepliesNameTheirReader) {
  const std::set<std::string> readers = {"error_body", "service_text", "refresh_grant", "declared_size"};
  for (const Seed& s : seeds_of("http_replies")) {
    SCOPED_TRACE(name_of(s));
    // Cuts at the first "-" only, so a name without one is compared whole, extension included.
    EXPECT_TRUE(readers.contains(name_of(s).substr(0, name_of(s).find('-'))));
    if (name_of(s).starts_with("refresh_grant-")) {
      const util::JsonParsed parsed = util::parse_json(s.text);
      ASSERT_TRUE(parsed.ok());
      EXPECT_TRUE(parsed.value.is_object());
    }
  }
}

}  // namespace
