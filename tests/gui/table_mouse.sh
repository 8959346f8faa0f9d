#!/usr/bin/env bash
# A match played with the mouse alone: the action bar's call and fold
# buttons and "继续" are found by their colours and clicked; after three
# hands "退出对局" asks first, and "结束并看小结" in the dialog ends the match
# and saves it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

open_six_seat_match

hands=0 acts=0
for _ in $(seq 1 400); do
  sleep 0.4
  shot "$wid" "$WORK/now.png"
  read_action_bar "$WORK/now.png"
  green="$GREEN" fold="$FOLD"
  if [ -n "$fold" ] && [ -n "$green" ]; then
    acts=$((acts + 1))
    cp "$WORK/now.png" "$WORK/turn_$acts.png"
    # Call or check mostly, fold now and then.
    # shellcheck disable=SC2086
    if [ $((acts % 4)) -eq 0 ]; then click_at "$wid" $fold; else click_at "$wid" $green; fi
    sleep 0.4
  elif [ -z "$fold" ] && [ -n "$green" ]; then
    hands=$((hands + 1))
    cp "$WORK/now.png" "$WORK/result_$hands.png"
    [ "$hands" -ge 3 ] && break
    # shellcheck disable=SC2086
    click_at "$wid" $green  # "继续"
    sleep 0.6
  fi
done
[ "$hands" -ge 3 ] || fail "three hands were not played with the mouse ($hands)"
[ "$acts" -ge 1 ] || fail "the action bar was never used"

end_match_to_summary
sleep 0.8
shot "$wid" "$WORK/summary.png"
grep -q '"type":"end_session"' "$WORK/frames.jsonl" || fail "the service was not told the match ended"
echo "turns answered with the mouse: $acts, hands: $hands"
# The stat tiles end flush with the cards under them, at both window sizes.
xdotool mousemove --window "$wid" 100 640
sleep 0.4
shot "$wid" "$WORK/summary.png"
check_summary_cards_flush "$WORK/summary.png"
xdotool windowsize "$wid" 980 600
sleep 0.8
shot "$wid" "$WORK/summary_small.png"
check_summary_cards_flush "$WORK/summary_small.png"

pass
