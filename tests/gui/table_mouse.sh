#!/usr/bin/env bash
# A match played with the mouse alone: the action bar's call and fold
# buttons and "继续" are found by their colours and clicked; after three
# hands "退出对局" asks first, and "结束并看小结" in the dialog ends the match
# and saves it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

open_six_seat_match

# The pointer rests off the table, so that a screenshot changes only with the
# table.
rest_pointer() { xdotool mousemove --window "$wid" 100 640; }
# A click on the table at "x y", then the table's change waited for (up to
# 10 s: a slow build under load may take that long for the next hand). A
# click not answered by then is made again by the loop below, which fails
# when the hands do not come.
click_table() {
  click_at "$wid" "$1" "$2"
  rest_pointer
  shot_until "$wid" "$WORK/after_click.png" 10 differs_from "$WORK/now.png" ||
    echo "the click at $1 $2 changed nothing within 10 s"
}

rest_pointer
# Until 60 s before the test's own deadline, which leaves time for the end.
hands=0 acts=0
while [ "$SECONDS" -lt $((DEADLINE - 60)) ]; do
  shot "$wid" "$WORK/now.png"
  read_action_bar "$WORK/now.png"
  green="$GREEN" fold="$FOLD"
  if [ -n "$fold" ] && [ -n "$green" ]; then
    acts=$((acts + 1))
    cp "$WORK/now.png" "$WORK/turn_$acts.png"
    # Call or check mostly, fold now and then.
    # shellcheck disable=SC2086
    if [ $((acts % 4)) -eq 0 ]; then click_table $fold; else click_table $green; fi
  elif [ -z "$fold" ] && [ -n "$green" ]; then
    hands=$((hands + 1))
    cp "$WORK/now.png" "$WORK/result_$hands.png"
    [ "$hands" -ge 3 ] && break
    # shellcheck disable=SC2086
    click_table $green  # "继续"
  else
    sleep 0.2
  fi
done
[ "$hands" -ge 3 ] || fail "three hands were not played with the mouse ($hands)"
[ "$acts" -ge 1 ] || fail "the action bar was never used"

end_match_to_summary
wait_for_text "$WORK/frames.jsonl" '"type":"end_session"' 10 || fail "the service was not told the match ended"
echo "turns answered with the mouse: $acts, hands: $hands"
# The stat tiles end flush with the cards under them, at both window sizes.
rest_pointer
check_summary_cards_flush "$wid" "$WORK/summary.png"
xdotool windowsize "$wid" 980 600
small_flush() { [ "$(identify -format %wx%h "$1")" = 980x600 ] && summary_cards_flush "$1"; }
shot_until "$wid" "$WORK/summary_small.png" 10 small_flush || fail "the stat tiles do not end flush with the cards below at 980x600"

pass
