#!/usr/bin/env bash
# Saved history files joined into one paste, each starting with a byte-order
# mark: six hands whose results are not whole tenths of a dollar, then 50
# hands of 2012 under 11-digit ids. Imported from the review centre, the 50
# kept are the newest by the hands' own time (the six and 44 of 2012), and
# the line under the import row says, in amber, how many were not kept; it is
# still there once the toast has gone, and at the smallest window. The shots
# are left in the work folder (imported.png, imported_small.png).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

SEEDS="$(dirname "$0")/../fuzz/seeds/hand_history"
{
  cat "$SEEDS/results_to_the_cent_two_files_byte_order_marks.txt"
  printf '\n\n\xEF\xBB\xBF'
  for i in $(seq 1 50); do
    printf "PokerStars Hand #%d: Hold'em No Limit (\$0.01/\$0.02 USD) - 2012/%02d/%02d 20:%02d:00 ET\n" \
      $((81234560000 - i * 977)) $((1 + i / 5)) $((1 + i % 28)) "$i"
    printf '%s\n' "Table 'Duo' 2-max Seat #1 is the button" 'Seat 1: Hero ($2 in chips)' 'Seat 2: V ($2 in chips)' \
      'Hero: posts small blind $0.01' 'V: posts big blind $0.02' '*** HOLE CARDS ***' 'Dealt to Hero [9s 8s]' \
      'Hero: folds' 'Uncalled bet ($0.01) returned to V' 'V collected $0.02 from pot' '*** SUMMARY ***' \
      'Total pot $0.02 | Rake $0' ''
  done
} >"$WORK/paste.txt"
export VELMOR_TEST_PASTE_FILE="$WORK/paste.txt"
LINE='已导入 50 手 · 已在列表中 0 手 · 解析失败 0 手 · 未保留 6 手(本地只保存最近 50 手)'

start_standin
write_config true
start_app_with_profile
import_test_paste "$LINE"
amber_before=$(review_amber "$WORK/review.png")

shown() { no_toast "$1" && [ "$(review_amber "$1")" -gt $((amber_before + 80)) ]; }
shot_until "$wid" "$WORK/imported.png" 15 shown ||
  fail "no amber line without a toast (amber $amber_before -> $(review_amber "$WORK/imported.png"))"

xdotool windowsize "$wid" 980 600
small_shown() { [ "$(identify -format %wx%h "$1")" = 980x600 ] && [ "$(review_amber "$1")" -gt $((amber_before + 80)) ]; }
shot_until "$wid" "$WORK/imported_small.png" 10 small_shown || fail "no amber line at the smallest window"
pass
