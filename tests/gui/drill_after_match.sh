#!/usr/bin/env bash
# A drill after an ended match: the match is ended on the player's turn
# ("退出对局", "结束并看小结"), a quick drill is started from the drills page,
# and the "回到牌桌" entry (first while the drill's session runs) opens the
# drill, never the ended match's table.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

open_six_seat_match

# Wait for the player's turn.
FOLD=""
for _ in $(seq 1 100); do
  sleep 0.3
  shot "$wid" "$WORK/now.png"
  read_action_bar "$WORK/now.png"
  [ -n "$FOLD" ] && break
done
[ -n "$FOLD" ] || fail "the player's turn never came"
cp "$WORK/now.png" "$WORK/table_turn.png"
end_match_to_summary
sleep 0.6

click_nav "$wid" drills 0
sleep 0.8
click_at "$wid" 517 432  # quick practice "随机 翻牌 场景"
wait_for_text "$WORK/frames.jsonl" '"start_drill"' 10 || fail "no drill started"
sleep 4  # the scene is dealt
xdotool mousemove --window "$wid" 700 560
sleep 0.4
shot "$wid" "$WORK/drill.png"

# The current entry's accent bar (green at the panel's left edge).
accent() {
  convert "$1" -crop 3x54+0+$(($(nav_y "$2" 1) - 27)) +repage -fill black +opaque 'rgb(52,211,153)' \
    -format '%[fx:round(mean*w*h)]' info:
}
[ "$(accent "$WORK/drill.png" drills)" -gt 40 ] || fail "the drills entry is not current during the drill"

# "回到牌桌" while the drill runs.
click_nav "$wid" table 1
sleep 0.8
xdotool mousemove --window "$wid" 700 560
sleep 0.4
shot "$wid" "$WORK/drill_from_table_entry.png"
[ "$(accent "$WORK/drill_from_table_entry.png" drills)" -gt 40 ] || fail "the table entry did not open the drill"
[ "$(accent "$WORK/drill_from_table_entry.png" table)" -lt 10 ] || fail "the ended table is current"
# The page shows the same drill as before the click.
convert "$WORK/drill.png" -crop 1028x680+212+0 +repage "$WORK/page_before.png"
convert "$WORK/drill_from_table_entry.png" -crop 1028x680+212+0 +repage "$WORK/page_after.png"
differ=$(compare -metric AE -fuzz 3% "$WORK/page_before.png" "$WORK/page_after.png" null: 2>&1 | cut -d' ' -f1)
echo "page pixels differing after the table entry: $differ"
[ "${differ%.*}" -lt 7000 ] || fail "the table entry did not show the drill ($differ pixels differ)"

# Off the drill the entry carries the question's red "!"; once answered, not.
badge() {
  convert "$1" -crop 20x20+185+31 +repage -fill black +opaque 'rgb(239,68,68)' -format '%[fx:round(mean*w*h)]' info:
}
click_nav "$wid" home 1
sleep 0.8
shot "$wid" "$WORK/home_during_drill.png"
[ "$(badge "$WORK/home_during_drill.png")" -gt 50 ] || fail "no alert on the table entry for the open question"
click_nav "$wid" table 1
sleep 0.8
shot "$wid" "$WORK/drill_again.png"
[ "$(accent "$WORK/drill_again.png" drills)" -gt 40 ] || fail "the table entry did not open the drill again"
at=$(colour_box_centre "$WORK/drill_again.png" "1028x115+212+565" 52 211 153 2000)  # the first answer button
[ -n "$at" ] || fail "no answer button on the drill"
actions=$(grep -c '"type":"action"' "$WORK/frames.jsonl")
# shellcheck disable=SC2086
click_at "$wid" $at
for _ in $(seq 1 50); do
  [ "$(grep -c '"type":"action"' "$WORK/frames.jsonl")" -gt "$actions" ] && break
  sleep 0.2
done
[ "$(grep -c '"type":"action"' "$WORK/frames.jsonl")" -gt "$actions" ] || fail "the answer was not sent"
sleep 1.5
shot "$wid" "$WORK/drill_answered.png"
click_nav "$wid" home 1
sleep 0.8
shot "$wid" "$WORK/home_after_answer.png"
[ "$(badge "$WORK/home_after_answer.png")" -lt 10 ] || fail "the alert stayed after the answer"

pass
