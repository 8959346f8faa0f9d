#!/usr/bin/env bash
# A drill after an ended match: the match is ended after the player's first
# decision ("退出对局", "结束并看小结"), a quick drill is started from the drills page,
# and the "回到牌桌" entry (first while the drill's session runs) opens the
# drill, never the ended match's table.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

# The drill's question stays open however slowly the test looks at it: the
# stand-in's time-out (30 s) would answer it.
open_six_seat_match --action-timeout-ms 600000

# Wait for the player's turn.
has_turn() { read_action_bar "$1"; [ -n "$FOLD" ]; }
shot_until "$wid" "$WORK/table_turn.png" 60 has_turn || fail "the player's turn never came"
# One decision (check or call): a match played, which its end keeps.
read_action_bar "$WORK/table_turn.png"
# shellcheck disable=SC2086
click_at "$wid" $GREEN
xdotool mousemove --window "$wid" 100 640
shot_until "$wid" "$WORK/after_call.png" 10 differs_from "$WORK/table_turn.png" || fail "the call changed nothing"
end_match_to_summary

open_nav "$wid" drills 0 "$WORK/drills.png"
click_at "$wid" 517 432  # quick practice "随机 翻牌 场景"
wait_for_text "$WORK/frames.jsonl" '"start_drill"' 10 || fail "no drill started"
# The scene dealt: the drill's answer buttons, under the drills entry.
answer_area="1028x115+212+565"
drill_shown() { entry_current drills 1 "$1" && has_box "$answer_area" 52 211 153 2000 "$1"; }
xdotool mousemove --window "$wid" 700 560
shot_until "$wid" "$WORK/drill.png" 15 drill_shown || fail "the drill was not dealt under the drills entry"
shot_settled "$wid" "$WORK/drill.png" 10 || fail "the drill kept changing"

# "回到牌桌" while the drill runs. The pointer first rests on the entry, which
# shows it under the pointer; once the click is made and the pointer has left,
# the entry no longer shows it: the click has been handled.
xdotool mousemove --window "$wid" 100 "$(nav_y table 1)"
shot_until "$wid" "$WORK/table_entry_hovered.png" 10 differs_from "$WORK/drill.png" || fail "the table entry does not show the pointer"
xdotool click 1
xdotool mousemove --window "$wid" 700 560
shot_until "$wid" "$WORK/drill_from_table_entry.png" 10 differs_from "$WORK/table_entry_hovered.png" ||
  fail "the click on the table entry was not handled"
shot_settled "$wid" "$WORK/drill_from_table_entry.png" 10 || fail "the page kept changing after the table entry"
[ "$(accent "$WORK/drill_from_table_entry.png" drills 1)" -gt 40 ] || fail "the table entry did not open the drill"
[ "$(accent "$WORK/drill_from_table_entry.png" table 1)" -lt 10 ] || fail "the ended table is current"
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
with_alert() { [ "$(badge "$1")" -gt 50 ]; }
without_alert() { [ "$(badge "$1")" -lt 10 ]; }
open_nav "$wid" home 1 "$WORK/home_during_drill.png"
shot_until "$wid" "$WORK/home_during_drill.png" 5 with_alert || fail "no alert on the table entry for the open question"
click_nav "$wid" table 1
shot_until "$wid" "$WORK/drill_again.png" 10 drill_shown || fail "the table entry did not open the drill again"
at=$(colour_box_centre "$WORK/drill_again.png" "$answer_area" 52 211 153 2000)  # the first answer button
actions=$(grep -c '"type":"action"' "$WORK/frames.jsonl")
# shellcheck disable=SC2086
click_at "$wid" $at
for _ in $(seq 1 50); do
  [ "$(grep -c '"type":"action"' "$WORK/frames.jsonl")" -gt "$actions" ] && break
  check_alive
  sleep 0.2
done
[ "$(grep -c '"type":"action"' "$WORK/frames.jsonl")" -gt "$actions" ] || fail "the answer was not sent"
xdotool mousemove --window "$wid" 700 560
shot_settled "$wid" "$WORK/drill_answered.png" 10 || fail "the answered drill kept changing"
open_nav "$wid" home 1 "$WORK/home_after_answer.png"
shot_until "$wid" "$WORK/home_after_answer.png" 10 without_alert || fail "the alert stayed after the answer"

pass
