// bench_review: the import of a pasted tournament (parse, store, list) on its
// own, or with "paste" as the first argument the paste itself written to a file
// for the window measurement (bench/gui/measure_paste.sh):
//   bench_review paste HANDS FILE
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "app/review/imported_hands.h"
#include "handhistory/parser.h"

namespace {

namespace fs = std::filesystem;

// One hand of a 9-max tournament table as the client writes it; `n` makes the
// hand id and moves the button.
std::string tournament_hand(int n) {
  // Hand n gets id 245000000 + n, so different values of n never share an id.
  const std::string id = std::to_string(245000000 + n);
  // The button moves through the six filled seats only: n = 5 gives seat 6 and n = 6 is back at
  // seat 1.
  const std::string button = std::to_string(1 + n % 6);
  // Only the id, the minute and the button seat vary; the minute stays two digits, 10 to 59. The
  // fixed amounts must keep adding up when edited: antes 150, Bo's small blind 100, 500 each
  // before the flop, 600 each on the flop and 1100 each on the river make the 4650 collected.
  return "PokerStars Hand #" + id +
         ": Tournament #3712345678, $5.00+$0.50 USD Hold'em No Limit - Level VI (100/200) - 2024/04/13 19:" +
         std::to_string(10 + n % 50) +
         ":07 ET\n"
         "Table '3712345678 14' 9-max Seat #" +
         button +
         " is the button\n"
         "Seat 1: Ann (8210 in chips)\n"
         "Seat 2: Bo (12055 in chips)\n"
         "Seat 3: Hero (9730 in chips)\n"
         "Seat 4: Cy (4400 in chips)\n"
         "Seat 5: Dee (15120 in chips)\n"
         "Seat 6: Eli (6985 in chips)\n"
         "Ann: posts the ante 25\n"
         "Bo: posts the ante 25\n"
         "Hero: posts the ante 25\n"
         "Cy: posts the ante 25\n"
         "Dee: posts the ante 25\n"
         "Eli: posts the ante 25\n"
         "Bo: posts small blind 100\n"
         "Hero: posts big blind 200\n"
         "*** HOLE CARDS ***\n"
         "Dealt to Hero [Ah Qd]\n"
         "Cy: folds\n"
         "Dee: raises 300 to 500\n"
         "Eli: folds\n"
         "Ann: folds\n"
         "Bo: folds\n"
         "Hero: calls 300\n"
         "*** FLOP *** [Qs 7h 2c]\n"
         "Hero: checks\n"
         "Dee: bets 600\n"
         "Hero: calls 600\n"
         "*** TURN *** [Qs 7h 2c] [9d]\n"
         "Hero: checks\n"
         "Dee: checks\n"
         "*** RIVER *** [Qs 7h 2c 9d] [3s]\n"
         "Hero: bets 1100\n"
         "Dee: calls 1100\n"
         "*** SHOW DOWN ***\n"
         "Hero: shows [Ah Qd] (a pair of Queens)\n"
         "Dee: mucks hand\n"
         "Hero collected 4650 from pot\n"
         "*** SUMMARY ***\n"
         "Total pot 4650 | Rake 0\n"
         "Board [Qs 7h 2c 9d 3s]\n"
         "Seat 1: Ann folded before Flop (didn't bet)\n"
         "Seat 2: Bo (small blind) folded before Flop\n"
         "Seat 3: Hero (big blind) showed [Ah Qd] and won (4650) with a pair of Queens\n"
         "Seat 4: Cy folded before Flop (didn't bet)\n"
         "Seat 5: Dee mucked [Kc Jc]\n"
         "Seat 6: Eli folded before Flop (didn't bet)\n"
         "\n\n\n";
}

std::string tournament_paste(int hands) {
  std::string text;
  // Each hand ends in blank lines of its own, so plain appending keeps the hands apart. A count of
  // 0 gives an empty text.
  for (int i = 0; i < hands; ++i) text += tournament_hand(i);
  return text;
}

constexpr int kHands = 3000;
// A fixed time in place of the clock, so that each iteration passes the importer the same value.
constexpr uint64_t kNow = 1713050000;

// The process id keeps two runs at the same time out of each other's folder, while each call
// within one run gives the same path.
fs::path bench_dir() { return fs::temp_directory_path() / ("bench-hands-" + std::to_string(::getpid())); }

void BM_ParseTournamentPaste(benchmark::State& state) {
  const std::string text = tournament_paste(kHands);
  // A paste the reader refuses would time its refusals.
  const auto read = handhistory::parse_hand_history(text);
  // get_if gives null when the result holds another alternative, so the pointer is tested before
  // the hands are counted.
  const auto* whole = std::get_if<handhistory::ReadHistory>(&read);
  if (!whole || whole->hands.size() != kHands || !whole->failed.empty()) {
    state.SkipWithError("the paste does not read whole");
    return;
  }
  for (auto _ : state) {
    // The result lives inside the loop, so freeing it is part of the measured time.
    auto parsed = handhistory::parse_hand_history(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["hands"] = kHands;
}

// The whole import step into a folder that already holds 50 hands.
void BM_ImportTournamentPaste(benchmark::State& state) {
  const std::string text = tournament_paste(kHands);
  const fs::path dir = bench_dir();
  std::string older;
  // These ids run from 245003000 to 245003049, just past the paste's last one, 245002999, so the
  // timed import meets no hand that is already stored.
  for (int i = 0; i < 50; ++i) older += tournament_hand(kHands + i);
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, an iteration would start on the folder the one before it had filled.
    fs::remove_all(dir);
    app::review::ImportedHandsState st;
    st.paste_text = older;
    app::review::import_pasted_hands(st, kNow - 3600, dir);
    // The same state object goes through both imports; its text is replaced while the timer is
    // stopped, so the copy isn't measured.
    st.paste_text = text;
    state.ResumeTiming();
    auto toasts = app::review::import_pasted_hands(st, kNow, dir);
    benchmark::DoNotOptimize(toasts);
  }
  // The loop clears the folder only before an import, so the last iteration's files are removed
  // here.
  fs::remove_all(dir);
  state.counters["hands"] = kHands;
}

BENCHMARK(BM_ParseTournamentPaste)->Unit(benchmark::kMillisecond);
// Wall-clock time also counts waits for the disk, which CPU time would miss.
BENCHMARK(BM_ImportTournamentPaste)->Unit(benchmark::kMillisecond)->UseRealTime();

int write_paste(const char* count, const char* file) {
  const int hands = std::atoi(count);
  std::ofstream out(file, std::ios::binary);
  out << tournament_paste(hands);
  // If the file can't be opened, the stream is already in a failed state, the write does nothing
  // and the exit status is 1.
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the benchmark library sees the arguments, as it would report these words as
  // unrecognized.
  if (argc > 1 && std::string(argv[1]) == "paste") {
    if (argc != 4) {
      std::fputs("usage: bench_review paste HANDS FILE\n", stderr);
      return 2;
    }
    return write_paste(argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
