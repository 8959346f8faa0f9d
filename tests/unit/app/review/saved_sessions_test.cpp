/*
 * Exercises saving, naming, listing and loading of session records against a real temporary
 * folder. Each fixture test gets its own folder, fills it with records and stray files, then opens
 * a fresh listing for each scan. Saved files go back through the loader, which shows that the
 * written form can be read and that unreadable entries are skipped. The last test ties naming to
 * ordering: sessions of the same second get numbered names whose sorted order is the order of
 * saving.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/review/saved_sessions.h"
#include "util/file.h"

namespace fs = std::filesystem;

namespace {

class RecordsDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp requires the six trailing X characters and overwrites them in place, so the path is
    // copied to dir_ only after the call.
    std::string tmpl = (fs::temp_directory_path() / "records-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The temporary stream closes at the end of the statement, so the content is on file before the
  // next scan or load. An existing file of that name is replaced.
  void touch(const std::string& name, const std::string& content = "") {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  // A directory iterator is single-pass and its copies share their position, so tests call this
  // again before each scan. If opening fails, the end iterator lets the scan run over nothing.
  fs::directory_iterator listing() {
    auto l = app::review::open_listing(dir_);
    EXPECT_TRUE(l.has_value());
    return l ? *l : fs::directory_iterator();
  }
  // Directory order is unspecified, hence the sort. It compares bytes: "Session-1.json" comes
  // before the lower-case names.
  static std::vector<std::string> names(std::vector<fs::path> paths) {
    std::vector<std::string> out;
    for (auto& p : paths) out.push_back(p.filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

// Derives the hand count from the time, so 1700000001 gives 1 hand and 1700000002 gives 2, and
// records can be told apart after loading.
game::SavedSession session(uint64_t at) {
  game::SavedSession s;
  s.saved_at = at;
  s.summary.hands = static_cast<uint32_t>(at % 100);
  return s;
}

}  // namespace

TEST(Records, SessionsDir) {
  EXPECT_EQ(app::review::sessions_dir_for("/home/u/.config/velmor-desktop/config.json"),
            fs::path("/home/u/.config/velmor-desktop/sessions"));
  EXPECT_EQ(app::review::sessions_dir_for("cfg/config.json"), fs::path("cfg/sessions"));
  // A bare file name has no parent folder to put the sessions beside.
  EXPECT_FALSE(app::review::sessions_dir_for("config.json").has_value());
}

TEST_F(RecordsDir, NameAndExtensionScans) {
  for (const char* n : {"session-1700000000.json", "Session-1.json", "session-2.JSON", "notes.json", ".json",
                        "session-3.json.tmp-abc123", "hand-1700000000-42.json", "hand-.jsonx"})
    touch(n);
  fs::create_directory(dir_ / "old.json");
  fs::create_directory(dir_ / "sub");
  touch("session-\xff.json");  // not valid UTF-8

  auto it = listing();
  // Prefix and extension are matched by case, and a name that is not valid UTF-8 is left out.
  EXPECT_EQ(app::review::list_session_file_names(it), (std::vector<std::string>{"session-1700000000.json"}));
  it = listing();
  EXPECT_EQ(app::review::list_hand_file_names(it), (std::vector<std::string>{"hand-1700000000-42.json"}));
  it = listing();
  // This scan looks at the extension alone, so hand files, notes and even the folder old.json are
  // returned. ".json" is missing because a leading dot starts a file name, not an extension.
  EXPECT_EQ(names(app::review::list_session_json_paths(it)),
            (std::vector<std::string>{"Session-1.json", "hand-1700000000-42.json", "notes.json", "old.json",
                                      "session-1700000000.json", "session-\xff.json"}));
  it = listing();
  // Which entry comes first is unspecified, so only its folder is checked.
  auto first = app::review::next_hand_json_path(it);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->parent_path(), dir_);
  EXPECT_FALSE(app::review::open_listing(dir_ / "missing").has_value());
}

TEST_F(RecordsDir, SaveAndLoad) {
  auto a = app::review::save_session_file(dir_, session(1700000001));
  // The nested folder does not exist yet; saving has to create it.
  auto b = app::review::save_session_file(dir_ / "nested", session(1700000002));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->filename(), "session-1700000001.json");
  auto bytes = util::read_file(*a);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->back(), '}');
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(bytes->rfind("{\"saved_at\":1700000001,", 0), 0u);

  touch("broken.json", "{not json");
  touch("newline.json", *bytes + "\n");
  touch("two-values.json", *bytes + "{}");
  fs::create_directory(dir_ / "old.json");
  // Malformed text, a folder, a missing file and a second JSON value after the record are skipped
  // without ending the load. A trailing newline is accepted. The three survivors keep the order of
  // the paths given.
  auto loaded = app::review::load_saved_sessions(
      {dir_ / "broken.json", *a, dir_ / "old.json", dir_ / "missing.json", dir_ / "newline.json",
       dir_ / "two-values.json", *b});
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0], session(1700000001));
  EXPECT_EQ(loaded[1], session(1700000001));
  EXPECT_EQ(loaded[2], session(1700000002));
  // Nothing but the record itself was left in the folder.
  auto it = listing();
  EXPECT_EQ(app::review::list_session_file_names(it), (std::vector<std::string>{"session-1700000001.json"}));
}

// Sessions saved in the same second each keep a file of their own, named so
// that the order by name (the prune's and the review centre's) is the order
// they were saved in, and every build lists them as saved sessions. A name
// the prune removed is not taken again.
TEST_F(RecordsDir, SessionsOfOneSecondEachKeepTheirFileInTheOrderSaved) {
  std::vector<std::string> taken;
  for (uint32_t i = 0; i < 3; ++i) {
    game::SavedSession s = session(1700000005);
    // The hand count records the order of saving, as the time is the same for all three.
    s.summary.hands = i + 1;
    auto path = app::review::save_session_file(dir_, s);
    ASSERT_TRUE(path);
    taken.push_back(path->filename().string());
  }
  // Sorting by name works because '.' sorts before '_', which puts the plain name first, and
  // because the zero-padded numbers sort as text in numeric order.
  EXPECT_EQ(taken, (std::vector<std::string>{"session-1700000005.json", "session-1700000005_000001.json",
                                             "session-1700000005_000002.json"}));
  ASSERT_TRUE(app::review::save_session_file(dir_, session(1700000006)));
  auto it = listing();
  std::vector<std::string> listed = app::review::list_session_file_names(it);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"session-1700000005.json", "session-1700000005_000001.json",
                                              "session-1700000005_000002.json", "session-1700000006.json"}));
  it = listing();
  std::vector<fs::path> paths = app::review::list_session_json_paths(it);
  std::sort(paths.begin(), paths.end());
  const std::vector<game::SavedSession> loaded = app::review::load_saved_sessions(paths);
  ASSERT_EQ(loaded.size(), 4u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(loaded[i].summary.hands, i + 1);

  // The prune took the oldest two: the next of that second goes after the rest.
  fs::remove(dir_ / "session-1700000005.json");
  fs::remove(dir_ / "session-1700000005_000001.json");
  // Only number 000002 is left of that second, so the next is 000003, one past the highest.
  // Reusing the freed plain name would sort the newest session first.
  auto next = app::review::save_session_file(dir_, session(1700000005));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->filename(), "session-1700000005_000003.json");
  // Names of other forms are no names of that second.
  touch("session-1700000005_notes.json", "{}");
  touch("session-1700000005_999999.txt", "{}");
  EXPECT_EQ(app::review::free_session_file_name(dir_, 1700000005), "session-1700000005_000004.json");
  // With the highest six-digit number taken there is no later name to give, so the result is empty
  // even though lower numbers are free.
  touch("session-1700000005_999999.json", "{}");
  EXPECT_EQ(app::review::free_session_file_name(dir_, 1700000005), std::nullopt);
}
