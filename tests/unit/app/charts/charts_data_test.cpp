/*
 * Checks the data and wording behind the starting-hand charts, without drawing anything. The
 * built-in asset gives opening and defence frequencies plus teaching texts, while matrix
 * configurations come from JSON files in a folder. A page state (calibre, mode, position or
 * matchup, selected hand) decides which chart is read, and from there frequencies turn into cells,
 * bars, labels and advice. Many expected values come from the built-in asset itself, so editing
 * its data or texts can fail tests here without a change in code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "app/charts/advice.h"
#include "app/charts/chart_data.h"
#include "app/charts/chart_focus.h"
#include "app/charts/matrix.h"
#include "app/charts/page_state.h"
#include "app/charts/spots.h"
#include "util/text.h"

using namespace app::charts;

namespace {

using T = ChartTier;
using A = ChartAction;

TEST(ChartData, BuiltInOpenRatesMatchTheTeachingTable) {
  const Asset& a = builtin_chart_asset();
  // Opening rates in percent per position. The computed rate is rounded to one decimal first, so
  // 17.9 stands for values from 17.85 up to 17.95.
  const std::pair<const char*, double> want[] = {{"UTG", 14.0}, {"MP", 17.9}, {"MP1", 18.3},
                                                  {"MP2", 20.5}, {"MP3", 22.4}, {"HJ", 24.1},
                                                  {"CO", 27.5},  {"BTN", 43.9}, {"SB", 40.0}};
  for (const auto& [pos, pct] : want) {
    ASSERT_TRUE(a.rfi.count(pos)) << pos;
    EXPECT_NEAR(std::round(open_rate_percent(a.rfi.at(pos)) * 10) / 10, pct, 1e-9) << pos;
  }
  // 13 pairs, 78 suited and 78 offsuit classes make 169.
  EXPECT_EQ(a.rationales.hand_class.size(), 169u);
}

// From high to low, so a smaller index means a higher rank.
constexpr std::string_view kRanks = "AKQJT98765432";

// The classes a group's label names between its full-width brackets:
// "中对（77-99）" gives 99 88 77, "高对（TT+/JJ+/QQ+）" TT up to AA,
// "同花高张（KQs/QJs 类）" KQs and QJs.
std::vector<std::string> classes_named_by(std::string_view label) {
  // find gives byte offsets, and a full-width bracket takes several bytes in UTF-8. The marker's
  // whole size is therefore skipped, not one character. A label without both brackets in order
  // names nothing.
  const size_t open = label.find("（"), close = label.find("）");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  std::string_view inside = label.substr(open + std::string_view("（").size());
  inside = inside.substr(0, inside.find("）"));
  // Drops the closing word, so that "KQs/QJs 类" leaves two plain tokens.
  if (const size_t kind = inside.find(" 类"); kind != std::string_view::npos) inside = inside.substr(0, kind);
  std::vector<std::string> out;
  // Takes the two ranks in either order. For 7 and 9 the indexes are 7 and 5, so it adds 99, 88,
  // 77. An unknown rank makes lo npos, and the loop then adds nothing.
  auto pairs_between = [&](char a, char b) {
    const size_t hi = std::min(kRanks.find(a), kRanks.find(b)), lo = std::max(kRanks.find(a), kRanks.find(b));
    for (size_t i = hi; i <= lo && lo != std::string_view::npos; ++i) out.push_back(std::string(2, kRanks[i]));
  };
  size_t from = 0;
  // The last token has no slash after it: slash becomes the size, from ends up one past it, and
  // the loop stops. The <= also lets a text that ends in a slash give a final empty token.
  while (from <= inside.size()) {
    const size_t slash = std::min(inside.find('/', from), inside.size());
    const std::string_view tok = inside.substr(from, slash - from);
    // A form like QQ+ means that pair and the higher ones. Overlapping tokens such as TT+/JJ+ add
    // some pairs twice, which does no harm because the names are just looked up.
    if (tok.size() == 3 && tok[0] == tok[1] && tok[2] == '+') {
      pairs_between('A', tok[0]);
    } else if (tok.size() == 5 && tok[2] == '-' && tok[0] == tok[1] && tok[3] == tok[4]) {
      pairs_between(tok[0], tok[3]);
    } else {
      // Anything else is taken as a class name as it stands, so a misspelt token shows up later as
      // a class missing from the asset.
      out.push_back(std::string(tok));
    }
    from = slash + 1;
  }
  return out;
}

TEST(ChartData, EveryClassALabelNamesSitsInThatGroup) {
  // Tries the helper on known labels first, since the loop below relies on it.
  ASSERT_EQ(classes_named_by("中对（77-99）"), (std::vector<std::string>{"99", "88", "77"}));
  ASSERT_EQ(classes_named_by("x（QQ+/A5s 类）"), (std::vector<std::string>{"AA", "KK", "QQ", "A5s"}));
  const Asset& a = builtin_chart_asset();
  // Without this an empty table would pass, as the loop would have nothing to check.
  ASSERT_FALSE(a.rationales.classes.empty());
  for (const auto& [group, info] : a.rationales.classes) {
    const std::vector<std::string> named = classes_named_by(info.label);
    // A label that names no class would otherwise escape the inner loop unnoticed.
    EXPECT_FALSE(named.empty()) << group << ": " << info.label;
    for (const std::string& hand : named) {
      const auto it = a.rationales.hand_class.find(hand);
      ASSERT_NE(it, a.rationales.hand_class.end()) << info.label << " names " << hand;
      EXPECT_EQ(it->second, group) << info.label << " names " << hand;
    }
  }
}

// The groups the teaching texts describe: broadways with an ace are broadways,
// not lone aces with weak kickers; what no chart opens before the button and
// is no connector is junk.
TEST(ChartData, ClassesSitInTheGroupTheirTeachingTextDescribes) {
  // Several rows sit on the border between two groups: ATo is a broadway but A9o an offsuit ace,
  // TT is premium but 99 a middle pair. The suited-connector group reaches beyond neighbouring
  // ranks: it takes K5s, Q7s, T6s and 95s, while K4s, Q6s, T5s and 94s are junk.
  const std::pair<const char*, std::vector<const char*>> want[] = {
      {"offsuit-broadway", {"AKo", "AQo", "AJo", "ATo", "KQo", "JTo"}},
      {"offsuit-ace", {"A9o", "A2o"}},
      {"suited-broadway", {"AKs", "AQs", "AJs", "ATs", "KQs", "JTs"}},
      {"suited-ace", {"A9s", "A5s", "A2s"}},
      {"premium-pair", {"AA", "TT"}},
      {"mid-pair", {"99", "88", "77"}},
      {"low-pair", {"66", "22"}},
      {"suited-connector", {"K9s", "K5s", "Q7s", "T6s", "95s", "43s", "32s"}},
      {"junk", {"K4s", "K3s", "K2s", "Q6s", "Q5s", "Q4s", "Q3s", "Q2s", "J6s", "J5s", "J4s", "J3s", "J2s", "T5s",
                "T4s", "T3s", "T2s", "94s", "93s", "92s", "84s", "83s", "82s", "73s", "72s", "63s", "62s", "52s",
                "42s", "K9o", "72o", "32o"}},
  };
  const Asset& a = builtin_chart_asset();
  EXPECT_EQ(a.rationales.hand_class.size(), 169u);
  for (const auto& [group, hands] : want)
    for (const char* hand : hands) {
      ASSERT_TRUE(a.rationales.hand_class.count(hand)) << hand;
      EXPECT_EQ(a.rationales.hand_class.at(hand), group) << hand;
    }
}

// Junk is "folded except in the widest button and small-blind steals".
TEST(ChartData, NoJunkClassOpensBeforeTheButton) {
  const Asset& a = builtin_chart_asset();
  size_t junk = 0;
  for (const auto& [hand, group] : a.rationales.hand_class) {
    if (group != "junk") continue;
    ++junk;
    // BTN and SB are left out on purpose, as junk may be opened there.
    for (const char* pos : {"UTG", "MP", "MP1", "MP2", "MP3", "HJ", "CO"}) {
      ASSERT_TRUE(a.rfi.count(pos)) << pos;
      EXPECT_EQ(freq_of(a.rfi.at(pos), hand), 0.0f) << hand << " opens from " << pos;
    }
  }
  // If the group were renamed, the loop would skip every class; the count keeps the test from
  // passing on nothing.
  EXPECT_GT(junk, 0u);
}

TEST(ChartData, CellRulesPerTier) {
  // Standard and Full show the frequency as it is, while Simple turns a mix into a plain yes or
  // no. Opening KJo at 0.7 becomes a full open and 33 at 0.2 a fold. In defence, KJs calling at
  // 0.8 becomes a full call, but AQs, a 3bet at 0.7, becomes a fold, so the rule for opens doesn't
  // carry over to 3bets. Spot names match exactly: utg, an empty name and an unknown matchup give
  // a fold with 0.
  struct Case {
    bool defence;
    const char* spot;
    const char* hand;
    T tier;
    CellAction want;
  };
  const Case cases[] = {
      {false, "UTG", "KJo", T::Simple, {A::Open, 1.0f}},
      {false, "UTG", "KJo", T::Standard, {A::Open, 0.7f}},
      {false, "UTG", "33", T::Simple, {A::Fold, 0.0f}},
      {false, "UTG", "33", T::Full, {A::Open, 0.2f}},
      {false, "MP", "A4s", T::Simple, {A::Open, 1.0f}},
      {false, "utg", "AA", T::Full, {A::Fold, 0.0f}},
      {false, "", "AA", T::Simple, {A::Fold, 0.0f}},
      {true, "BB-vs-MP", "TT", T::Standard, {A::ThreeBet, 0.5f}},
      {true, "BB-vs-MP", "TT", T::Simple, {A::Fold, 0.0f}},
      {true, "BB-vs-HJ", "AQs", T::Full, {A::ThreeBet, 0.7f}},
      {true, "BB-vs-HJ", "AQs", T::Simple, {A::Fold, 0.0f}},
      {true, "HJ-vs-UTG", "AKs", T::Simple, {A::ThreeBet, 1.0f}},
      {true, "HJ-vs-UTG", "QQ", T::Simple, {A::Fold, 0.0f}},
      {true, "BB-vs-UTG", "KJs", T::Simple, {A::Call, 1.0f}},
      {true, "BB-vs-UTG", "KJs", T::Standard, {A::Call, 0.8f}},
      {true, "XX-vs-UTG", "AA", T::Standard, {A::Fold, 0.0f}},
  };
  for (const Case& c : cases) {
    const CellAction got = c.defence ? defense_cell_action(c.spot, c.hand, c.tier) : rfi_cell_action(c.spot, c.hand, c.tier);
    EXPECT_EQ(got, c.want) << c.spot << " " << c.hand << " tier " << int(c.tier);
  }
  // The bars take no tier and give the chart's own pair, 3bet share first and call share second.
  // An unknown spot gives two zeros.
  EXPECT_EQ(defense_cell_bars("BB-vs-UTG", "KJs"), std::make_pair(0.0f, 0.8f));
  EXPECT_EQ(rfi_cell_bars("nowhere", "AA"), std::make_pair(0.0f, 0.0f));
}

TEST(ChartData, ReadingRules) {
  // The rationales object is left open here. The takeaway can then be added inside it or left out,
  // and the closing braces follow at the place of use.
  const std::string base_r =
      R"("rationales":{"classes":{"junk":{"label":"x","why":"y"}},"hand_class":{},"spot_notes":{})";
  const std::string take = R"(,"takeaway":{"rfi":"a","defense":"b"})";
  // Without defense_notes: valid with an empty table.
  auto ok = parse_chart_asset(R"({"rfi":{"UTG":{"AA":1,"AA":0.5}},"defense":{},)" + base_r + take + "}}");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->rationales.defense_notes.empty());
  EXPECT_FLOAT_EQ(ok->rfi.at("UTG").at("AA"), 0.5f);  // a repeated table key: later wins
  EXPECT_FALSE(parse_chart_asset(R"({"rfi":{},"defense":{},)" + base_r + "}}"));  // no takeaway
  // Repeated keys are treated by level: a hand repeated in a table takes the later value, but a
  // repeated section is refused, as is a repeated threebet within a matchup below.
  EXPECT_FALSE(parse_chart_asset(R"({"rfi":{},"rfi":{},"defense":{},)" + base_r + take + "}}"));
  // A frequency must be a number; the text "1" is not converted.
  EXPECT_FALSE(parse_chart_asset(R"({"rfi":{"UTG":{"AA":"1"}},"defense":{},)" + base_r + take + "}}"));
  EXPECT_FALSE(parse_chart_asset(
      R"({"rfi":{},"defense":{"BB-vs-UTG":{"threebet":{},"threebet":{},"call":{}}},)" + base_r + take + "}}"));
}

TEST(ChartSpots, PositionOrderAndMatchups) {
  // Names match exactly, and an unknown one gets 99, which puts it behind the known seats. LJ and
  // MP1 are two names for one place in the order.
  EXPECT_EQ(position_order("UTG"), 0);
  EXPECT_EQ(position_order("utg"), 99);
  EXPECT_EQ(position_order("UTG "), 99);
  EXPECT_EQ(position_order(""), 99);
  EXPECT_EQ(position_order("STR"), 10);
  EXPECT_EQ(position_order("LJ"), position_order("MP1"));
  // The matchups come in alphabetical order, and page.matchup is an index into this list, so
  // adding one can shift the meaning of an index.
  const std::vector<std::string> want = {"BB-vs-BTN", "BB-vs-CO",   "BB-vs-HJ",   "BB-vs-MP",
                                         "BB-vs-SB",  "BB-vs-UTG",  "BTN-vs-MP",  "BTN-vs-UTG",
                                         "CO-vs-UTG", "HJ-vs-UTG",  "SB-vs-BTN",  "SB-vs-CO"};
  EXPECT_EQ(list_defense_matchups(), want);
  app::charts::ChartPageState page;
  page.mode = 1;
  // One past the last of the twelve entries: the name is empty rather than an error.
  page.matchup = 12;
  EXPECT_EQ(format_spot_name(page, want), "");
  page.matchup = 5;
  EXPECT_EQ(format_spot_name(page, want), "BB-vs-UTG");
  // Mode 0 reads position and ignores the matchup still set from before.
  page.mode = 0;
  page.position = 7;
  EXPECT_EQ(format_spot_name(page, want), "BTN");
  EXPECT_EQ(matchup_display("BB-vs-UTG"), "BB vs UTG");
}

TEST(ChartSpots, MatrixNamesAndOrder) {
  // The part before the colon of a spot key picks the wording, and the seats in the rest fill it.
  // A rest whose shape doesn't fit, such as UTG-CO for an open, is returned unchanged.
  EXPECT_EQ(format_matrix_spot_name("rfi", "UTG"), "UTG 开池");
  EXPECT_EQ(format_matrix_spot_name("vs_open", "BB-vs-UTG"), "BB 防 UTG 开池");
  EXPECT_EQ(format_matrix_spot_name("vs_3bet", "UTG-vs-BTN"), "UTG 被 BTN 3bet");
  EXPECT_EQ(format_matrix_spot_name("vs_4bet", "BTN-vs-UTG"), "BTN(3bet) 被 UTG 4bet");
  EXPECT_EQ(format_matrix_spot_name("open_call", "UTG-CO-BB"), "UTG开+CO跟 · BB 行动");
  EXPECT_EQ(format_matrix_spot_name("open_3bet", "UTG-CO-BTN"), "UTG开+CO 3bet · BTN 行动");
  EXPECT_EQ(format_matrix_spot_name("rfi", "UTG-CO"), "UTG-CO");
  EXPECT_EQ(format_matrix_spot_name("rfi", ""), "");

  MatrixConfig cfg;
  // Keys chosen to confuse a loose prefix match: vs_openers:BB must not count as vs_open, and
  // rfiUTG has no colon and belongs nowhere. The key rfi: is valid with an empty rest.
  for (const char* k : {"vs_open:BB-vs-UTG", "vs_open:SB-vs-UTG", "vs_open:BB-vs-BTN", "vs_openers:BB",
                        "vs_3bet:UTG-vs-BTN", "vs_3bet:UTG+BTN", "rfi:", "rfiUTG", "rfi:MP1", "rfi:LJ"})
    cfg.spots[k] = MatrixSpot{};
  // Seats go in table order, not by alphabet: SB comes before BB, and UTG before BTN.
  const std::vector<SpotLabel> vs_open = {
      {"SB-vs-UTG", "SB 防 UTG 开池"}, {"BB-vs-UTG", "BB 防 UTG 开池"}, {"BB-vs-BTN", "BB 防 BTN 开池"}};
  EXPECT_EQ(build_matrix_spot_labels(cfg, "vs_open"), vs_open);
  const auto three = build_matrix_spot_labels(cfg, "vs_3bet");
  // UTG+BTN doesn't have the usual shape but is still listed.
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0].rest, "UTG+BTN");
  const auto rfi = build_matrix_spot_labels(cfg, "rfi");
  ASSERT_EQ(rfi.size(), 3u);
  // The empty rest is listed first although position_order gives it 99, so open spots are not
  // sorted by that number alone. LJ and MP1 share a number, and LJ comes first.
  EXPECT_EQ(rfi[0].rest, "");
  EXPECT_EQ(rfi[1].rest, "LJ");
  EXPECT_TRUE(build_matrix_spot_labels(cfg, "vs_4bet").empty());

  MatrixIndex idx;
  // Calibre 0 is the built-in chart and a higher number n means configs[n - 1]. With two entries,
  // 2 is the last valid choice and 3 gives a dash, as does a missing index. A capital S as the
  // third field adds the straddle prefix; a small s does not.
  idx.configs = {{"a", "Six", "S", 0}, {"b", "Nine", "s", 0}};
  EXPECT_EQ(chart_calibre_label(0, idx), "教学口径 v1");
  EXPECT_EQ(chart_calibre_label(2, idx), "Nine");
  EXPECT_EQ(chart_calibre_label(3, idx), "—");
  EXPECT_EQ(chart_calibre_label(1, std::nullopt), "—");
  EXPECT_EQ(calibre_entry_text(idx.configs[0]), "[带straddle] Six");
  EXPECT_EQ(calibre_entry_text(idx.configs[1]), "Nine");
}

TEST(ChartMatrix, ReadingRules) {
  // An entry needs an id and a label, while the list itself may be missing. The spots count must
  // be a whole number of at least 0, and a repeated id is refused rather than overwritten.
  EXPECT_TRUE(parse_matrix_index(R"({"configs":[{"id":"a","label":"A"}]})"));
  EXPECT_TRUE(parse_matrix_index(R"({})")->configs.empty());
  EXPECT_FALSE(parse_matrix_index(R"({"configs":[{"id":"a"}]})"));
  EXPECT_FALSE(parse_matrix_index(R"({"configs":[{"id":"a","label":"A","spots":-1}]})"));
  EXPECT_FALSE(parse_matrix_index(R"({"configs":[{"id":"a","label":"A","spots":1.5}]})"));
  EXPECT_FALSE(parse_matrix_index(R"({"configs":[{"id":"a","id":"b","label":"A"}]})"));
  // The meta part may be left out and a null note reads as no note, but spots is required and the
  // values of a hand must be numbers.
  auto cfg = parse_matrix_config(R"({"spots":{"rfi:UTG":{"hands":{"AA":{"in_range":1}},"note":null}}})");
  ASSERT_TRUE(cfg);
  EXPECT_TRUE(cfg->meta.label.empty());
  EXPECT_FALSE(cfg->spots.at("rfi:UTG").note);
  EXPECT_FALSE(parse_matrix_config(R"({"meta":{}})"));
  EXPECT_FALSE(parse_matrix_config(R"({"spots":{"rfi:UTG":{"hands":{"AA":{"raise":"x"}}}}})"));
  // An id becomes part of a file name, so one that could lead out of the folder is refused.
  EXPECT_FALSE(is_safe_config_id("../x"));
  EXPECT_FALSE(is_safe_config_id(".."));
  EXPECT_TRUE(is_safe_config_id("nine-max"));
}

TEST(ChartMatrix, FolderSearch) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("charts-test-" + std::to_string(::getpid()));
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  // The stream is a temporary, so the file is closed and complete at the end of the statement,
  // before the search reads it.
  std::ofstream(root / "b" / "index.json") << R"({"configs":[{"id":"x","label":"X"}]})";
  std::ofstream(root / "b" / "x.json") << R"({"meta":{"label":"L"},"spots":{}})";
  // Folder a exists but has no index.json, so the search passes on to b.
  EXPECT_EQ(first_dir_with_chart_index({root / "a", root / "b"}), root / "b");
  EXPECT_FALSE(first_dir_with_chart_index({root / "a"}));
  ::setenv("VELMOR_CHART_CONFIGS", (root / "b").c_str(), 1);
  EXPECT_EQ(find_chart_configs_dir(), root / "b");
  auto idx = load_matrix_index();
  ASSERT_TRUE(idx);
  auto cfg = load_matrix_config(idx->configs.at(0));
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->meta.label, "L");
  // From folder b this path leads to the x.json written above. The load must therefore fail
  // because of the id, not because the file is missing.
  EXPECT_FALSE(load_matrix_config({"../b/x", "X", "", 0}));
  ::setenv("VELMOR_CHART_CONFIGS", (root / "a").c_str(), 1);
  // A folder named by the variable but without an index is not used. The search may still find
  // another folder on the machine, so just this one is ruled out.
  EXPECT_NE(find_chart_configs_dir(), std::optional<fs::path>(root / "a"));
  ::unsetenv("VELMOR_CHART_CONFIGS");
  fs::remove_all(root);
}

// Fills AKs alone; asking the spot about another hand shows how a missing one is treated.
MatrixSpot spot_with(HandValues v) {
  MatrixSpot s;
  s.hands["AKs"] = std::move(v);
  return s;
}

TEST(ChartMatrix, HandSharesAndTexts) {
  // In range means above 0.5, so exactly 0.5 is out and the raise share no longer matters.
  EXPECT_EQ(matrix_mix_text(spot_with({{"in_range", 0.5f}, {"raise", 1.0f}}), "AKs"), "不在到达范围(弃牌)");
  // All-in counts as raising: 0.6 + 0.2 gives 80%. With the 30% call the sum is 110%, and the fold
  // share stops at 0 instead of going negative. The shares are not scaled by in_range.
  EXPECT_EQ(matrix_mix_text(spot_with({{"in_range", 0.51f}, {"raise", 0.6f}, {"allin", 0.2f}, {"call", 0.3f}}), "AKs"),
            "加注 80% · 跟注 30% · 弃牌 0%");
  EXPECT_EQ(matrix_mix_text(spot_with({{"in_range", 0.9f}, {"raise", 0.6f}, {"allin", 0.3f}, {"call", 0.3f}}), "AKs"),
            "加注 90% · 跟注 30% · 弃牌 0%");
  EXPECT_EQ(matrix_mix_text(MatrixSpot{}, "AKs"), "不在到达范围(弃牌)");

  MatrixSpot s;
  // With both rates set the open rate wins; the continue rate is used when there is no open rate,
  // and without either the text is empty.
  s.open_pct = 27.5;
  s.continue_pct = 60;
  EXPECT_EQ(matrix_rate_text(s), "开池率 27.5%");
  s.open_pct.reset();
  EXPECT_EQ(matrix_rate_text(s), "继续率 60.0%");
  s.continue_pct.reset();
  EXPECT_EQ(matrix_rate_text(s), "");
  EXPECT_EQ(precision_badge("base"), "提取原值(面板校验≤1.3pp)");
  EXPECT_EQ(precision_badge(""), "推导口径");

  // Raise and all-in add up to 1.2, which is capped at 1. The hover text therefore says 100%, with
  // 50% of it as all-in.
  const MatrixSpot allin = spot_with({{"in_range", 1.0f}, {"raise", 0.7f}, {"allin", 0.5f}});
  const MatrixCell c0 = matrix_cell(allin, "AKs", T::Simple);
  EXPECT_FLOAT_EQ(c0.e, 1.0f);
  EXPECT_EQ(c0.action, A::Open);
  EXPECT_FLOAT_EQ(c0.f, 1.0f);
  EXPECT_EQ(matrix_hover_text("AKs", c0), "AKs\n加注 100%(含全下 50%) · 跟注 0%");
  const MatrixCell out = matrix_cell(allin, "AA", T::Full);
  // A hand the spot doesn't list is out of range, and its label has no number even in the Full
  // tier.
  EXPECT_FALSE(out.in_range);
  EXPECT_EQ(matrix_cell_label("AA", T::Full, out), "AA");
  EXPECT_EQ(matrix_hover_text("AA", out), "AA\n不在到达范围(本口径下已弃)");
  // In range but with no raise or call: the hand counts as folded and its label has no number
  // either.
  const MatrixCell folded = matrix_cell(spot_with({{"in_range", 1.0f}}), "AKs", T::Full);
  EXPECT_EQ(matrix_cell_label("AKs", T::Full, folded), "AKs");
  EXPECT_EQ(matrix_hover_text("AKs", folded), "AKs\n弃牌");
}

TEST(ChartAdvice, Sentences) {
  EXPECT_EQ(rfi_advice_sentence("AA", "UTG", 1.0f), "AA 在 UTG 是标准开池(口径 100% 加注)。");
  EXPECT_EQ(rfi_advice_sentence("KJo", "UTG", 0.7f), "KJo 在 UTG 是边界混合牌:约 70% 开池、其余弃牌——两手准备都合理。");
  EXPECT_EQ(rfi_advice_sentence("72o", "UTG", 0.0f), "72o 在 UTG 不进开池范围,标准动作是弃牌。");
  // The wording changes at 0.85: that value is still a standard open, 0.84 already a mix.
  EXPECT_NE(rfi_advice_sentence("X", "UTG", 0.85f).find("标准开池"), std::string::npos);
  EXPECT_NE(rfi_advice_sentence("X", "UTG", 0.84f).find("边界混合"), std::string::npos);
  EXPECT_EQ(defense_advice_sentence(0.5f, 0.5f), "混合防守:约 50% 3bet、50% 跟注——两种打法都在平衡策略里。");
  EXPECT_EQ(defense_advice_sentence(0.0f, 0.8f), "标准跟注(口径 80%)。");
  // With one action alone there is no such limit, and 40% is still worded as standard. The mixed
  // sentence is for a hand that both 3bets and calls.
  EXPECT_EQ(defense_advice_sentence(0.4f, 0.0f), "标准 3bet(口径 40%)。");
  EXPECT_EQ(defense_advice_sentence(0.0f, 0.0f), "这手牌不在防守范围里,面对这个开池直接弃牌。");
  EXPECT_EQ(defense_stat_line(0.5f, 0.5f), "3bet 50% · 跟注 50%");
  EXPECT_EQ(rfi_stat_line(0.7f), "开池 70%");
}

TEST(ChartAdvice, CardOfTheSelectedHand) {
  const Asset& a = builtin_chart_asset();
  const std::vector<std::string> matchups = list_defense_matchups();
  ChartPageState page;
  // Without a selected hand there is no card.
  EXPECT_FALSE(hand_advice(a, page, matchups, std::nullopt));

  // AKo at UTG is a broadway opened everywhere, not a lone ace with a weak kicker.
  page.selected_hand = "AKo";
  std::optional<HandAdvice> card = hand_advice(a, page, matchups, std::nullopt);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->hand, "AKo");
  EXPECT_EQ(card->heading, "UTG · 开池 100%");
  EXPECT_EQ(card->sentence, "AKo 在 UTG 是标准开池(口径 100% 加注)。");
  const ClassInfo& broadway = a.rationales.classes.at("offsuit-broadway");
  EXPECT_EQ(card->reason, util::fill("手牌类别:{}。{}", broadway.label, broadway.why));
  EXPECT_EQ(card->reason->find("只有一张 A"), std::string::npos);
  EXPECT_EQ(card->reason->find("弃牌"), std::string::npos);
  EXPECT_EQ(card->note, a.rationales.spot_notes.at("UTG"));
  EXPECT_EQ(card->summary, a.rationales.takeaway.rfi);
  // No player statistics were passed in, so the card has no line on the player's own results.
  EXPECT_FALSE(card->own);

  // Q2s at UTG: folded, and taught as junk.
  page.selected_hand = "Q2s";
  card = hand_advice(a, page, matchups, std::nullopt);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->sentence, "Q2s 在 UTG 不进开池范围,标准动作是弃牌。");
  const ClassInfo& junk = a.rationales.classes.at("junk");
  EXPECT_EQ(card->reason, util::fill("手牌类别:{}。{}", junk.label, junk.why));

  // The defence mode reads the matchup's chart and note, and the player's line.
  page.mode = 1;
  // Looks the index up by name, so the test still reads the right chart if the list grows.
  page.matchup = static_cast<uint32_t>(std::find(matchups.begin(), matchups.end(), "BB-vs-UTG") - matchups.begin());
  page.selected_hand = "KJs";
  const auto stats = util::Json::parse(R"({"charts":{"BB-vs-UTG":{"KJs":{"n":4,"call":4,"ev_loss":0.1}}}})");
  card = hand_advice(a, page, matchups, stats);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->heading, "BB vs UTG · 3bet 0% · 跟注 80%");
  EXPECT_EQ(card->sentence, "标准跟注(口径 80%)。");
  EXPECT_EQ(card->note, a.rationales.defense_notes.at("BB-vs-UTG"));
  EXPECT_EQ(card->summary, a.rationales.takeaway.defense);
  ASSERT_TRUE(card->own);
  // The statistics give no raise or fold count, and both are shown as 0. The loss is stored as a
  // positive 0.1 and printed with a minus sign.
  EXPECT_EQ(card->own->text, "你的实际:4 手 · 加注 0 · 跟注 4 · 弃牌 0 · 累计 -0.1bb");

  // A class the data does not list falls into junk; a group without a text
  // leaves the reason out; a position without a note leaves the note empty.
  const std::string text =
      R"({"rfi":{"UTG":{}},"defense":{},"rationales":{"classes":{"junk":{"label":"弱牌","why":"弃"}},)"
      R"("hand_class":{"AA":"premium-pair"},"spot_notes":{},"takeaway":{"rfi":"r","defense":"d"}}})";
  const std::optional<Asset> small = parse_chart_asset(text);
  ASSERT_TRUE(small);
  // Back to mode 0 and the first position, UTG, which is the one chart the small asset has.
  page = ChartPageState{};
  page.selected_hand = "72o";
  card = hand_advice(*small, page, matchups, std::nullopt);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->reason, "手牌类别:弱牌。弃");
  EXPECT_EQ(card->note, "");
  page.selected_hand = "AA";
  card = hand_advice(*small, page, matchups, std::nullopt);
  ASSERT_TRUE(card);
  // AA is listed under premium-pair, and that group has no text here. The fallback to junk covers
  // unlisted hands, not groups without a text.
  EXPECT_FALSE(card->reason);
}

TEST(ChartAdvice, OwnLineAndDeviation) {
  // Wraps the numbers for one hand in the nesting that the lookup expects: charts, then spot, then
  // hand.
  auto stats = [](const char* hand_json) {
    return std::optional<util::Json>(util::Json::parse(std::string(R"({"charts":{"UTG":{"AKo":)") + hand_json + "}}}"));
  };
  auto line = own_line(stats(R"({"n":5,"raise":2,"call":0,"fold":3,"ev_loss":0.54})"), "UTG", "AKo");
  ASSERT_TRUE(line);
  // 0.54 and the 0.49 below both print as -0.5bb, yet just the first is marked as leaking. The
  // test for a leak must therefore use the unrounded loss.
  EXPECT_EQ(line->text, "你的实际:5 手 · 加注 2 · 跟注 0 · 弃牌 3 · 累计 -0.5bb(这格在漏钱)");
  EXPECT_TRUE(line->leaking);
  // A call count that isn't a number reads as 0 and doesn't spoil the line.
  line = own_line(stats(R"({"n":5,"raise":2,"call":"x","fold":3,"ev_loss":0.49})"), "UTG", "AKo");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "你的实际:5 手 · 加注 2 · 跟注 0 · 弃牌 3 · 累计 -0.5bb");
  EXPECT_FALSE(line->leaking);
  // Too few hands, or a count that is negative, fractional or missing, give no line at all.
  for (const char* bad : {R"({"n":2})", R"({"n":-3})", R"({"n":3.5})", R"({})", R"(7)"})
    EXPECT_FALSE(own_line(stats(bad), "UTG", "AKo")) << bad;
  EXPECT_FALSE(own_line(std::nullopt, "UTG", "AKo"));

  // Three raises in three hands is 100% against a charted 30%. With two hands the sample is too
  // small to judge, and two raises in four match the charted 50%.
  EXPECT_TRUE(is_deviation(stats(R"({"n":3,"raise":3})"), "UTG", "AKo", false, 0.3));
  EXPECT_FALSE(is_deviation(stats(R"({"n":2,"raise":2})"), "UTG", "AKo", false, 0.3));
  EXPECT_FALSE(is_deviation(stats(R"({"n":4,"raise":2})"), "UTG", "AKo", false, 0.5));
  // With the flag set, calls count along with raises: 2 + 2 of 4 is 100% against 50%, where raises
  // alone would have matched.
  EXPECT_TRUE(is_deviation(stats(R"({"n":4,"raise":2,"call":2})"), "UTG", "AKo", true, 0.5));
}

TEST(ChartGrid, LabelsHoverAndBars) {
  EXPECT_EQ(builtin_cell_label("AKs", T::Full, 0.85f), "AKs\n85");
  // The Full tier prints the percentage even when it is 0; the other tiers show the name alone.
  EXPECT_EQ(builtin_cell_label("72o", T::Full, 0.0f), "72o\n0");
  EXPECT_EQ(builtin_cell_label("AKs", T::Standard, 0.85f), "AKs");
  EXPECT_EQ(builtin_hover_text("AA", false, {1.0f, 0.0f}), "AA\n开池 100%");
  EXPECT_EQ(builtin_hover_text("72o", false, {0.0f, 0.0f}), "72o\n不进开池范围(弃牌)");
  EXPECT_EQ(builtin_hover_text("TT", true, {0.5f, 0.5f}), "TT\n3bet 50% · 跟注 50%");
  // An action with a share of 0 is left out of the text.
  EXPECT_EQ(builtin_hover_text("KJs", true, {0.0f, 0.8f}), "KJs\n跟注 80%");
  EXPECT_EQ(builtin_hover_text("72o", true, {0.0f, 0.0f}), "72o\n不在防守范围(弃牌)");

  // 30 * 0.01 is 0.3, too thin to see, so it is lifted to 2. A share above 1 is capped at the full
  // height, and 0 stays 0 without the minimum.
  EXPECT_FLOAT_EQ(single_bar_height(30.0f, 0.01f), 2.0f);
  EXPECT_FLOAT_EQ(single_bar_height(30.0f, 1.5f), 30.0f);
  EXPECT_FLOAT_EQ(single_bar_height(30.0f, 0.0f), 0.0f);
  // The raise part would be 0.6 high and is lifted to 1, but its share is too small to be drawn.
  // The call part is 30 * 0.5 = 15.
  const StackedBars b = stacked_bars(30.0f, 0.02f, 0.5f);
  EXPECT_FALSE(b.draw_raise);
  EXPECT_FLOAT_EQ(b.raise, 1.0f);
  EXPECT_TRUE(b.draw_call);
  EXPECT_FLOAT_EQ(b.call, 15.0f);
  EXPECT_EQ(tier_for_level("reg"), T::Standard);
  EXPECT_EQ(tier_for_level("new"), T::Simple);
  // An unknown level gives no tier, which leaves the choice to the caller.
  EXPECT_FALSE(tier_for_level("some"));
}

TEST(ChartFocusPage, FocusSwitchesToBuiltInOpenChart) {
  app::charts::ChartPageState page;
  // Starts away from the defaults, so that the reset of calibre and mode can be seen while the
  // position has to stay.
  page.calibre = 2;
  page.mode = 1;
  page.position = 4;
  // Codes 48 and 44 are the ace and king of spades, hence AKs.
  const auto label = app::charts::focus_chart_on_hand(page, proto::CardCode{48}, proto::CardCode{44});
  ASSERT_TRUE(label);
  EXPECT_EQ(page.calibre, 0u);
  EXPECT_EQ(page.mode, 0);
  EXPECT_EQ(page.position, 4u);
  EXPECT_EQ(page.selected_hand, std::optional<std::string>("AKs"));
  EXPECT_TRUE(page.has_focus());
  // With a card missing the focus ends, but the hand selected before stays.
  app::charts::focus_chart_on_hand(page, std::nullopt, proto::CardCode{1});
  EXPECT_FALSE(page.has_focus());
  EXPECT_EQ(page.selected_hand, std::optional<std::string>("AKs"));
}

}  // namespace
