#!/usr/bin/env bash
# A paste that holds a hand under the older "PokerStars Game #" header beside
# one under the header read, imported from the review centre. The hand read
# keeps its own lines (its row shows its own loss, in red), and the line under
# the import row says, in amber, what came in and which hand failed and why;
# the line is still there once the toast has gone, and at the smallest window.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

cat >"$WORK/paste.txt" <<'EOF'
PokerStars Hand #1001: Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/01 10:00:00 ET
Table 'Alpha' 6-max Seat #1 is the button
Seat 1: Hero ($10.00 in chips)
Seat 2: Villain ($10.00 in chips)
Hero: posts small blind $0.05
Villain: posts big blind $0.10
*** HOLE CARDS ***
Dealt to Hero [Ah Kh]
Hero: folds
Uncalled bet ($0.05) returned to Villain
Villain collected $0.10 from pot
*** SUMMARY ***
Total pot $0.10 | Rake $0

PokerStars Game #2002: Hold'em No Limit ($0.50/$1.00) - 2009/05/06 10:00:00 ET
Table 'Beta' 6-max Seat #2 is the button
Seat 1: Other ($100 in chips)
Seat 2: Someone ($100 in chips)
Other: posts small blind $0.50
Someone: posts big blind $1
*** HOLE CARDS ***
Dealt to Other [7d 8d]
Other: raises $2 to $3
Someone: calls $2
*** FLOP *** [2c 3c 4c]
Other: bets $4
Someone: folds
Uncalled bet ($4) returned to Other
Other collected $6 from pot
*** SUMMARY ***
Total pot $6 | Rake $0
EOF
export VELMOR_TEST_PASTE_FILE="$WORK/paste.txt"
LINE='已导入 1 手 · 已在列表中 0 手 · 解析失败 1 手;首个失败 #2002:不支持的手牌头(仅支持「PokerStars Hand #」与「PokerStars Zoom Hand #」)'

start_standin
write_config true
start_app_with_profile
import_test_paste "$LINE"
amber_before=$(review_amber "$WORK/review.png")
red_before=$(review_red "$WORK/review.png")

# The line, in amber, and the hand's own loss in red, after the toast is gone.
shown() { no_toast "$1" && [ "$(review_amber "$1")" -gt $((amber_before + 150)) ] && [ "$(review_red "$1")" -gt $((red_before + 20)) ]; }
shot_until "$wid" "$WORK/imported.png" 15 shown ||
  fail "no amber line and red loss without a toast (amber $amber_before -> $(review_amber "$WORK/imported.png"), red $red_before -> $(review_red "$WORK/imported.png"))"
echo "amber $amber_before -> $(review_amber "$WORK/imported.png"), red $red_before -> $(review_red "$WORK/imported.png")"

# The smallest window: the line wraps and stays.
xdotool windowsize "$wid" 980 600
small_shown() { [ "$(identify -format %wx%h "$1")" = 980x600 ] && [ "$(review_amber "$1")" -gt $((amber_before + 150)) ]; }
shot_until "$wid" "$WORK/imported_small.png" 10 small_shown || fail "no amber line at the smallest window"
pass
