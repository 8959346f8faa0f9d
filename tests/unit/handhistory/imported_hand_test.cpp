/*
 * Checks how one imported hand becomes a JSON file and how a folder of such files is kept in
 * bounds. A hand goes out through imported_hand_json and comes back through
 * parse_imported_hand_file; its file name is built from the import time, its place in the import
 * and its id. save_imported_hands_in ties these together, and also clears temporary files and
 * prunes the folder. Pruning takes the smallest names first, so the tests of number widths and of
 * next_import_time guard the order that the save and tidy tests rely on. Hands start from
 * sample(), and tests that touch the disk work in a TempDir of their own.
 */
#include "handhistory/imported_hand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <fstream>
#include <limits>

#include "util/file.h"
#include "util/unicode.h"

namespace {

using namespace handhistory;
namespace fs = std::filesystem;

// The values are picked to exercise the format: a slash in the id (dropped from file names, kept
// in the JSON), quotes in the table name, doubles that are whole numbers, empty lists and
// non-ASCII text. sb stays unset. Other tests spell out the resulting JSON and names such as
// "hand-100-000000-1234.json", so a change here has to be carried into them.
ImportedHand sample() {
  ImportedHand h;
  h.hand_id = "12/34";
  h.bb = 20;
  h.table = "T \"1\"";
  h.seats = {{1, "Hero", 2.04}, {3, "Villain", 0}};
  h.hero = "Hero";
  h.hole = {49, 46};
  h.board = {3, 18, 31};
  h.streets = {{"翻前", {}, {{"Hero", "跟注 0.1"}}}, {"翻牌", {3, 18, 31}, {}}};
  h.showdown = {{"Villain", {31, 30}, "a pair"}};
  h.collected = {{"Hero", 1.5}};
  h.hero_net = 0.1;
  h.saved_at = 100;
  return h;
}

// Owns a folder for one test and deletes it with everything in it at the end of the scope. The
// process id keeps parallel runs apart and the test's name keeps tests apart. It can be built just
// inside a running test, since current_test_info() is null otherwise.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("hh-test-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left after a crash; a path that
    // does not exist is no error here.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(ImportedHandFile, SmallBlindIsWrittenWhenKnownAndOptionalToRead) {
  ImportedHand h = sample();
  h.bb = 0.05;
  h.sb = 0.02;
  const std::string json = imported_hand_json(h);
  // The match spans the neighbouring keys, so it fixes the place of "sb" between "bb" and "table"
  // as well as its value.
  EXPECT_NE(json.find("\"bb\":0.05,\"sb\":0.02,\"table\""), std::string::npos) << json;
  auto back = parse_imported_hand_file(json);
  ASSERT_TRUE(back.has_value());
  // Compares doubles exactly, so 0.05 and 0.02 must be written with enough digits to read back as
  // the same values.
  EXPECT_EQ(*back, h);
  // Files written before it was kept have none.
  h.sb.reset();
  const std::string old = imported_hand_json(h);
  // An unset small blind leaves the key out altogether; it is not written as null.
  EXPECT_EQ(old.find("\"sb\""), std::string::npos);
  back = parse_imported_hand_file(old);
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->sb.has_value());
  std::string bad = json;
  bad.replace(bad.find("\"sb\":0.02"), 10, "\"sb\":\"0.02\"");
  EXPECT_FALSE(parse_imported_hand_file(bad).has_value());
}

TEST(ImportedHandFile, CompactJsonInFieldOrderAndRoundTrip) {
  const ImportedHand h = sample();
  const std::string json = imported_hand_json(h);
  // The whole text is compared, so key order and number form both count: doubles keep a fraction
  // even when whole (20.0, 0.0) while seat numbers, cards and saved_at are bare integers. Quotes
  // are escaped, and Chinese text stays as plain UTF-8.
  EXPECT_EQ(json,
            "{\"hand_id\":\"12/34\",\"bb\":20.0,\"table\":\"T \\\"1\\\"\",\"seats\":[{\"no\":1,\"name\":\"Hero\","
            "\"chips\":2.04},{\"no\":3,\"name\":\"Villain\",\"chips\":0.0}],\"hero\":\"Hero\",\"hole\":[49,46],"
            "\"board\":[3,18,31],\"streets\":[{\"name\":\"翻前\",\"cards\":[],\"acts\":[[\"Hero\",\"跟注 0.1\"]]},"
            "{\"name\":\"翻牌\",\"cards\":[3,18,31],\"acts\":[]}],\"showdown\":[[\"Villain\",[31,30],\"a pair\"]],"
            "\"collected\":[[\"Hero\",1.5]],\"hero_net\":0.1,\"saved_at\":100}");
  auto back = parse_imported_hand_file(json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, h);
}

TEST(ImportedHandFile, StrictReading) {
  const std::string json = imported_hand_json(sample());
  // Each call starts from the untouched JSON and changes the first match only, so every bad text
  // built with it differs from a readable one in a single place. The check on the match matters:
  // without it, a change to sample() could leave the text unedited and the case would test
  // nothing.
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string s = json;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  // Readable variants.
  auto no_saved = parse_imported_hand_file(edit(",\"saved_at\":100", ""));
  ASSERT_TRUE(no_saved.has_value());
  // A missing saved_at is the one absence tried here that is forgiven, and it reads as 0; a
  // missing "bb", "chips" or "acts" fails the file.
  EXPECT_EQ(no_saved->saved_at, 0u);
  // Keys the reader does not know are skipped, whatever their value, here a list.
  EXPECT_TRUE(parse_imported_hand_file(edit("{\"hand_id\"", "{\"note\":[1],\"hand_id\"")).has_value());
  EXPECT_TRUE(parse_imported_hand_file("  " + json + "\n").has_value());
  // 255 is accepted and 256, below, is not: a card has to fit in one byte, and reading does not
  // ask whether the byte names a real card or whether the board has a usual length.
  EXPECT_TRUE(parse_imported_hand_file(edit("\"board\":[3,18,31]", "\"board\":[255]")).has_value());

  // Covers missing keys, wrong types, wrong list lengths, a repeated key, text after the object
  // and a top level that is no object. The numbers sit on range edges: 4294967296 is 2^32, one
  // more than a 32-bit unsigned seat number can hold, and 4.0 is refused where an integer is due
  // even though its value is whole.
  const std::string bad[] = {
      edit("\"bb\":20.0,", ""),
      edit("\"hero_net\":0.1", "\"hero_net\":null"),
      edit("\"hole\":[49,46]", "\"hole\":[49]"),
      edit("\"hole\":[49,46]", "\"hole\":[49,256]"),
      edit("\"hole\":[49,46]", "\"hole\":[49,-1]"),
      edit("\"hole\":[49,46]", "\"hole\":[49,4.0]"),
      edit("\"no\":1", "\"no\":4294967296"),
      edit("\"saved_at\":100", "\"saved_at\":-1"),
      edit("\"hand_id\":\"12/34\"", "\"hand_id\":1234"),
      edit("{\"hand_id\"", "{\"bb\":1,\"hand_id\""),
      edit("[\"Hero\",1.5]", "[\"Hero\",1.5,1]"),
      edit("\"a pair\"]", "\"a pair\",1]"),
      edit(",\"chips\":2.04", ""),
      edit(",\"acts\":[]", ""),
      json + "x",
      "[]",
      "",
  };
  for (const std::string& b : bad) EXPECT_FALSE(parse_imported_hand_file(b).has_value()) << b;
}

TEST(ImportedHandFile, NonFiniteFloatDoesNotReadBack) {
  ImportedHand h = sample();
  h.hero_net = std::numeric_limits<double>::infinity();
  const std::string json = imported_hand_json(h);
  // JSON has no infinity, so the writer puts null, and the reader takes no null for hero_net. Such
  // a hand is therefore lost on reading instead of coming back with a made-up result.
  EXPECT_NE(json.find("\"hero_net\":null"), std::string::npos);
  EXPECT_FALSE(parse_imported_hand_file(json).has_value());
}

TEST(ImportedHandFile, FileNames) {
  EXPECT_EQ(hand_file_name(sample(), 0, 1), "hand-100-000000-1234.json");
  // The arguments after the hand are its zero-based place and the size of the import: place 41 of
  // 90 gives 000041.
  EXPECT_EQ(hand_file_name(sample(), 41, 90), "hand-100-000041-1234.json");
  // One width for a whole import: byte order stays the hands' order.
  EXPECT_EQ(hand_order_text(999999, 1000000), "999999");
  // The width is that of the largest place, count - 1, but at least six digits. With 1000000 hands
  // the last place is 999999, so six are enough; with 1000001 it is 1000000, so 7 is padded to
  // seven digits. Unequal widths would sort "1000000" before "999999".
  EXPECT_EQ(hand_order_text(7, 1000001), "0000007");
  EXPECT_EQ(hand_order_text(1000000, 1000001), "1000000");
  // An import of no hands still gets the minimum width; count - 1 must not wrap round to a huge
  // number.
  EXPECT_EQ(hand_order_text(0, 0), "000000");
  // Separators, wildcards, quotes, brackets, the bar and control characters are dropped, not
  // replaced, so different ids can end up with the same text.
  EXPECT_EQ(file_safe_hand_id("a\\b/c:d*e?f\"g<h>i|j\x01k\tl"), "abcdefghijkl");
}

TEST(ImportedHandFile, LongIdsGetShortDistinctNames) {
  ImportedHand a = sample();
  a.hand_id = std::string(300, '7');
  ImportedHand b = a;
  b.hand_id.back() = '8';
  // A multi-byte character across the cut must not be split.
  ImportedHand c = a;
  c.hand_id = std::string(70, '1');
  for (int i = 0; i < 40; ++i) c.hand_id += "手";
  for (const ImportedHand* h : {&a, &b, &c}) {
    const std::string name = hand_file_digest_name(*h, 3, 4);
    EXPECT_LE(name.size(), kMaxHandFileNameBytes) << name;
    EXPECT_TRUE(name.starts_with("hand-100-")) << name;
    EXPECT_TRUE(name.ends_with(".json")) << name;
    EXPECT_TRUE(util::is_valid_utf8(name)) << name;
  }
  // The two ids agree in their first 299 characters, so the kept start of the id cannot tell them
  // apart; the rest of the name has to depend on the whole id.
  EXPECT_NE(hand_file_digest_name(a, 0, 1), hand_file_digest_name(b, 0, 1));
  // The name still opens with the import time, the padded place and the start of the id, so it
  // sorts among plain names.
  EXPECT_TRUE(hand_file_digest_name(a, 0, 1).starts_with("hand-100-000000-777"));
}

TEST(ImportedHandFile, SaveKeepsEveryHandUnderItsOwnName) {
  TempDir dir;
  // Ids that differ only in dropped characters, one too long for a plain
  // name, and one whose plain name a file of another hand holds (an import
  // in the same second).
  std::vector<ImportedHand> hands(4, sample());
  // The first two ids both shrink to "1234" in a file name, and only their places, 000000 and
  // 000001, keep the files apart.
  hands[0].hand_id = "1234";
  hands[1].hand_id = "12/34";
  hands[2].hand_id = std::string(300, '9');
  hands[3].hand_id = "77";
  ImportedHand other = sample();
  other.hand_id = "1";
  fs::create_directories(dir.path);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the save looks at it.
  std::ofstream(dir.path / "hand-100-000003-77.json") << imported_hand_json(other);
  EXPECT_EQ(save_imported_hands_in(dir.path, hands).written, (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(fs::exists(dir.path / "hand-100-000000-1234.json"));
  EXPECT_TRUE(fs::exists(dir.path / "hand-100-000001-1234.json"));
  EXPECT_TRUE(fs::exists(dir.path / hand_file_digest_name(hands[2], 2, 4)));
  // The plain name was taken by a hand with another id, so this one falls back to its digest name
  // instead of overwriting that file.
  EXPECT_TRUE(fs::exists(dir.path / hand_file_digest_name(hands[3], 3, 4)));

  std::vector<std::string> ids;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    EXPECT_LE(e.path().filename().string().size(), kMaxHandFileNameBytes);
    auto bytes = util::read_file(e.path());
    ASSERT_TRUE(bytes.has_value());
    auto h = parse_imported_hand_file(*bytes);
    ASSERT_TRUE(h.has_value()) << e.path();
    ids.push_back(h->hand_id);
  }
  std::sort(ids.begin(), ids.end());
  // The ids are read from the contents, so the slash is still there. Five files are expected: the
  // four saved and the one that was there before. "12/34" sorts ahead of "1234" because '/' comes
  // before '3'.
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "12/34", "1234", "77", std::string(300, '9')}));

  // The same id again at the same place replaces its own file, under the same name.
  hands[3].hero = "again";
  EXPECT_EQ(save_imported_hands_in(dir.path, hands).written, (std::vector<bool>{true, true, true, true}));
  auto again = parse_imported_hand_file(*util::read_file(dir.path / hand_file_digest_name(hands[3], 3, 4)));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->hero, "again");
}

TEST(ImportedHandFile, SaveReportsWritesThatFail) {
  TempDir dir;
  // A file where the folder should be: nothing can be written.
  const fs::path blocked = dir.path / "hands";
  std::ofstream(blocked) << "x";
  // A failed write shows up as false for its hand, one entry per hand given, and no exception
  // reaches the caller.
  EXPECT_EQ(save_imported_hands_in(blocked, {sample(), sample()}).written, (std::vector<bool>{false, false}));
  EXPECT_EQ(save_imported_hands_in(dir.path, {}).written, (std::vector<bool>{}));
}

TEST(ImportedHandFile, SaveWritesAndPrunesToFifty) {
  TempDir dir;
  for (int i = 0; i < 49; ++i) {
    char name[32];
    // Three digits with leading zeros make byte order equal to number order, so hand-000-x.json is
    // the smallest name.
    std::snprintf(name, sizeof name, "hand-%03d-x.json", i);
    std::ofstream(dir.path / name) << "{}";
  }
  std::ofstream(dir.path / "notes.json") << "{}";
  std::ofstream(dir.path / "hand-1.txt") << "x";
  fs::create_directory(dir.path / "old");

  std::vector<ImportedHand> hands(2, sample());
  hands[0].hand_id = "a";
  hands[1].hand_id = "b";
  // hand-900 sorts after hand-000 to hand-048, so the new files are not the ones pruned.
  for (auto& h : hands) h.saved_at = 900;
  save_imported_hands_in(dir.path, hands);

  size_t hand_files = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with("hand-") && n.ends_with(".json")) ++hand_files;
  }
  // 49 + 2 new names = 51: the smallest name goes.
  EXPECT_EQ(hand_files, kMaxHandFiles);
  EXPECT_FALSE(fs::exists(dir.path / "hand-000-x.json"));
  EXPECT_TRUE(fs::exists(dir.path / "hand-001-x.json"));
  // Only names of the form hand-*.json count towards the limit or may be pruned; other files and
  // folders stay.
  EXPECT_TRUE(fs::exists(dir.path / "notes.json"));
  EXPECT_TRUE(fs::exists(dir.path / "hand-1.txt"));
  EXPECT_TRUE(fs::exists(dir.path / "old"));
  auto a = util::read_file(dir.path / "hand-900-000000-a.json");
  ASSERT_TRUE(a.has_value());
  auto parsed = parse_imported_hand_file(*a);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->hand_id, "a");
  EXPECT_TRUE(fs::exists(dir.path / "hand-900-000001-b.json"));
}

// The folder's file names and contents.
std::map<std::string, std::string> folder_files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // The directory is walked in no fixed order; the map sorts by name, so two snapshots can be
  // compared with ==.
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = *util::read_file(e.path());
  return files;
}

// Only the import's own hands, its newest 50, are written, and they stay
// before every file of an earlier import, whatever its name.
TEST(ImportedHandFile, SaveWritesOnlyWhatThePruneKeeps) {
  TempDir dir;
  fs::create_directories(dir.path);
  // Ten older files, and one named later than the import (a clock set back).
  for (int i = 0; i < 10; ++i) std::ofstream(dir.path / ("hand-5" + std::to_string(i) + "-old.json")) << "{}";
  // By name this file sorts after hand-800-..., so pruning by name alone would keep it and drop a
  // new hand instead.
  std::ofstream(dir.path / "hand-9000-late.json") << "{}";
  // Sixty hands are ten over the limit of 50. The places are in order of age, so 0 to 9 are the
  // ones not kept.
  std::vector<ImportedHand> hands(60, sample());
  for (size_t i = 0; i < hands.size(); ++i) {
    hands[i].hand_id = std::to_string(100 + i);
    hands[i].saved_at = 800;
  }
  const SavedHands saved = save_imported_hands_in(dir.path, hands);
  for (size_t i = 0; i < hands.size(); ++i) {
    const bool keep = i >= 10;
    EXPECT_EQ(saved.kept[i], keep) << i;
    EXPECT_EQ(saved.written[i], keep) << i;
    EXPECT_EQ(fs::exists(dir.path / hand_file_name(hands[i], i, hands.size())), keep) << i;
  }
  // Only the earlier files were deleted: no new file was written to go again.
  std::vector<std::string> deleted = saved.deleted;
  // The order of the deleted list is not part of what is tested, so it is sorted before the
  // comparison.
  std::sort(deleted.begin(), deleted.end());
  std::vector<std::string> old;
  for (int i = 0; i < 10; ++i) old.push_back("hand-5" + std::to_string(i) + "-old.json");
  old.push_back("hand-9000-late.json");
  EXPECT_EQ(deleted, old);
  EXPECT_EQ(folder_files(dir.path).size(), kMaxHandFiles);

  // Hands a file holds already stay in those files, under their names, and
  // are not written again; the others of the import are written anew.
  const std::vector<ImportedHand> first = hands;
  // The import time is part of the name, so from here on hand_file_name gives other names for
  // `hands` than for the copy in `first`, which still leads to the files on disk.
  for (auto& h : hands) h.saved_at = 900;
  std::vector<std::optional<std::string>> stored(hands.size());
  for (size_t i = 50; i < hands.size(); ++i) stored[i] = hand_file_name(first[i], i, hands.size());
  // Places 50 to 59 are passed with the name of the file that holds them. They still count as
  // kept, so 40 places are left for writing: 10 to 49.
  const SavedHands again = save_imported_hands_in(dir.path, hands, stored);
  for (size_t i = 0; i < hands.size(); ++i) {
    EXPECT_EQ(again.kept[i], i >= 10) << i;
    EXPECT_EQ(again.written[i], i >= 10 && i < 50) << i;
    EXPECT_EQ(fs::exists(dir.path / hand_file_name(first[i], i, hands.size())), i >= 50) << i;
    EXPECT_EQ(fs::exists(dir.path / hand_file_name(hands[i], i, hands.size())), i >= 10 && i < 50) << i;
  }
  // The folder held places 10 to 59 under the 800 names; ten of those files are reused and the
  // other 40 make room for the 40 new ones.
  EXPECT_EQ(again.deleted.size(), 40u);

  // An import whose hands are all held changes no file.
  const auto before = folder_files(dir.path);
  // These names must be taken before saved_at changes to 1000 below, as the files were written
  // with 900.
  for (size_t i = 10; i < 50; ++i) stored[i] = hand_file_name(hands[i], i, hands.size());
  for (auto& h : hands) h.saved_at = 1000;
  const SavedHands held = save_imported_hands_in(dir.path, hands, stored);
  // Places 0 to 9 have no stored name and are not written either, because they still fall outside
  // the newest 50.
  EXPECT_EQ(held.written, std::vector<bool>(hands.size(), false));
  EXPECT_TRUE(held.deleted.empty());
  EXPECT_EQ(folder_files(dir.path), before);
}

// An import's time is after every import time the folder's names give, so
// that two imports in one second, or after the clock was set back, keep
// their order by name.
TEST(ImportedHandFile, NextImportTimeIsAfterTheFolders) {
  TempDir dir;
  EXPECT_EQ(next_import_time(dir.path, 100), 100u);  // no folder
  fs::create_directories(dir.path);
  std::ofstream(dir.path / "notes.json") << "{}";
  std::ofstream(dir.path / "hand-9999.txt") << "x";
  std::ofstream(dir.path / "hand-abc-1.json") << "{}";
  // None of these names gives a time: one lacks the prefix, one the ending, and one has letters
  // where the number belongs. The clock's value is returned unchanged.
  EXPECT_EQ(next_import_time(dir.path, 100), 100u);
  std::ofstream(dir.path / "hand-100-000000-1.json") << "{}";
  std::ofstream(dir.path / "hand-40-7.json") << "{}";  // a name of builds before
  // The largest time among the names is 100, so the result is the larger of the clock and 101. A
  // clock of 50 is lifted to 101 as well, and a clock of 101 is already late enough.
  EXPECT_EQ(next_import_time(dir.path, 100), 101u);
  EXPECT_EQ(next_import_time(dir.path, 50), 101u);
  EXPECT_EQ(next_import_time(dir.path, 101), 101u);
  // This is 2^64 - 1, the largest 64-bit value; one more would wrap round to 0.
  std::ofstream(dir.path / "hand-18446744073709551615-000000-1.json") << "{}";
  EXPECT_EQ(next_import_time(dir.path, 5), 5u);  // no time after it: as the clock reads
}

TEST(ImportedHandFile, TempFileNames) {
  // A name matches when it starts with "hand-", goes on to ".json.tmp-" and ends with exactly six
  // ASCII letters or digits. Case counts, the part between may be empty or non-ASCII, and a name
  // that is not valid UTF-8 is refused. This test decides what tidying may delete, so near misses
  // must come out false.
  const struct {
    std::string name;
    bool temp;
  } cases[] = {
      {"hand-100-1234.json.tmp-Ab3xZ9", true},
      {"hand-.json.tmp-000000", true},
      {"hand-100-手.json.tmp-zzzzzz", true},
      {"hand-100-1234.json", false},
      {"hand-100-1234.json.tmp-Ab3xZ", false},    // five characters
      {"hand-100-1234.json.tmp-Ab3xZ99", false},  // seven
      {"hand-100-1234.json.tmp-Ab3x.9", false},
      {"hand-100-1234.json.tmp-Ab3x 9", false},
      {"hand-100-1234.json.tmp-Ab3xZ9.json", false},
      {"hand-100-1234.json.tmp-", false},
      {"hand-100-1234.json.TMP-Ab3xZ9", false},
      {"hand-100-1234.json-tmp-Ab3xZ9", false},
      {"hand-1.txt.tmp-Ab3xZ9", false},
      {"notes.json.tmp-Ab3xZ9", false},
      {"session-100.json.tmp-Ab3xZ9", false},
      {"config.json.tmp-Ab3xZ9", false},
      {"Hand-100-1.json.tmp-Ab3xZ9", false},
      {"hand-\xff.json.tmp-Ab3xZ9", false},
      {".tmp-Ab3xZ9", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_hand_temp_file_name(c.name), c.temp) << c.name;
}

// What an import ended mid-way leaves: more than 50 hand files and the
// temporary file of the write under way. Tidying leaves the newest 50 and
// nothing else of the import; every other name stays as it was.
TEST(ImportedHandFile, TidyRemovesTempFilesAndPrunesToFifty) {
  TempDir dir;
  // The numbers run from 100 to 169, all of three digits, so name order is age order.
  for (int i = 0; i < 70; ++i) std::ofstream(dir.path / ("hand-" + std::to_string(100 + i) + "-x.json")) << "{}";
  const std::vector<std::string> temps = {"hand-169-x.json.tmp-Ab3xZ9", "hand-170-y.json.tmp-000000",
                                          "hand-1-z.json.tmp-qqqqqq"};
  for (const std::string& t : temps) std::ofstream(dir.path / t) << "{\"hand_id\":";
  // Near misses of the temporary form: another ending, another prefix, five or seven characters, a
  // further suffix, and a byte that is not UTF-8.
  const std::vector<std::string> others = {"notes.json",
                                           "hand-1.txt",
                                           "hand-1.txt.tmp-Ab3xZ9",
                                           "notes.json.tmp-Ab3xZ9",
                                           "hand-1-z.json.tmp-Ab3xZ",
                                           "hand-1-z.json.tmp-Ab3xZ99",
                                           "hand-1-z.json.tmp-Ab3xZ9.bak",
                                           "session-1.json.tmp-Ab3xZ9",
                                           std::string("hand-\xff.json.tmp-Ab3xZ9")};
  for (const std::string& o : others) std::ofstream(dir.path / o) << "x";
  // Neither a folder nor a link of a temporary file's name is touched.
  fs::create_directory(dir.path / "old");
  fs::create_directory(dir.path / "hand-2-d.json.tmp-Ab3xZ9");
  std::ofstream(dir.path / "target.txt") << "x";
  fs::create_symlink(dir.path / "target.txt", dir.path / "hand-3-l.json.tmp-Ab3xZ9");

  const TidiedHands tidied = tidy_hands_folder(dir.path);
  std::vector<std::string> removed = tidied.temp_files;
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> want_removed = temps;
  std::sort(want_removed.begin(), want_removed.end());
  EXPECT_EQ(removed, want_removed);
  // 70 hand files less the 50 kept; the temporary files are reported in their own list and do not
  // count here.
  EXPECT_EQ(tidied.pruned.size(), 20u);

  std::vector<std::string> hand_files;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with("hand-") && n.ends_with("-x.json")) hand_files.push_back(n);
  }
  std::sort(hand_files.begin(), hand_files.end());
  ASSERT_EQ(hand_files.size(), kMaxHandFiles);
  EXPECT_EQ(hand_files.front(), "hand-120-x.json");  // the oldest 20 went
  EXPECT_EQ(hand_files.back(), "hand-169-x.json");
  for (const std::string& t : temps) EXPECT_FALSE(fs::exists(dir.path / t)) << t;
  for (const std::string& o : others) EXPECT_TRUE(fs::exists(dir.path / o)) << o;
  EXPECT_TRUE(fs::is_directory(dir.path / "old"));
  EXPECT_TRUE(fs::is_directory(dir.path / "hand-2-d.json.tmp-Ab3xZ9"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "hand-3-l.json.tmp-Ab3xZ9"));
  // The link's target has to survive too, not just the link.
  EXPECT_TRUE(fs::exists(dir.path / "target.txt"));

  // A tidy folder stays as it is; a missing one is no failure.
  const TidiedHands again = tidy_hands_folder(dir.path);
  EXPECT_TRUE(again.temp_files.empty());
  EXPECT_TRUE(again.pruned.empty());
  const TidiedHands missing = tidy_hands_folder(dir.path / "missing");
  EXPECT_TRUE(missing.temp_files.empty());
  EXPECT_TRUE(missing.pruned.empty());
}

// Every import starts by removing what an interrupted one left.
TEST(ImportedHandFile, SaveRemovesStrayTempFiles) {
  TempDir dir;
  std::ofstream(dir.path / "hand-50-old.json.tmp-Ab3xZ9") << "{";
  std::ofstream(dir.path / "notes.json.tmp-Ab3xZ9") << "x";
  // The stray file carries time 50 while this import writes time 100, so the cleaning is not
  // limited to names the import itself would use.
  const SavedHands saved = save_imported_hands_in(dir.path, {sample()});
  EXPECT_EQ(saved.written, (std::vector<bool>{true}));
  EXPECT_FALSE(fs::exists(dir.path / "hand-50-old.json.tmp-Ab3xZ9"));
  EXPECT_TRUE(fs::exists(dir.path / "notes.json.tmp-Ab3xZ9"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The full listing also shows that the save leaves no temporary file of its own behind.
  EXPECT_EQ(names, (std::vector<std::string>{"hand-100-000000-1234.json", "notes.json.tmp-Ab3xZ9"}));
}

TEST(ImportedHandFile, SaveIntoMissingFolderCreatesIt) {
  TempDir dir;
  // Two levels are missing, so the parent has to be created as well as the folder itself.
  const fs::path nested = dir.path / "x" / "hands";
  save_imported_hands_in(nested, {sample()});
  EXPECT_TRUE(fs::exists(nested / "hand-100-000000-1234.json"));
}

}  // namespace
