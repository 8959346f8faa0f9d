#pragma once
// Hand histories as the client writes them, shared by the reader's tests and
// the import page's. Each hand's net is worked out by hand in its comment.

namespace testsupport {

// The end of a hand that the reader needs to store it: its summary with the pot.
inline constexpr const char* kSummaryEnd = "*** SUMMARY ***\nTotal pot 0 | Rake 0\n";

// Micro stakes, where a tenth of the unit is several big blinds.

// $0.01/$0.02. In: big blind 0.02 + call 0.04, flop raise to 0.21; the turn
// bet comes back. Pot 0.01 + 2 x 0.06 + 2 x 0.21 = 0.55, rake 0.02. Net 0.53
// - 0.27 = 0.26, 13 big blinds.
inline constexpr const char* kMicroWonFromTheBigBlind =
    "PokerStars Hand #214870013307: Hold'em No Limit ($0.01/$0.02 USD) - 2020/06/14 21:03:11 ET\n"
    "Table 'Aase II' 6-max Seat #3 is the button\n"
    "Seat 1: Hero ($2.11 in chips)\n"
    "Seat 2: kobold77 ($1.86 in chips)\n"
    "Seat 3: Rikard.S ($2 in chips)\n"
    "Seat 6: mrs_plum ($0.94 in chips)\n"
    "mrs_plum: posts small blind $0.01\n"
    "Hero: posts big blind $0.02\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Jc Td]\n"
    "kobold77: raises $0.04 to $0.06\n"
    "Rikard.S: folds\n"
    "mrs_plum: folds\n"
    "Hero: calls $0.04\n"
    "*** FLOP *** [Jh 7c 2s]\n"
    "Hero: checks\n"
    "kobold77: bets $0.07\n"
    "Hero: raises $0.14 to $0.21\n"
    "kobold77: calls $0.14\n"
    "*** TURN *** [Jh 7c 2s] [4d]\n"
    "Hero: bets $0.33\n"
    "kobold77: folds\n"
    "Uncalled bet ($0.33) returned to Hero\n"
    "Hero collected $0.53 from pot\n"
    "Hero: doesn't show hand\n"
    "*** SUMMARY ***\n"
    "Total pot $0.55 | Rake $0.02\n"
    "Board [Jh 7c 2s 4d]\n"
    "Seat 1: Hero (big blind) collected ($0.53)\n"
    "Seat 2: kobold77 folded on the Turn\n"
    "Seat 3: Rikard.S (button) folded before Flop (didn't bet)\n"
    "Seat 6: mrs_plum (small blind) folded before Flop\n";

// $0.01/$0.02. In: raise to 0.06, flop 0.04, river call 0.11: -0.21, -10.5
// big blinds.
inline constexpr const char* kMicroLostAtAShowdown =
    "PokerStars Hand #214870020544: Hold'em No Limit ($0.01/$0.02 USD) - 2020/06/14 21:05:40 ET\n"
    "Table 'Aase II' 6-max Seat #1 is the button\n"
    "Seat 1: Hero ($2.37 in chips)\n"
    "Seat 2: kobold77 ($1.60 in chips)\n"
    "Seat 3: Rikard.S ($2.04 in chips)\n"
    "kobold77: posts small blind $0.01\n"
    "Rikard.S: posts big blind $0.02\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ks 9s]\n"
    "Hero: raises $0.04 to $0.06\n"
    "kobold77: folds\n"
    "Rikard.S: calls $0.04\n"
    "*** FLOP *** [9d 5c 3h]\n"
    "Rikard.S: checks\n"
    "Hero: bets $0.04\n"
    "Rikard.S: calls $0.04\n"
    "*** TURN *** [9d 5c 3h] [Qc]\n"
    "Rikard.S: checks\n"
    "Hero: checks\n"
    "*** RIVER *** [9d 5c 3h Qc] [6s]\n"
    "Rikard.S: bets $0.11\n"
    "Hero: calls $0.11\n"
    "*** SHOW DOWN ***\n"
    "Rikard.S: shows [7d 4d] (a straight, Three to Seven)\n"
    "Hero: mucks hand\n"
    "Rikard.S collected $0.41 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.43 | Rake $0.02\n"
    "Board [9d 5c 3h Qc 6s]\n"
    "Seat 1: Hero (button) mucked [Ks 9s]\n"
    "Seat 2: kobold77 (small blind) folded before Flop\n"
    "Seat 3: Rikard.S (big blind) showed [7d 4d] and won ($0.41) with a straight, Three to Seven\n";

// $0.02/$0.05 (Zoom, the local time first and the ET time in brackets). In:
// small blind completed to 0.05, flop bet 0.12; the turn bet comes back. Pot
// 3 x 0.05 + 2 x 0.12 = 0.39, rake 0.01. Net 0.38 - 0.17 = 0.21, 4.2 big blinds.
inline constexpr const char* kSmallWonFromTheSmallBlind =
    "PokerStars Zoom Hand #226590117822: Hold'em No Limit ($0.02/$0.05) - 2021/02/03 8:41:09 CET [2021/02/03 2:41:09 ET]\n"
    "Table 'Halley' 6-max Seat #1 is the button\n"
    "Seat 1: Tuva88 ($5.31 in chips)\n"
    "Seat 2: Hero ($5 in chips)\n"
    "Seat 3: zz_top_z ($4.62 in chips)\n"
    "Hero: posts small blind $0.02\n"
    "zz_top_z: posts big blind $0.05\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [8h 8c]\n"
    "Tuva88: calls $0.05\n"
    "Hero: calls $0.03\n"
    "zz_top_z: checks\n"
    "*** FLOP *** [Kd 8d 2c]\n"
    "Hero: bets $0.12\n"
    "zz_top_z: folds\n"
    "Tuva88: calls $0.12\n"
    "*** TURN *** [Kd 8d 2c] [5s]\n"
    "Hero: bets $0.29\n"
    "Tuva88: folds\n"
    "Uncalled bet ($0.29) returned to Hero\n"
    "Hero collected $0.38 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.39 | Rake $0.01\n"
    "Board [Kd 8d 2c 5s]\n"
    "Seat 1: Tuva88 (button) folded on the Turn\n"
    "Seat 2: Hero (small blind) collected ($0.38)\n"
    "Seat 3: zz_top_z (big blind) folded on the Flop\n";

// $0.02/$0.05. In: big blind 0.05 + call 0.10, then a fold on the flop:
// -0.15, -3 big blinds.
inline constexpr const char* kSmallLostFromTheBigBlind =
    "PokerStars Zoom Hand #226590131470: Hold'em No Limit ($0.02/$0.05) - 2021/02/03 8:43:52 CET [2021/02/03 2:43:52 ET]\n"
    "Table 'Halley' 6-max Seat #1 is the button\n"
    "Seat 1: Tuva88 ($5.62 in chips)\n"
    "Seat 2: zz_top_z ($4.57 in chips)\n"
    "Seat 3: Hero ($5.21 in chips)\n"
    "zz_top_z: posts small blind $0.02\n"
    "Hero: posts big blind $0.05\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Qh Jh]\n"
    "Tuva88: raises $0.10 to $0.15\n"
    "zz_top_z: folds\n"
    "Hero: calls $0.10\n"
    "*** FLOP *** [As 7s 3d]\n"
    "Hero: checks\n"
    "Tuva88: bets $0.17\n"
    "Hero: folds\n"
    "Uncalled bet ($0.17) returned to Tuva88\n"
    "Tuva88 collected $0.31 from pot\n"
    "Tuva88: doesn't show hand\n"
    "*** SUMMARY ***\n"
    "Total pot $0.32 | Rake $0.01\n"
    "Board [As 7s 3d]\n"
    "Seat 1: Tuva88 (button) collected ($0.31)\n"
    "Seat 2: zz_top_z (small blind) folded before Flop\n"
    "Seat 3: Hero (big blind) folded on the Flop\n";

// $0.05/$0.10. In: raise to 0.30, flop call to 1.20, turn call 2.10, river
// bet 3.12 = 6.72. Pot 0.15 + 2 x 6.72 = 13.59, rake 0.50. Net 13.09 - 6.72
// = 6.37, 63.7 big blinds.
inline constexpr const char* kWon637 =
    "PokerStars Hand #250019: Hold'em No Limit ($0.05/$0.10 USD) - 2024/03/09 22:10:00 ET\n"
    "Table 'Wezen' 6-max Seat #4 is the button\n"
    "Seat 1: Sam ($10 in chips)\n"
    "Seat 2: Bea ($10 in chips)\n"
    "Seat 3: Hero ($12.40 in chips)\n"
    "Seat 4: Dan ($15.75 in chips)\n"
    "Sam: posts small blind $0.05\n"
    "Bea: posts big blind $0.10\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ac Qc]\n"
    "Hero: raises $0.20 to $0.30\n"
    "Dan: calls $0.30\n"
    "Sam: folds\n"
    "Bea: folds\n"
    "*** FLOP *** [Qd 9c 4c]\n"
    "Hero: bets $0.40\n"
    "Dan: raises $0.80 to $1.20\n"
    "Hero: calls $0.80\n"
    "*** TURN *** [Qd 9c 4c] [2h]\n"
    "Hero: checks\n"
    "Dan: bets $2.10\n"
    "Hero: calls $2.10\n"
    "*** RIVER *** [Qd 9c 4c 2h] [Qs]\n"
    "Hero: bets $3.12\n"
    "Dan: calls $3.12\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Ac Qc] (three of a kind, Queens)\n"
    "Dan: shows [Kh Qh] (three of a kind, Queens)\n"
    "Hero collected $13.09 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $13.59 | Rake $0.50\n"
    "Board [Qd 9c 4c 2h Qs]\n"
    "Seat 1: Sam (small blind) folded before Flop\n"
    "Seat 2: Bea (big blind) folded before Flop\n"
    "Seat 3: Hero showed [Ac Qc] and won ($13.09) with three of a kind, Queens\n"
    "Seat 4: Dan (button) showed [Kh Qh] and lost with three of a kind, Queens\n";

// $0.05/$0.10. In: small blind 0.05, completed to 0.10, call to 0.35, then a
// fold on the flop: -0.35, -3.5 big blinds.
inline constexpr const char* kLost035 =
    "PokerStars Hand #250020: Hold'em No Limit ($0.05/$0.10 USD) - 2024/03/09 22:12:00 ET\n"
    "Table 'Wezen' 6-max Seat #1 is the button\n"
    "Seat 1: Sam ($9.95 in chips)\n"
    "Seat 2: Hero ($18.77 in chips)\n"
    "Seat 3: Bea ($10.40 in chips)\n"
    "Seat 4: Dan ($15.75 in chips)\n"
    "Hero: posts small blind $0.05\n"
    "Bea: posts big blind $0.10\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [6d 5d]\n"
    "Dan: folds\n"
    "Sam: folds\n"
    "Hero: calls $0.05\n"
    "Bea: raises $0.25 to $0.35\n"
    "Hero: calls $0.25\n"
    "*** FLOP *** [Kc Ts 2h]\n"
    "Hero: checks\n"
    "Bea: bets $0.45\n"
    "Hero: folds\n"
    "Uncalled bet ($0.45) returned to Bea\n"
    "Bea collected $0.67 from pot\n"
    "Bea: doesn't show hand\n"
    "*** SUMMARY ***\n"
    "Total pot $0.70 | Rake $0.03\n"
    "Board [Kc Ts 2h]\n"
    "Seat 1: Sam (button) folded before Flop (didn't bet)\n"
    "Seat 2: Hero (small blind) folded on the Flop\n"
    "Seat 3: Bea (big blind) collected ($0.67)\n"
    "Seat 4: Dan folded before Flop (didn't bet)\n";

// A paste from two clients: a hand under the older "Game" header stands
// beside one under the header read.
inline constexpr const char* kHand1001 =
    "PokerStars Hand #1001: Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/01 10:00:00 ET\n"
    "Table 'Alpha' 6-max Seat #1 is the button\n"
    "Seat 1: Hero ($10.00 in chips)\n"
    "Seat 2: Villain ($10.00 in chips)\n"
    "Hero: posts small blind $0.05\n"
    "Villain: posts big blind $0.10\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ah Kh]\n"
    "Hero: folds\n"
    "Uncalled bet ($0.05) returned to Villain\n"
    "Villain collected $0.10 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.10 | Rake $0\n"
    "\n";

// The second hand after its header's start ("PokerStars ... #").
inline constexpr const char* kHand2002Rest =
    "2002: Hold'em No Limit ($0.50/$1.00) - 2009/05/06 10:00:00 ET\n"
    "Table 'Beta' 6-max Seat #2 is the button\n"
    "Seat 1: Other ($100 in chips)\n"
    "Seat 2: Someone ($100 in chips)\n"
    "Other: posts small blind $0.50\n"
    "Someone: posts big blind $1\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Other [7d 8d]\n"
    "Other: raises $2 to $3\n"
    "Someone: calls $2\n"
    "*** FLOP *** [2c 3c 4c]\n"
    "Other: bets $4\n"
    "Someone: folds\n"
    "Uncalled bet ($4) returned to Other\n"
    "Other collected $6 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $6 | Rake $0\n";

// A tournament's summary, as the client saves it beside the tournament's hands.
inline constexpr const char* kTournamentSummary =
    "PokerStars Tournament #2869198721, No Limit Hold'em\n"
    "Buy-In: $0.98/$0.02 USD\n"
    "9 players\n"
    "Total Prize Pool: $8.82 USD\n"
    "Tournament started 2020/04/12 19:00:00 CET [2020/04/12 13:00:00 ET]\n"
    "  1: Hero (Sweden), $4.41 (50%)\n"
    "  2: kobold77 (Germany), $2.65 (30%)\n"
    "  3: Tuva88 (Norway), $1.76 (20%)\n"
    "  4: zz_top_z (Finland),\n"
    "You finished in 1st place.\n";

}  // namespace testsupport
