/*
 * Follows a saved scenario from its name to its file and back. The name becomes a file stem, the
 * folder is derived from the settings path, and the spec and range become JSON text that
 * parse_scenario turns back into a scenario or an error. The range is stored as whole percentages,
 * so a round trip keeps the percentages exactly but not the finer weights behind them. Only the
 * listing test touches the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "app/solver/scenario_files.h"
#include "solve/range.h"
#include "util/file.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using app::solver::parse_scenario;
using app::solver::SavedScenario;
using app::solver::serialise_scenario;

// Owns a folder for one test, created at once so that files can be written straight away. The
// removal takes an error_code because an exception leaving a destructor would end the program.
struct TempDir {
  fs::path path;
  TempDir() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("wb-records-" + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Spaces go along with the forbidden characters, including the ideographic space U+3000 and the
// no-break space U+00A0. Names of only dots and slashes come out empty, so a caller has to be
// ready for an empty stem.
TEST(SolverRecords, FileStemDropsForbiddenCharactersAndKeeps24) {
  const struct {
    std::string name, want;
  } cases[] = {
      {"my: spot/1 ", "myspot1"},
      {"  / \\ // ", ""},
      {"abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrstuvwx"},
      {"中文场景 名", "中文场景名"},
      {"a*b?c<d>e|f\"g", "abcdefg"},
      {"..", ""},
      {"./..", ""},
      {"\u3000x\u00a0y", "xy"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::solver::scenario_file_stem(c.name), c.want) << c.name;
  // 24 characters, not bytes.
  EXPECT_EQ(app::solver::scenario_file_stem(std::string(30 * 1, 'x')).size(), 24u);
  // Each of these characters takes three bytes in UTF-8, so 24 of them make 72 bytes; cutting by
  // bytes could split one in the middle.
  std::string many_cjk;
  for (int i = 0; i < 30; ++i) many_cjk += "中";
  EXPECT_EQ(app::solver::scenario_file_stem(many_cjk).size(), 24u * 3);
}

TEST(SolverRecords, ScenarioFolderIsNextToTheSettingsFile) {
  EXPECT_EQ(app::solver::solver_scenario_dir(fs::path("/home/u/.config/x/config.json")),
            std::optional<fs::path>(fs::path("/home/u/.config/x/solver")));
  // A bare file name has no parent folder, so there is no place for the scenarios either.
  EXPECT_EQ(app::solver::solver_scenario_dir(fs::path("config.json")), std::nullopt);
}

TEST(SolverRecords, DefaultPageWritesTheDocumentedFile) {
  auto premium = solve::lookup_preset_range("premium");
  ASSERT_TRUE(premium);
  SavedScenario sc{app::solver::WorkbenchUiSpec{}, app::solver::range_to_pct(*premium)};
  auto text = serialise_scenario(sc);
  ASSERT_FALSE(text.error);
  // Pins the two-space indentation and street as the first key, which a check on the parsed values
  // could not see.
  EXPECT_NE(text.text.find("\n  \"spec\": {\n    \"street\": \"river\""), std::string::npos);
  auto parsed = util::parse_json(text.text);
  ASSERT_TRUE(parsed.ok());
  const util::Json& spec = parsed.value["spec"];
  EXPECT_EQ(spec["bet1"], 0.5);
  EXPECT_EQ(spec["bet2"], 1.0);
  EXPECT_EQ(spec["max_raises"], 2);
  EXPECT_EQ(spec["buckets"], 25);
  EXPECT_EQ(spec["deals"], 5000);
  EXPECT_EQ(spec["iters"], 200000);
  EXPECT_EQ(spec["seed"], 42);
  EXPECT_EQ(spec["algo_es"], true);
  EXPECT_TRUE(spec["nodelock"].is_null());
  EXPECT_EQ(spec["stack"], 100.0);
  const util::Json& pct = parsed.value["range_pct"];
  ASSERT_EQ(pct.size(), 169u);
  for (size_t i = 0; i < 169; ++i) EXPECT_EQ(pct[i].get<int>(), (*premium)[i] > 0 ? 100 : 0) << i;
  // Keys in the written order.
  const size_t street = text.text.find("\"street\""), stack = text.text.find("\"stack\""),
               lock = text.text.find("\"nodelock\""), range = text.text.find("\"range_pct\"");
  EXPECT_LT(street, lock);
  EXPECT_LT(lock, stack);
  EXPECT_LT(stack, range);
}

// 0.333 becomes 33, and 0.005, half a percent, rounds up to 1 instead of vanishing. The spec is
// compared for equality after the round trip, so the thirds in the lock rows must be written with
// enough digits to give the same doubles again.
TEST(SolverRecords, RoundTripWithLockAndPercentRounding) {
  app::solver::WorkbenchUiSpec spec;
  spec.street = app::solver::StreetScope::FlopTurnRiver;
  spec.bet1 = 0.33;
  spec.nodelock = app::solver::UiNodelock{1, {{0.2, 0.3, 0.5}, {1.0 / 3, 1.0 / 3, 1.0 / 3}}};
  spec.stack = 57.25;
  app::solver::RangeWeights range{};
  range[0] = 0.333;
  range[1] = 0.005;
  range[2] = 1.0;
  const auto pct = app::solver::range_to_pct(range);
  EXPECT_EQ(pct[0], 33);
  EXPECT_EQ(pct[1], 1);
  EXPECT_EQ(pct[2], 100);
  auto text = serialise_scenario({spec, pct});
  ASSERT_FALSE(text.error);
  auto back = parse_scenario(text.text);
  ASSERT_TRUE(back.scenario) << back.error;
  EXPECT_EQ(back.scenario->spec, spec);
  EXPECT_EQ(back.scenario->range_pct, pct);
}

// The two-entry range is enough here because the reader does not check the length; the page deals
// with a short range when it loads one.
std::string spec_json(const std::string& inner) {
  return "{\"spec\": {" + inner + "}, \"range_pct\": [1, 2]}";
}

// Leaves out stack and nodelock so that a case can append either. street has to stay first: the
// preflop case cuts everything up to the first comma and puts its own street there.
const std::string kBase =
    "\"street\":\"turn_river\",\"bet1\":1,\"bet2\":2,\"max_raises\":1,\"buckets\":30,\"deals\":700,\"iters\":1000000,"
    "\"seed\":7,\"algo_es\":false";

// A missing stack means 100, a missing or null nodelock means no lock, and unknown fields are
// passed over. A missing seed, a repeated field or a wrong type refuses the whole file, with an
// error that names the trouble.
TEST(SolverRecords, ReaderDefaultsAndRefusals) {
  {
    auto p = parse_scenario(spec_json(kBase + ",\"extra\":[1]"));
    ASSERT_TRUE(p.scenario) << p.error;
    EXPECT_EQ(p.scenario->spec.stack, 100.0);
    EXPECT_FALSE(p.scenario->spec.nodelock);
    EXPECT_EQ(p.scenario->spec.street, app::solver::StreetScope::TurnRiver);
    EXPECT_EQ(p.scenario->spec.bet1, 1.0);
    EXPECT_EQ(p.scenario->range_pct.size(), 2u);
  }
  EXPECT_TRUE(parse_scenario(spec_json(kBase + ",\"nodelock\":null")).scenario);

  const struct {
    std::string text, needle;
  } bad[] = {
      {spec_json("\"street\":\"river\",\"bet1\":1,\"bet2\":2,\"max_raises\":1,\"buckets\":30,\"deals\":700,"
                 "\"iters\":1,\"algo_es\":false"),
       "missing field `seed`"},
      {spec_json(kBase + ",\"bet1\":3"), "duplicate"},
      {spec_json(kBase + ",\"stack\":\"x\""), "stack"},
      {spec_json("\"street\":\"preflop\"," + kBase.substr(kBase.find(',') + 1)), "street"},
      {"{\"spec\": {" + kBase + "}, \"range_pct\": [256]}", "range_pct"},
      {"{\"spec\": {" + kBase + "}, \"range_pct\": [-1]}", "range_pct"},
      {"{\"spec\": {" + kBase + "}}", "missing field `range_pct`"},
      {spec_json(kBase + ",\"nodelock\":{\"player\":0,\"rows\":[[1,2]]}"), "rows"},
      {spec_json(kBase + ",\"nodelock\":{\"rows\":[]}"), "missing field `player`"},
      {spec_json(kBase + ",\"nodelock\":{\"player\":0.5,\"rows\":[]}"), "player"},
      {spec_json(kBase) + " x", ""},
  };
  for (const auto& c : bad) {
    auto p = parse_scenario(c.text);
    EXPECT_FALSE(p.scenario) << c.text;
    EXPECT_FALSE(p.error.empty());
    EXPECT_NE(p.error.find(c.needle), std::string::npos) << p.error;
  }
  // A fractional or negative count.
  std::string frac = kBase;
  // 12 is the length of the replaced text with its quotes. A wrong length would leave broken JSON,
  // and the refusal would no longer be about the fraction.
  frac.replace(frac.find("\"buckets\":30"), 12, "\"buckets\":3.5");
  EXPECT_FALSE(parse_scenario(spec_json(frac)).scenario);
  std::string neg = kBase;
  neg.replace(neg.find("\"deals\":700"), 11, "\"deals\":-700");
  EXPECT_FALSE(parse_scenario(spec_json(neg)).scenario);
}

// The order is by bytes: "B" is 0x42 and comes before "a" at 0x61, and the UTF-8 bytes of 中 are
// higher than both. A missing folder or no folder at all gives an empty list, not an error.
TEST(SolverRecords, ListingTakesLowerCaseJsonSortedByStem) {
  TempDir dir;
  for (const char* name : {"B.json", "a.json", "中.json", "x.JSON", "readme.txt"})
    ASSERT_TRUE(util::write_file_atomic(dir.path / name, "{}"));
  const auto list = app::solver::list_saved_scenarios(dir.path);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].stem, "B");
  EXPECT_EQ(list[1].stem, "a");
  EXPECT_EQ(list[2].stem, "中");
  EXPECT_EQ(list[1].path, dir.path / "a.json");
  EXPECT_TRUE(app::solver::list_saved_scenarios(dir.path / "missing").empty());
  EXPECT_TRUE(app::solver::list_saved_scenarios(std::nullopt).empty());
}

}  // namespace
