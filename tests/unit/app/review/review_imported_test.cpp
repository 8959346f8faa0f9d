#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <thread>
#include <fstream>

#include "app/review/imported_hands.h"
#include "handhistory/parser.h"
#include "support/hand_texts.h"
#include "util/file.h"

namespace handhistory {
// Failure messages show a hand as its file text.
void PrintTo(const ImportedHand& h, std::ostream* os) { *os << imported_hand_json(h); }
}  // namespace handhistory

namespace {

using namespace app;
using namespace app::review;
namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("review-imp-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string hand_text(const std::string& id) {
  return "PokerStars Hand #" + id + ": Hold'em ($0.05/$0.10)\n" + testsupport::kTableLine + "Dealt to Hero [Ah Kd]\nHero: folds\n" +
         testsupport::kSummaryEnd;
}

// What a fresh start reads from the folder.
std::vector<ImportedHand> next_start(const fs::path& dir) {
  ImportedHandsState again;
  ensure_imported_hands_loaded(again, dir);
  return again.hands;
}

// The list over `dir` that a fresh start shows after importing `paste` at `now`.
ImportedHandsState after_import(const fs::path& dir, const std::string& paste, uint64_t now) {
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir);
  st.paste_text = paste;
  import_pasted_hands(st, now, dir);
  return st;
}

// A hand file as builds before named it, "hand-{saved_at}-{id}.json"; its name.
std::string write_file_of_builds_before(const fs::path& dir, const ImportedHand& h) {
  const std::string name = "hand-" + std::to_string(h.saved_at) + "-" + h.hand_id + ".json";
  std::ofstream(dir / name) << handhistory::imported_hand_json(h);
  return name;
}

std::vector<std::string> ids_of(const std::vector<ImportedHand>& hands) {
  std::vector<std::string> ids;
  for (const ImportedHand& h : hands) ids.push_back(h.hand_id);
  return ids;
}

TEST(ReviewImported, ImportOrderDuplicatesAndToast) {
  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);  // missing folder: empty and loaded
  EXPECT_TRUE(st.loaded);
  EXPECT_TRUE(st.hands.empty());

  st.paste_text = hand_text("111") + hand_text("222");
  auto toasts = import_pasted_hands(st, 100, dir.path);
  EXPECT_EQ(toasts, (std::vector<ImportToast>{{"已导入 2 手真实手牌 √(不计入段位)", toast_colour::kSuccess}}));
  ASSERT_EQ(st.hands.size(), 2u);
  EXPECT_EQ(st.hands[0].hand_id, "222");
  EXPECT_EQ(st.hands[1].hand_id, "111");
  EXPECT_EQ(st.hands[0].saved_at, 100u);
  EXPECT_TRUE(st.paste_text.empty());

  // The same hand again: a file holds it, so it is neither stored nor listed again.
  st.selected = 1;  // "111"
  st.paste_text = hand_text("111");
  EXPECT_EQ(import_pasted_hands(st, 200, dir.path),
            (std::vector<ImportToast>{{"这些手牌已在列表中,未重复导入", toast_colour::kWarning}}));
  EXPECT_EQ(st.hands.size(), 2u);
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_FALSE(e.path().filename().string().starts_with("hand-200-")) << e.path();
  EXPECT_TRUE(st.paste_text.empty());

  st.paste_text = hand_text("333") + hand_text("222");
  EXPECT_EQ(import_pasted_hands(st, 300, dir.path),
            (std::vector<ImportToast>{{"已导入 1 手真实手牌 √(不计入段位)", toast_colour::kSuccess}}));
  ASSERT_EQ(st.selected, std::optional<size_t>(2));
  EXPECT_EQ(st.hands[*st.selected].hand_id, "111");

  // A fresh run reads the folder newest name first.
  ImportedHandsState again;
  ensure_imported_hands_loaded(again, dir.path);
  ASSERT_EQ(again.hands.size(), 3u);
  EXPECT_EQ(again.hands[0].hand_id, "333");
  EXPECT_EQ(again.hands[0].saved_at, 300u);
}

// The stored files' hand ids, sorted.
std::vector<std::string> stored_ids(const fs::path& dir) {
  std::vector<std::string> ids;
  for (const auto& e : fs::directory_iterator(dir)) {
    auto bytes = util::read_file(e.path());
    if (!bytes) continue;
    if (auto h = handhistory::parse_imported_hand_file(*bytes)) ids.push_back(h->hand_id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A paste that partly failed stays for another try; the try stores only the
// hands no file holds yet, and every hand is listed once, now and at the next start.
TEST(ReviewImported, RetryStoresOnlyWhatIsMissing) {
  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  fs::create_directories(dir.path / "hand-100-000001-222.json");  // a folder where 222's file goes
  const std::string text = hand_text("111") + hand_text("222");
  st.paste_text = text;
  EXPECT_EQ(import_pasted_hands(st, 100, dir.path),
            (std::vector<ImportToast>{{"已导入 1 手真实手牌 √(不计入段位)", toast_colour::kSuccess},
                                      {"1 手未能保存到本地,未加入列表", toast_colour::kError}}));
  EXPECT_EQ(ids_of(st.hands), (std::vector<std::string>{"111"}));
  EXPECT_EQ(st.paste_text, text);

  fs::remove(dir.path / "hand-100-000001-222.json");
  EXPECT_EQ(import_pasted_hands(st, 200, dir.path),
            (std::vector<ImportToast>{{"已导入 1 手真实手牌 √(不计入段位)", toast_colour::kSuccess}}));
  EXPECT_EQ(ids_of(st.hands), (std::vector<std::string>{"222", "111"}));
  EXPECT_TRUE(st.paste_text.empty());
  EXPECT_EQ(stored_ids(dir.path), (std::vector<std::string>{"111", "222"}));
  EXPECT_EQ(ids_of(next_start(dir.path)), (std::vector<std::string>{"222", "111"}));
}

// Within one paste the later record of a hand id wins, at its own place.
TEST(ReviewImported, LaterRecordOfAPasteWins) {
  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  std::string second = hand_text("111");
  second.replace(second.find("Hero: folds"), 11, "Hero: checks");
  st.paste_text = hand_text("111") + hand_text("222") + second;
  EXPECT_EQ(import_pasted_hands(st, 100, dir.path),
            (std::vector<ImportToast>{{"已导入 2 手真实手牌 √(不计入段位)", toast_colour::kSuccess}}));
  ASSERT_EQ(ids_of(st.hands), (std::vector<std::string>{"111", "222"}));
  EXPECT_EQ(st.hands[0].streets.at(0).acts.at(0).second, "过牌");
  // The next start lists them alike.
  const std::vector<ImportedHand> read = next_start(dir.path);
  ASSERT_EQ(ids_of(read), (std::vector<std::string>{"111", "222"}));
  EXPECT_EQ(read[0].streets.at(0).acts.at(0).second, "过牌");
}

// Files written before hands were stored once: an id is listed from its
// newest file, and the older file stays in place.
TEST(ReviewImported, LoadListsAHandIdOnce) {
  TempDir dir;
  fs::create_directories(dir.path);
  auto write = [&](const std::string& id, uint64_t at, const std::string& hero) {
    ImportedHand h = std::get<handhistory::ReadHistory>(handhistory::parse_hand_history(hand_text(id))).hands.at(0);
    h.saved_at = at;
    h.hero = hero;
    write_file_of_builds_before(dir.path, h);
  };
  write("111", 100, "old");
  write("222", 150, "Hero");
  write("111", 200, "new");
  const std::vector<ImportedHand> read = next_start(dir.path);
  ASSERT_EQ(ids_of(read), (std::vector<std::string>{"111", "222"}));
  EXPECT_EQ(read[0].hero, "new");
  EXPECT_TRUE(fs::exists(dir.path / "hand-100-111.json"));

  // Stored twice already, still listed once after a paste of it.
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  st.paste_text = hand_text("111");
  EXPECT_EQ(import_pasted_hands(st, 300, dir.path),
            (std::vector<ImportToast>{{"这些手牌已在列表中,未重复导入", toast_colour::kWarning}}));
  EXPECT_EQ(ids_of(st.hands), (std::vector<std::string>{"111", "222"}));
}

// A whole tournament in one paste: only the 50 hands the folder keeps are
// written, older hands leave the list with their files, and a toast says how
// many were kept.
TEST(ReviewImported, LargePasteKeepsFifty) {
  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  st.paste_text = hand_text("100001") + hand_text("100002");
  import_pasted_hands(st, 100, dir.path);
  ASSERT_EQ(st.hands.size(), 2u);

  std::string big;
  for (int i = 0; i < 120; ++i) big += hand_text(std::to_string(200000 + i));
  st.paste_text = big;
  EXPECT_EQ(import_pasted_hands(st, 200, dir.path),
            (std::vector<ImportToast>{
                {"已导入 50 手真实手牌 √(不计入段位)", toast_colour::kSuccess},
                {"本地只保存最近 50 手:粘贴的 120 手中保留了最近的 50 手,移除了更早导入的 2 手", toast_colour::kWarning}}));
  EXPECT_EQ(import_report_text(*st.last_import),
            "已导入 50 手 · 已在列表中 0 手 · 解析失败 0 手 · 未保留 70 手 · 移除了更早导入的 2 手(本地只保存最近 50 手)");
  // The last 50 of the text (the greatest ids), the last first.
  std::vector<std::string> want;
  for (int i = 119; i >= 70; --i) want.push_back(std::to_string(200000 + i));
  EXPECT_EQ(ids_of(st.hands), want);
  EXPECT_TRUE(st.paste_text.empty());
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 50u);
  // The same list after a restart.
  std::vector<std::string> listed = ids_of(st.hands), read = ids_of(next_start(dir.path));
  std::sort(listed.begin(), listed.end());
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, listed);

  // The same paste again keeps the same hands: nothing is written or dropped.
  st.paste_text = big;
  EXPECT_EQ(import_pasted_hands(st, 300, dir.path),
            (std::vector<ImportToast>{{"本地只保存最近 50 手:粘贴的 120 手中保留了最近的 50 手", toast_colour::kWarning},
                                      {"这些手牌已在列表中,未重复导入", toast_colour::kWarning}}));
  EXPECT_EQ(ids_of(st.hands), want);
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_TRUE(e.path().filename().string().starts_with("hand-200-")) << e.path();
}

// A program ended in the middle of a large import: 50 older hands, 30 of the
// import's and the temporary file of the write under way. The next start
// lists the newest 50 and leaves only them and the files not its own.
TEST(ReviewImported, StartAfterAnInterruptedImport) {
  TempDir dir;
  fs::create_directories(dir.path);
  auto write = [&](const std::string& id, uint64_t at) {
    ImportedHand h = std::get<handhistory::ReadHistory>(handhistory::parse_hand_history(hand_text(id))).hands.at(0);
    h.saved_at = at;
    return write_file_of_builds_before(dir.path, h);
  };
  for (int i = 0; i < 50; ++i) write(std::to_string(100000 + i), 100);
  std::string last;
  for (int i = 0; i < 30; ++i) last = write(std::to_string(200000 + i), 200);
  const std::string temp = last + ".tmp-Q7xk2P";
  std::ofstream(dir.path / temp) << "{\"hand_id\":\"2000";
  std::ofstream(dir.path / "notes.json") << "{}";
  std::ofstream(dir.path / "hand-1.txt") << "x";

  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  ASSERT_EQ(st.hands.size(), 50u);  // "历史 50 手"
  EXPECT_EQ(st.hands.front().hand_id, "200029");
  EXPECT_EQ(st.hands.back().hand_id, "100030");  // the 30 oldest went
  EXPECT_FALSE(fs::exists(dir.path / temp));
  EXPECT_TRUE(fs::exists(dir.path / "notes.json"));
  EXPECT_TRUE(fs::exists(dir.path / "hand-1.txt"));
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files.size(), 52u);
  // The list and the folder agree: the next start reads the same hands.
  EXPECT_EQ(ids_of(next_start(dir.path)), ids_of(st.hands));

  // An import that finds a temporary file removes it too.
  std::ofstream(dir.path / temp) << "{";
  st.paste_text = hand_text("300000");
  import_pasted_hands(st, 300, dir.path);
  EXPECT_FALSE(fs::exists(dir.path / temp));
  EXPECT_EQ(st.hands.size(), 50u);
  EXPECT_EQ(st.hands.front().hand_id, "300000");
}

// Hands pasted again keep their older files. Those of the import's newest 50
// stay ahead of the earlier imports' files; older ones of the paste may go,
// and then they leave the list and the toast counts only what stays.
TEST(ReviewImported, PastedAgainButPrunedIsNotCountedAsKept) {
  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  auto paste = [](int first, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += hand_text(std::to_string(first + i));
    return text;
  };
  st.paste_text = paste(900000, 10);  // the oldest files
  import_pasted_hands(st, 100, dir.path);
  st.paste_text = paste(500000, 40);
  import_pasted_hands(st, 150, dir.path);
  ASSERT_EQ(st.hands.size(), 50u);

  // The ten again with 45 new ones: in text order, the newest 50 are the
  // last five of the ten and the 45 new. They stay; the first five of the
  // ten and the 40 of the import between go.
  st.paste_text = paste(900000, 10) + paste(400000, 45);
  EXPECT_EQ(import_pasted_hands(st, 200, dir.path),
            (std::vector<ImportToast>{
                {"已导入 45 手真实手牌 √(不计入段位)", toast_colour::kSuccess},
                {"本地只保存最近 50 手:粘贴的 55 手中保留了最近的 50 手,移除了更早导入的 40 手", toast_colour::kWarning}}));
  EXPECT_EQ(import_report_text(*st.last_import),
            "已导入 45 手 · 已在列表中 5 手 · 解析失败 0 手 · 未保留 5 手 · 移除了更早导入的 40 手(本地只保存最近 50 手)");
  ASSERT_EQ(st.hands.size(), 50u);
  EXPECT_EQ(st.hands.front().hand_id, "400044");
  std::vector<std::string> listed = ids_of(st.hands), read = ids_of(next_start(dir.path));
  std::sort(listed.begin(), listed.end());
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, listed);
  std::vector<std::string> want;
  for (int i = 0; i < 45; ++i) want.push_back(std::to_string(400000 + i));
  for (int i = 5; i < 10; ++i) want.push_back(std::to_string(900000 + i));
  EXPECT_EQ(listed, want);
}

// The folder's file names and contents.
std::map<std::string, std::string> folder_files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = *util::read_file(e.path());
  return files;
}

// The import on its own thread, taken through its channel.
TEST(ReviewImported, ImportRunsOnItsOwnThread) {
  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  auto wait = [&] {
    std::optional<std::vector<ImportToast>> toasts;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!(toasts = take_hand_import(st)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return toasts;
  };
  st.paste_text = hand_text("111");
  ASSERT_TRUE(start_hand_import(st, 100, dir.path));
  EXPECT_FALSE(start_hand_import(st, 100, dir.path));  // one at a time
  st.paste_text += "x";  // typed on while it runs: not emptied
  const auto toasts = wait();
  ASSERT_TRUE(toasts.has_value());
  EXPECT_EQ(*toasts, (std::vector<ImportToast>{{"已导入 1 手真实手牌 √(不计入段位)", toast_colour::kSuccess}}));
  EXPECT_FALSE(st.importing.has_value());
  EXPECT_EQ(ids_of(st.hands), (std::vector<std::string>{"111"}));
  EXPECT_EQ(st.paste_text, hand_text("111") + "x");
  EXPECT_FALSE(take_hand_import(st).has_value());

  // A start that cannot make its thread reports like a failed import.
  fail_next_hand_import_starts(1);
  st.paste_text = hand_text("222");
  ASSERT_TRUE(start_hand_import(st, 200, dir.path));
  const auto failed = wait();
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(failed->empty());
  EXPECT_EQ(st.import_message, std::optional<std::string>("导入未完成,请重试"));
  EXPECT_EQ(st.paste_text, hand_text("222"));
  EXPECT_EQ(ids_of(st.hands), (std::vector<std::string>{"111"}));

  // A thread gone without its outcome ends the import all the same.
  st.import_message.reset();
  {
    auto [tx, rx] = util::make_channel<HandImportOutcome>();
    st.importing = RunningImport{std::move(rx), std::make_shared<const std::string>(st.paste_text)};
  }
  const auto gone = take_hand_import(st);
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(st.importing.has_value());
  EXPECT_EQ(st.import_message, std::optional<std::string>("导入未完成,请重试"));
  EXPECT_EQ(st.paste_text, hand_text("222"));
}

// A paste of hands under several headers, through the import thread: the
// page's line says what came in, what was there already and what failed,
// and stays until the next import replaces or clears it.
TEST(ReviewImported, ImportReportLineStaysUntilTheNextImport) {
  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  const std::string older_client = "PokerStars Game #2002: Hold'em ($0.50/$1.00)\nDealt to Other [7d 8d]\nOther: folds\n";
  const std::string unsupported = "不支持的手牌头(仅支持「PokerStars Hand #」与「PokerStars Zoom Hand #」)";
  const std::string kNoHole = "未找到你的底牌行(需含「Dealt to 玩家名 [两张牌]」);请确认粘贴的是你本人参战的手牌";
  auto import_text = [&](const std::string& text, uint64_t now) {
    st.paste_text = text;
    EXPECT_TRUE(start_hand_import(st, now, dir.path));
    std::optional<std::vector<ImportToast>> toasts;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!(toasts = take_hand_import(st)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(toasts.has_value());
  };
  struct Step {
    std::string text;
    std::optional<ImportReport> report;
    std::string line;  // empty when no report
    std::vector<std::string> listed;
  } steps[] = {
      {hand_text("1001") + older_client,
       ImportReport{1, 0, 1, 0, 0, handhistory::FailedHand{"2002", unsupported}},
       "已导入 1 手 · 已在列表中 0 手 · 解析失败 1 手;首个失败 #2002:" + unsupported,
       {"1001"}},
      {hand_text("1001") + older_client + hand_text("1003"),
       ImportReport{1, 1, 1, 0, 0, handhistory::FailedHand{"2002", unsupported}},
       "已导入 1 手 · 已在列表中 1 手 · 解析失败 1 手;首个失败 #2002:" + unsupported,
       {"1003", "1001"}},
      {"PokerStars Hand #1006: Hold'em (1/2)\n" + std::string(testsupport::kTableLine) + "Hero: folds\n" + testsupport::kSummaryEnd +
           hand_text("1004"),
       ImportReport{1, 0, 1, 0, 0, handhistory::FailedHand{"1006", kNoHole}},
       "已导入 1 手 · 已在列表中 0 手 · 解析失败 1 手;首个失败 #1006:" + kNoHole,
       {"1004", "1003", "1001"}},
      {hand_text("1005"), ImportReport{1, 0, 0, 0, 0, std::nullopt}, "已导入 1 手 · 已在列表中 0 手 · 解析失败 0 手",
       {"1005", "1004", "1003", "1001"}},
      // Nothing read: the parser's message, and no line.
      {older_client, std::nullopt, "", {"1005", "1004", "1003", "1001"}},
  };
  uint64_t now = 100;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    import_text(step.text, now++);
    EXPECT_EQ(st.last_import, step.report);
    EXPECT_EQ(ids_of(st.hands), step.listed);
    if (!step.report) {
      EXPECT_EQ(st.import_message, std::optional<std::string>(unsupported));
      continue;
    }
    EXPECT_FALSE(st.import_message.has_value());
    EXPECT_EQ(import_report_text(*step.report), step.line);
    EXPECT_EQ(import_report_colour(*step.report), step.report->unread > 0 ? palette::kAmber : palette::kMuted);
  }
  // The hand beside the older header kept its own lines.
  const ImportedHand& h1001 = st.hands.back();
  EXPECT_EQ(h1001.hero, "Hero");
  EXPECT_EQ(imported_row_subtitle(h1001), "Hero A♥K♦ · 未摊牌");
  EXPECT_EQ(imported_row_title(h1001), "#1001 · $0.05/$0.10 · 0人桌");
}

TEST(ReviewImported, FailedImportKeepsTextAndShowsMessage) {
  TempDir dir;
  ImportedHandsState st;
  st.loaded = true;
  st.paste_text = "no hands here";
  EXPECT_TRUE(import_pasted_hands(st, 1, dir.path).empty());
  EXPECT_EQ(st.paste_text, "no hands here");
  ASSERT_TRUE(st.import_message.has_value());
  EXPECT_TRUE(st.import_message->starts_with("未识别到 PokerStars 手牌记录"));
  EXPECT_FALSE(fs::exists(dir.path));
}

TEST(ReviewImported, RowTextsAndClicks) {
  ImportedHand h;
  h.hand_id = "42";
  h.bb = 0.1;
  h.hero_net = -0.35;
  h.hero = "Hero";
  h.hole = {49, 46};
  // Seats 1 to 6, then named again by the summary.
  for (uint32_t round = 0; round < 2; ++round)
    for (uint32_t no = 1; no <= 6; ++no) h.seats.push_back({no, "P" + std::to_string(no), 0});
  EXPECT_EQ(imported_row_title(h), "#42 · $0.05/$0.10 · 6人桌");
  EXPECT_EQ(imported_row_subtitle(h), "Hero A♥K♦ · 未摊牌");
  EXPECT_EQ(imported_net_text(imported_net_bb(h)), "-3.5bb");
  h.bb = 0;
  EXPECT_EQ(imported_net_text(imported_net_bb(h)), "+0.0bb");

  ImportedHandsState st;
  st.replay_street = 3;
  click_imported_row(st, 1);
  EXPECT_EQ(st.selected, std::optional<size_t>(1));
  EXPECT_EQ(st.replay_street, 0u);
  click_imported_row(st, 1);
  EXPECT_FALSE(st.selected.has_value());

  h.streets.resize(2);
  EXPECT_EQ(imported_shown_street(h, 3), 1u);
  h.streets.clear();
  EXPECT_EQ(imported_shown_street(h, 3), 0u);
}

// Results to the cent, shown in big blinds to one decimal: micro-stakes hands
// whose results are not whole tenths of a dollar, through the import.
TEST(ReviewImported, ResultsAreStoredToTheCentAndShownToATenthOfABigBlind) {
  TempDir dir;
  after_import(dir.path,
               std::string(testsupport::kMicroWonFromTheBigBlind) + "\n" + testsupport::kMicroLostAtAShowdown + "\n" +
                   testsupport::kSmallWonFromTheSmallBlind + "\n" + testsupport::kSmallLostFromTheBigBlind + "\n" +
                   testsupport::kLost035,
               100);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const ImportedHand& h : next_start(dir.path)) rows.emplace_back(h.hand_id, imported_net_text(imported_net_bb(h)));
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                      {"250020", "-3.5bb"},
                      {"226590131470", "-3.0bb"},
                      {"226590117822", "+4.2bb"},
                      {"214870020544", "-10.5bb"},
                      {"214870013307", "+13.0bb"},
                  }));
}

// A file written before keeps its value rounded to a tenth: importing the
// hand again finds its id and leaves the file as it was.
TEST(ReviewImported, AFileWithARoundedResultIsKeptWhenTheHandComesAgain) {
  TempDir dir;
  fs::create_directories(dir.path);
  ImportedHand older =
      std::get<handhistory::ReadHistory>(handhistory::parse_hand_history(testsupport::kWon637)).hands.at(0);
  older.hero_net = 6.4;
  older.saved_at = 100;
  const fs::path file = dir.path / "hand-100-250019.json";
  const std::string bytes = handhistory::imported_hand_json(older);
  ASSERT_NE(bytes.find("\"hero_net\":6.4,"), std::string::npos);
  std::ofstream(file) << bytes;

  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  ASSERT_EQ(st.hands.size(), 1u);
  EXPECT_EQ(imported_net_text(imported_net_bb(st.hands[0])), "+64.0bb");
  st.paste_text = testsupport::kWon637;
  import_pasted_hands(st, 200, dir.path);
  ASSERT_TRUE(st.last_import.has_value());
  EXPECT_EQ(import_report_text(*st.last_import), "已导入 0 手 · 已在列表中 1 手 · 解析失败 0 手");
  ASSERT_EQ(st.hands.size(), 1u);
  EXPECT_EQ(imported_net_text(imported_net_bb(st.hands[0])), "+64.0bb");
  EXPECT_EQ(util::read_file(file), bytes);

  // Imported into an empty folder, the same hand is exact.
  TempDir fresh;
  const ImportedHandsState again = after_import(fresh.path, testsupport::kWon637, 200);
  ASSERT_EQ(again.hands.size(), 1u);
  EXPECT_EQ(again.hands[0].hero_net, 6.37);
  EXPECT_EQ(imported_net_text(imported_net_bb(again.hands[0])), "+63.7bb");
}

// The big blinds shown are the stored result divided once and rounded once,
// halves away from zero.
TEST(ReviewImported, ResultInBigBlindsIsRoundedOnlyWhereItIsShown) {
  const struct {
    double bb;
    double net;
    const char* shown;
  } cases[] = {
      {0.1, 6.37, "+63.7bb"},
      {0.1, -0.35, "-3.5bb"},
      {0.02, 0.26, "+13.0bb"},
      {0.02, -0.21, "-10.5bb"},
      {0.05, 0.21, "+4.2bb"},
      {0.2, 0.01, "+0.1bb"},    // 0.05 big blinds: a half
      {0.2, -0.01, "-0.1bb"},
      {0.2, 0.03, "+0.2bb"},    // 0.15
      {0.25, 0.01, "+0.0bb"},   // 0.04
      {20, 25, "+1.3bb"},       // chips
      {0.1, 6.4, "+64.0bb"},    // a file written before
      {0.1, 0.123, "+1.2bb"},   // not in cents: divided as it is
      {0, 5, "+0.0bb"},
  };
  for (const auto& c : cases) {
    ImportedHand h;
    h.bb = c.bb;
    h.hero_net = c.net;
    EXPECT_EQ(imported_net_text(imported_net_bb(h)), c.shown) << c.net << " at " << c.bb;
  }
}

// Two saved history files joined into one paste, the second starting with a
// byte-order mark. A record stored before from such a paste (the first hand
// with the second's lines) keeps its file: the id is listed as held already.
TEST(ReviewImported, AFileThatStartsWithAByteOrderMarkKeepsItsHands) {
  const std::string paste =
      std::string(testsupport::kHand1001) + "\xEF\xBB\xBFPokerStars Hand #" + testsupport::kHand2002Rest;
  TempDir fresh;
  const ImportedHandsState st = after_import(fresh.path, paste, 200);
  ASSERT_TRUE(st.last_import.has_value());
  EXPECT_EQ(import_report_text(*st.last_import), "已导入 2 手 · 已在列表中 0 手 · 解析失败 0 手");
  // Newest first by their own time: 2024 before 2009.
  ASSERT_EQ(ids_of(st.hands), (std::vector<std::string>{"1001", "2002"}));
  EXPECT_EQ(st.hands[0].table, "Alpha");
  EXPECT_EQ(imported_row_subtitle(st.hands[0]), "Hero A♥K♥ · 未摊牌");
  EXPECT_EQ(imported_net_text(imported_net_bb(st.hands[0])), "-0.5bb");
  EXPECT_EQ(st.hands[1].table, "Beta");
  EXPECT_EQ(imported_row_subtitle(st.hands[1]), "Other 7♦8♦ · 未摊牌");
  EXPECT_EQ(imported_net_text(imported_net_bb(st.hands[1])), "+3.0bb");

  // A file a build before wrote from that paste: the second hand's lines in
  // the first hand's record. (The reader now refuses such a text as one
  // hand: the record is put together as that build read it.)
  TempDir dir;
  fs::create_directories(dir.path);
  const ImportedHand second =
      std::get<handhistory::ReadHistory>(handhistory::parse_hand_history("PokerStars Hand #" + std::string(testsupport::kHand2002Rest)))
          .hands.at(0);
  ImportedHand merged = std::get<handhistory::ReadHistory>(handhistory::parse_hand_history(testsupport::kHand1001)).hands.at(0);
  merged.table = second.table;
  merged.seats.insert(merged.seats.end(), second.seats.begin(), second.seats.end());
  merged.hero = second.hero;
  merged.hole = second.hole;
  merged.board = second.board;
  merged.streets.at(0).acts.insert(merged.streets.at(0).acts.end(), second.streets.at(0).acts.begin(),
                                   second.streets.at(0).acts.end());
  merged.streets.insert(merged.streets.end(), second.streets.begin() + 1, second.streets.end());
  merged.collected.insert(merged.collected.end(), second.collected.begin(), second.collected.end());
  merged.saved_at = 100;
  ASSERT_EQ(merged.table, "Beta");
  const std::string name = write_file_of_builds_before(dir.path, merged);
  const auto bytes = util::read_file(dir.path / name);
  const ImportedHandsState held = after_import(dir.path, paste, 200);
  ASSERT_TRUE(held.last_import.has_value());
  EXPECT_EQ(import_report_text(*held.last_import), "已导入 1 手 · 已在列表中 1 手 · 解析失败 0 手");
  EXPECT_EQ(ids_of(held.hands), (std::vector<std::string>{"2002", "1001"}));
  EXPECT_EQ(held.hands[1].table, "Beta");
  EXPECT_EQ(util::read_file(dir.path / name), bytes);

  // A paste that starts with the mark: its one hand is read.
  TempDir alone;
  const ImportedHandsState one = after_import(alone.path, "\xEF\xBB\xBF" + std::string(testsupport::kHand1001), 200);
  EXPECT_FALSE(one.import_message.has_value());
  EXPECT_EQ(ids_of(one.hands), (std::vector<std::string>{"1001"}));
}

const char kHeadsUp[] =
    "PokerStars Hand #250007: Hold'em No Limit ($0.01/$0.02 USD) - 2024/03/02 21:45:00 ET\n"
    "Table 'Duo' 2-max Seat #1 is the button\n"
    "Seat 1: Hero ($2 in chips)\n"
    "Seat 2: V ($2 in chips)\n"
    "Hero: posts small blind $0.01\n"
    "V: posts big blind $0.02\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [9s 8s]\n"
    "Hero: folds\n"
    "Uncalled bet ($0.01) returned to V\n"
    "V collected $0.02 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.02 | Rake $0\n"
    "Seat 1: Hero (button) (small blind) folded before Flop\n"
    "Seat 2: V (big blind) collected ($0.02)\n";

// A hand of the two histories below: $0.01/$0.02 heads-up, the hero folds
// his small blind while a player named "PokerStars Fan" chats.
std::string dated_hand(const std::string& id, int year, int month, int day, int hour) {
  char when[32];
  std::snprintf(when, sizeof when, "%04d/%02d/%02d %d:%02d:%02d", year, month, day, hour, day * 2, month * 4);
  std::string rest = kHeadsUp;
  rest = rest.substr(rest.find('\n'));
  rest.insert(rest.find("Hero: folds"), "PokerStars Fan said, \"nice table #2 lol\"\n");
  return "PokerStars Hand #" + id + ": Hold'em No Limit ($0.01/$0.02 USD) - " + when + " ET" + rest + "\n";
}

// 90 hands in one paste: 45 of 2018-2020 with 12-digit ids, then a
// tournament summary, then a file that starts with a byte-order mark holding
// 45 of 2012-2013 with 11-digit ids; each file's hands out of time order.
// Kept: the 50 newest by the hands' own time.
TEST(ReviewImported, TheHandsKeptAreTheNewestByTheirOwnTime) {
  // By time, oldest first; the ids fall as the time rises.
  std::vector<std::string> newer, older, newer_ids, older_ids;
  for (int i = 0; i < 45; ++i) {
    newer_ids.push_back(std::to_string(186000000000 + 7919LL * (45 - i)));
    older_ids.push_back(std::to_string(80000000000 + 104729LL * (45 - i)));
    // 15 hands a year from 2018; 23 in 2012 and 22 in 2013.
    newer.push_back(dated_hand(newer_ids[i], 2018 + i / 15, 1 + i % 15 * 12 / 15, 1 + i % 15, i % 24));
    older.push_back(dated_hand(older_ids[i], 2012 + i / 23, 1 + i % 23 * 12 / 23, 1 + i % 23, i % 24));
  }
  std::string paste;
  for (int i = 0; i < 45; ++i) paste += newer[i * 7 % 45];
  paste += testsupport::kTournamentSummary;
  paste += "\n\xEF\xBB\xBF";
  for (int i = 0; i < 45; ++i) paste += older[i * 11 % 45];

  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  st.paste_text = paste;
  EXPECT_EQ(import_pasted_hands(st, 200, dir.path),
            (std::vector<ImportToast>{{"已导入 50 手真实手牌 √(不计入段位)", toast_colour::kSuccess},
                                      {"本地只保存最近 50 手:粘贴的 90 手中保留了最近的 50 手", toast_colour::kWarning}}));
  ASSERT_TRUE(st.last_import.has_value());
  EXPECT_EQ(import_report_text(*st.last_import),
            "已导入 50 手 · 已在列表中 0 手 · 解析失败 0 手 · 未保留 40 手(本地只保存最近 50 手)");
  EXPECT_EQ(import_report_colour(*st.last_import), palette::kAmber);
  // Newest first: the 45 of 2018-2020, then the 5 latest of 2013.
  std::vector<std::string> want;
  for (int i = 44; i >= 0; --i) want.push_back(newer_ids[i]);
  for (int i = 44; i >= 40; --i) want.push_back(older_ids[i]);
  EXPECT_EQ(ids_of(st.hands), want);
  EXPECT_EQ(ids_of(next_start(dir.path)), want);
  EXPECT_EQ(stored_ids(dir.path).size(), 50u);

  // A later import's hands are newer than every earlier import's, whatever
  // their own time: ten hands of 2010 push out the ten oldest of the 50.
  std::string later;
  std::vector<std::string> later_ids;
  for (int i = 0; i < 10; ++i) {
    later += dated_hand(std::to_string(40000000000 + i), 2010, 3, 1 + i, 12);
    later_ids.insert(later_ids.begin(), std::to_string(40000000000 + i));
  }
  st.paste_text = later;
  EXPECT_EQ(import_pasted_hands(st, 300, dir.path),
            (std::vector<ImportToast>{{"已导入 10 手真实手牌 √(不计入段位)", toast_colour::kSuccess},
                                      {"本地只保存最近 50 手:移除了更早导入的 10 手", toast_colour::kWarning}}));
  EXPECT_EQ(import_report_text(*st.last_import),
            "已导入 10 手 · 已在列表中 0 手 · 解析失败 0 手 · 移除了更早导入的 10 手(本地只保存最近 50 手)");
  EXPECT_EQ(import_report_colour(*st.last_import), palette::kAmber);
  std::vector<std::string> after = later_ids;
  for (int i = 44; i >= 5; --i) after.push_back(newer_ids[i]);
  EXPECT_EQ(ids_of(st.hands), after);
  EXPECT_EQ(ids_of(next_start(dir.path)), after);
}

// Hands whose header gives no time: the last of the text are the newest,
// whatever their ids.
TEST(ReviewImported, HandsWithoutATimeAreKeptInTextOrder) {
  TempDir dir;
  std::string paste;
  for (int i = 0; i < 60; ++i) paste += hand_text(std::to_string(999 - i));
  const ImportedHandsState st = after_import(dir.path, paste, 100);
  std::vector<std::string> want;
  for (int i = 59; i >= 10; --i) want.push_back(std::to_string(999 - i));
  EXPECT_EQ(ids_of(st.hands), want);
  EXPECT_EQ(ids_of(next_start(dir.path)), want);
  EXPECT_EQ(import_report_text(*st.last_import),
            "已导入 50 手 · 已在列表中 0 手 · 解析失败 0 手 · 未保留 10 手(本地只保存最近 50 手)");
}

// Hands of one import with the same time: the last of the text are the newest.
TEST(ReviewImported, HandsOfOneTimeAreKeptInTextOrder) {
  TempDir dir;
  std::string paste;
  for (int i = 0; i < 55; ++i) paste += dated_hand(std::to_string(7000 + (i * 13) % 55), 2015, 6, 1, 12);
  const ImportedHandsState st = after_import(dir.path, paste, 100);
  std::vector<std::string> want;
  for (int i = 54; i >= 5; --i) want.push_back(std::to_string(7000 + (i * 13) % 55));
  EXPECT_EQ(ids_of(st.hands), want);
  EXPECT_EQ(ids_of(next_start(dir.path)), want);
}

// Two imports in the same second, or after the clock was set back: the later
// one's hands are named after the earlier one's and stay ahead of them.
TEST(ReviewImported, ALaterImportInTheSameSecondStaysAhead) {
  for (uint64_t second : {100u, 90u}) {
    SCOPED_TRACE(second);
    TempDir dir;
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += hand_text(std::to_string(500 + i));
    ImportedHandsState st = after_import(dir.path, fifty, 100);
    st.paste_text = hand_text("9") + hand_text("8");
    import_pasted_hands(st, second, dir.path);
    std::vector<std::string> want{"8", "9"};
    for (int i = 49; i >= 2; --i) want.push_back(std::to_string(500 + i));
    EXPECT_EQ(ids_of(st.hands), want);
    EXPECT_EQ(ids_of(next_start(dir.path)), want);
    EXPECT_EQ(import_report_text(*st.last_import),
              "已导入 2 手 · 已在列表中 0 手 · 解析失败 0 手 · 移除了更早导入的 2 手(本地只保存最近 50 手)");
    EXPECT_TRUE(fs::exists(dir.path / "hand-101-000001-8.json"));
  }
}

// A paste imported, a smaller one of older hands, then the first again: the
// second removes listed hands and says so; the first again restores its own
// newest 50 without touching the files it holds, and once more changes no file.
TEST(ReviewImported, APasteImportedAgainKeepsTheSameHands) {
  std::string big, small;
  std::vector<std::string> big_ids;  // oldest first
  for (int i = 0; i < 73; ++i) {
    big_ids.push_back(std::to_string(90000000000 + i));
    big += dated_hand(big_ids.back(), 2012, 9, 1 + i % 28, i * 24 / 73);
  }
  // Sort by their time as the import does: day, then hour.
  std::vector<int> by_time(73);
  for (int i = 0; i < 73; ++i) by_time[i] = i;
  std::stable_sort(by_time.begin(), by_time.end(), [](int a, int b) {
    return std::make_pair(1 + a % 28, a * 24 / 73) < std::make_pair(1 + b % 28, b * 24 / 73);
  });
  std::vector<std::string> newest50;  // newest first
  for (int k = 72; k >= 23; --k) newest50.push_back(big_ids[by_time[k]]);
  for (int i = 0; i < 3; ++i) small += dated_hand(std::to_string(40000000000 + i), 2010, 3, 1 + i, 12);

  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  st.paste_text = big;
  import_pasted_hands(st, 100, dir.path);
  EXPECT_EQ(ids_of(st.hands), newest50);
  const auto first = folder_files(dir.path);
  ASSERT_EQ(first.size(), 50u);

  st.paste_text = small;
  EXPECT_EQ(import_pasted_hands(st, 200, dir.path),
            (std::vector<ImportToast>{{"已导入 3 手真实手牌 √(不计入段位)", toast_colour::kSuccess},
                                      {"本地只保存最近 50 手:移除了更早导入的 3 手", toast_colour::kWarning}}));
  EXPECT_EQ(import_report_text(*st.last_import),
            "已导入 3 手 · 已在列表中 0 手 · 解析失败 0 手 · 移除了更早导入的 3 手(本地只保存最近 50 手)");
  EXPECT_EQ(import_report_colour(*st.last_import), palette::kAmber);
  EXPECT_EQ(ids_of(next_start(dir.path)).size(), 50u);

  // The first paste again: its three hands that went come back, and the
  // three of the smaller import go; the 47 files held stay as they were.
  st.paste_text = big;
  EXPECT_EQ(import_pasted_hands(st, 300, dir.path),
            (std::vector<ImportToast>{
                {"已导入 3 手真实手牌 √(不计入段位)", toast_colour::kSuccess},
                {"本地只保存最近 50 手:粘贴的 73 手中保留了最近的 50 手,移除了更早导入的 3 手", toast_colour::kWarning}}));
  EXPECT_EQ(import_report_text(*st.last_import),
            "已导入 3 手 · 已在列表中 47 手 · 解析失败 0 手 · 未保留 23 手 · 移除了更早导入的 3 手(本地只保存最近 50 手)");
  std::vector<std::string> listed = ids_of(st.hands), want = newest50;
  std::sort(listed.begin(), listed.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listed, want);
  EXPECT_EQ(ids_of(next_start(dir.path)).size(), 50u);
  const auto third = folder_files(dir.path);
  size_t unchanged = 0;
  for (const auto& [name, bytes] : third) {
    auto it = first.find(name);
    if (it != first.end() && it->second == bytes) ++unchanged;
    else EXPECT_TRUE(name.starts_with("hand-300-")) << name;
  }
  EXPECT_EQ(unchanged, 47u);

  // Once more: every hand is held, no file changes, nothing is removed.
  st.paste_text = big;
  EXPECT_EQ(import_pasted_hands(st, 400, dir.path),
            (std::vector<ImportToast>{{"本地只保存最近 50 手:粘贴的 73 手中保留了最近的 50 手", toast_colour::kWarning},
                                      {"这些手牌已在列表中,未重复导入", toast_colour::kWarning}}));
  EXPECT_EQ(import_report_text(*st.last_import),
            "已导入 0 手 · 已在列表中 50 手 · 解析失败 0 手 · 未保留 23 手(本地只保存最近 50 手)");
  EXPECT_EQ(folder_files(dir.path), third);
}

// The edges of a paste, through the page: a header in capitals ends the hand
// before it; a hand cut off before its end, or with a card group left open,
// fails and stores nothing; a chat line quoting a header splits nothing.
TEST(ReviewImported, EdgesOfAPasteThroughThePage) {
  const std::string won = testsupport::kMicroWonFromTheBigBlind;  // +13.0bb
  const std::string next = std::string("PokerStars Hand #") + testsupport::kHand2002Rest;  // +3.0bb
  std::string chat = won;
  chat.insert(chat.find("*** TURN ***"), "kobold77 said, \"see PokerStars Hand #123: lol\"\n");
  std::string open_river = testsupport::kMicroLostAtAShowdown;
  open_river.replace(open_river.find("*** RIVER ***"), std::string("*** RIVER *** [9d 5c 3h Qc] [6s]").size(),
                     "*** RIVER *** [4d Kh J");
  const std::string unsupported = "不支持的手牌头(仅支持「PokerStars Hand #」与「PokerStars Zoom Hand #」)";
  struct Case {
    std::string paste;
    std::string line;
    std::vector<std::pair<std::string, std::string>> rows;  // id, net shown
  } cases[] = {
      {std::string(testsupport::kHand1001) + "\nPOKERSTARS GAME #" + testsupport::kHand2002Rest,
       "已导入 1 手 · 已在列表中 0 手 · 解析失败 1 手;首个失败 #2002:" + unsupported,
       {{"1001", "-0.5bb"}}},
      {std::string(testsupport::kHand1001) + "\npokerstars hand #" + testsupport::kHand2002Rest,
       "已导入 2 手 · 已在列表中 0 手 · 解析失败 0 手",
       {{"1001", "-0.5bb"}, {"2002", "+3.0bb"}}},
      {won.substr(0, won.find("Hero collected") + 18) + next,
       "已导入 1 手 · 已在列表中 0 手 · 解析失败 1 手;首个失败 #214870013307:手牌记录不完整:缺少 *** SUMMARY ***",
       {{"2002", "+3.0bb"}}},
      {won.substr(0, won.find("Hero: bets $0.33") + 13) + "\n" + next,
       "已导入 1 手 · 已在列表中 0 手 · 解析失败 1 手;首个失败 #214870013307:手牌记录不完整:缺少 *** SUMMARY ***",
       {{"2002", "+3.0bb"}}},
      {open_river.substr(0, open_river.find("[4d Kh J") + 8) + next,
       "已导入 1 手 · 已在列表中 0 手 · 解析失败 1 手;首个失败 #214870020544:牌面「[4d Kh J」不完整(应为如 Ah/Kd/Qs)",
       {{"2002", "+3.0bb"}}},
      {open_river, "", {}},  // whole, but the group is open: nothing read
      {chat, "已导入 1 手 · 已在列表中 0 手 · 解析失败 0 手", {{"214870013307", "+13.0bb"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paste);
    TempDir dir;
    const ImportedHandsState st = after_import(dir.path, c.paste, 100);
    if (c.line.empty()) {
      EXPECT_EQ(st.import_message, std::optional<std::string>("牌面「[4d Kh J」不完整(应为如 Ah/Kd/Qs)"));
      EXPECT_FALSE(fs::exists(dir.path));
      continue;
    }
    ASSERT_TRUE(st.last_import.has_value());
    EXPECT_EQ(import_report_text(*st.last_import), c.line);
    std::vector<std::pair<std::string, std::string>> rows, stored;
    for (const ImportedHand& h : st.hands) rows.emplace_back(h.hand_id, imported_net_text(imported_net_bb(h)));
    for (const ImportedHand& h : next_start(dir.path)) stored.emplace_back(h.hand_id, imported_net_text(imported_net_bb(h)));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, c.rows);
  }
}

// Seats of a 6-max walk to the big blind; `empty` leaves one seat out.
std::string six_max_hand(int empty) {
  std::string t = "PokerStars Hand #250006: Hold'em No Limit ($0.01/$0.02 USD) - 2024/03/02 21:40:00 ET\n"
                  "Table 'Hydra' 6-max Seat #2 is the button\n";
  const char* names[] = {"", "P1", "P2", "P3", "Hero", "P5", "P6"};
  for (int no = 1; no <= 6; ++no)
    if (no != empty) t += "Seat " + std::to_string(no) + ": " + names[no] + " ($2 in chips)\n";
  t += "P3: posts small blind $0.01\n"
       "Hero: posts big blind $0.02\n"
       "*** HOLE CARDS ***\n"
       "Dealt to Hero [9s 8s]\n"
       "P3: folds\n"
       "Uncalled bet ($0.01) returned to Hero\n"
       "Hero collected $0.02 from pot\n"
       "*** SUMMARY ***\n"
       "Total pot $0.02 | Rake $0\n";
  const char* summary[] = {"",
                           "P1 folded before Flop (didn't bet)",
                           "P2 (button) folded before Flop (didn't bet)",
                           "P3 (small blind) folded before Flop",
                           "Hero (big blind) collected ($0.02)",
                           "P5 folded before Flop (didn't bet)",
                           "P6 folded before Flop (didn't bet)"};
  for (int no = 1; no <= 6; ++no)
    if (no != empty) t += "Seat " + std::to_string(no) + ": " + summary[no] + "\n";
  return t;
}


TEST(ReviewImported, RowShowsPlayersAtTheTable) {
  struct Case {
    std::string text;
    const char* title;
  } cases[] = {
      {six_max_hand(0), "#250006 · $0.01/$0.02 · 6人桌"},
      {six_max_hand(5), "#250006 · $0.01/$0.02 · 5人桌"},
      {kHeadsUp, "#250007 · $0.01/$0.02 · 2人桌"},
      // A small blind that is not half the big blind is shown as the header gives it.
      {testsupport::kSmallWonFromTheSmallBlind, "#226590117822 · $0.02/$0.05 · 3人桌"},
  };
  for (const Case& c : cases) {
    auto parsed = handhistory::parse_hand_history(c.text);
    ASSERT_TRUE(std::holds_alternative<handhistory::ReadHistory>(parsed));
    EXPECT_EQ(imported_row_title(std::get<handhistory::ReadHistory>(parsed).hands.at(0)), c.title);
  }
}

TEST(ReviewImported, HandThatCannotBeStoredIsNotListed) {
  TempDir dir;
  fs::create_directories(dir.path);
  const fs::path blocked = dir.path / "hands";
  std::ofstream(blocked) << "x";  // a file where the folder should be
  ImportedHandsState st;
  st.loaded = true;
  st.paste_text = hand_text("111") + hand_text("222");
  EXPECT_EQ(import_pasted_hands(st, 100, blocked),
            (std::vector<ImportToast>{{"2 手未能保存到本地,未加入列表", toast_colour::kError}}));
  EXPECT_TRUE(st.hands.empty());
  EXPECT_EQ(st.paste_text, hand_text("111") + hand_text("222"));  // kept for another try

  // No folder at all: the same.
  EXPECT_EQ(import_pasted_hands(st, 100, std::nullopt),
            (std::vector<ImportToast>{{"2 手未能保存到本地,未加入列表", toast_colour::kError}}));
  EXPECT_TRUE(st.hands.empty());
}

TEST(ReviewImported, ListedHandsReadBackAtTheNextStart) {
  TempDir dir;
  ImportedHandsState st;
  ensure_imported_hands_loaded(st, dir.path);
  // A big blind whose cents overflow is refused, not listed and not stored.
  st.paste_text = "PokerStars Hand #1: Hold'em (1e306/2e306)\nDealt to Hero [Ah Kd]\n";
  EXPECT_TRUE(import_pasted_hands(st, 100, dir.path).empty());
  EXPECT_TRUE(st.hands.empty());
  EXPECT_TRUE(st.import_message.has_value());

  // The largest storable amounts and a 300-digit id.
  const std::string long_id(300, '5');
  st.paste_text = std::string("PokerStars Hand #2: Hold'em (1e306/1e306)\n") + testsupport::kTableLine +
                  "Dealt to Hero [Ah Kd]\nHero collected 1.7e306 from pot\n" + testsupport::kSummaryEnd +
                  hand_text(long_id) + hand_text("1234");
  EXPECT_EQ(import_pasted_hands(st, 100, dir.path),
            (std::vector<ImportToast>{{"已导入 3 手真实手牌 √(不计入段位)", toast_colour::kSuccess}}));
  ASSERT_EQ(st.hands.size(), 3u);
  std::vector<ImportedHand> listed = st.hands;
  std::vector<ImportedHand> read = next_start(dir.path);
  auto by_id = [](const ImportedHand& a, const ImportedHand& b) { return a.hand_id < b.hand_id; };
  std::sort(listed.begin(), listed.end(), by_id);
  std::sort(read.begin(), read.end(), by_id);
  EXPECT_EQ(read, listed);
}

TEST(ReviewImported, LongPasteIsReadWhole) {
  TempDir dir;
  ImportedHandsState st;
  st.loaded = true;
  // A hand of over 4 MiB (table chat) whose net needs its last line.
  st.paste_text = "PokerStars Hand #9: Hold'em (1/2)\n" + std::string(testsupport::kTableLine) + "Dealt to Hero [Ah Kd]\nHero: posts big blind 2\n";
  const std::string chat = "Villain said, \"" + std::string(200, 'x') + "\"\n";
  while (st.paste_text.size() < (5u << 20)) st.paste_text += chat;
  st.paste_text += "Hero collected 3 from pot\n";
  st.paste_text += testsupport::kSummaryEnd;
  import_pasted_hands(st, 100, dir.path);
  ASSERT_EQ(st.hands.size(), 1u);
  EXPECT_EQ(st.hands[0].hero_net, 1);  // 3 won - 2 put in
}

TEST(ReviewImported, RiverEquityNeedsSevenDistinctCards) {
  ImportedHandsState st;
  ImportedHand h;
  h.hole = {48, 44};  // A♠ K♠
  h.board = {0, 5, 10, 15, 20};
  auto e = river_equity_for(st, h);
  ASSERT_TRUE(e.has_value());
  EXPECT_GT(*e, 0.0);
  EXPECT_LT(*e, 1.0);
  ASSERT_TRUE(st.river_equity.has_value());
  EXPECT_EQ(st.river_equity->first, h);

  ImportedHand dup = h;
  dup.board[0] = 48;
  EXPECT_FALSE(river_equity_for(st, dup).has_value());
  ImportedHand flop = h;
  flop.board.resize(3);
  EXPECT_FALSE(river_equity_for(st, flop).has_value());
  ImportedHand bad = h;
  bad.board[0] = 200;
  EXPECT_FALSE(river_equity_for(st, bad).has_value());

  EXPECT_EQ(river_equity_text(0.5123), "river 决策点:你的 equity vs premium 范围 = 51.2%");
  EXPECT_EQ(river_equity_colour(0.55), palette::kGreen);
  EXPECT_EQ(river_equity_colour(0.45), palette::kAmber);
  EXPECT_EQ(river_equity_colour(0.449), palette::kRed);
}

}  // namespace
