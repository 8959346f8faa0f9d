#!/usr/bin/env bash
# A match of N seats (the fourth argument) played to the summary with the
# table keys F, C and R alone: "自动连打" is on, since "继续" has no key. The
# match starts from the review centre's start button. Screenshots are taken
# every few seconds (mid-hand, showdowns) and of the summary. The bar watcher
# (the fifth argument) looks at every frame shown meanwhile: none may show
# the bottom bar cut at the window's edge.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"
SEATS="${4:-6}"
BAR_WATCH="$5"

start_standin --log "$WORK/frames.jsonl"
printf '{"server":"custom","custom_http":"%s","law_confirmed":true,"table_seats":%s,"auto_continue":true}' \
  "$STANDIN_URL" "$SEATS" >"$VELMOR_CONFIG_DIR/config.json"

open_match_from_review
grep '"type":"start_match"' "$WORK/frames.jsonl" | grep -qF "\\\"seats\\\":$SEATS," || fail "the match was not started with $SEATS seats"

"$BAR_WATCH" "$wid" "$WORK/bar_cut.ppm" >"$WORK/bar_watch.out" 2>&1 &
watch_pid=$!
PIDS+=($watch_pid)
PROCESS_NAMES[$watch_pid]="the bar watcher"

# The key follows the number of actions sent, not the clock: hands run at a
# steady pace, so a key chosen by time can fall into step with the turns and
# never be the first one pressed in a turn. Every key sends in every turn (R
# too, even with no room to raise), so each seventh action comes from R.
keys=(f c f r f c f)
session_file=""
# Until 40 s before the test's own deadline, which leaves time for the end.
n=0 tick=0
while [ "$SECONDS" -lt $((DEADLINE - 40)) ]; do
  tick=$((tick + 1))
  sent=$(grep -c '"type":"action"' "$WORK/frames.jsonl")
  press "$wid" "${keys[$((sent % ${#keys[@]}))]}"
  sleep 0.3
  if [ $((tick % 12)) -eq 0 ]; then
    n=$((n + 1))
    shot "$wid" "$WORK/play_$(printf %03d $n).png"
  fi
  session_file=$(ls "$VELMOR_CONFIG_DIR"/sessions/session-*.json 2>/dev/null | head -1)
  [ -n "$session_file" ] && break
done
[ -n "$session_file" ] || fail "the match did not reach its summary"
kill -TERM "$watch_pid"
wait_exit "$watch_pid" 10 || fail "the bar watcher did not end on SIGTERM"
read -r _ looks _ panel _ cut <"$WORK/bar_watch.out" || fail "no report from the bar watcher"
echo "bar watch: $looks looks, $panel with the bottom panel, $cut cut"
[ "$panel" -gt 100 ] || fail "the bar watcher hardly saw the table's bottom panel ($panel looks)"
if [ "$cut" -ne 0 ]; then
  convert "$WORK/bar_cut.ppm" "$WORK/bar_cut.png"
  fail "$cut looks showed the bottom bar cut at the window's edge (the first: $WORK/bar_cut.png)"
fi
shot_settled "$wid" "$WORK/summary.png" 10 || fail "the summary kept changing"

actions=$(grep -c '"type":"action"' "$WORK/frames.jsonl")
echo "actions sent: $actions"
for kind in Fold Call; do
  grep '"type":"action"' "$WORK/frames.jsonl" | grep -qF "$kind" || fail "no $kind sent with the keys"
done
# R bets when nothing is faced and raises otherwise.
grep '"type":"action"' "$WORK/frames.jsonl" | grep -qE 'BetTo|RaiseTo' || fail "no BetTo or RaiseTo sent with R"
grep -q '"type":"end_session"' "$WORK/frames.jsonl" || fail "the service was not told the match ended"
hands=$(grep -o '"hand_no":[0-9]*' "$session_file" | sort -u | wc -l)
echo "hands saved: $hands"

pass
