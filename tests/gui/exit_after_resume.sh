#!/usr/bin/env bash
# Closing the program just after a resume whose replay brought a hand's deal
# keeps that deal. Hand #2's first event is cut on its way (the connection
# drops, and two attempts to connect again are refused), the service's clock
# acts for the player meanwhile, and SIGTERM comes once the program has read
# the replay, before the paced table has shown it. The saved rows of hand #2
# hold the player's seat and cards, and the hand counts.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"
source "$(dirname "$0")/table_lib.sh"

# The service acts for the player only when told to.
start_standin --test-control --log "$WORK/frames.jsonl" --action-timeout-ms 600000
printf '{"server":"custom","custom_http":"%s","law_confirmed":true,"table_seats":6,"auto_continue":false}' \
  "$STANDIN_URL" >"$VELMOR_CONFIG_DIR/config.json"
open_match_from_review

# Hand #1 played with the mouse, up to its "继续".
rest_pointer
while :; do
  shot_until "$wid" "$WORK/now.png" 60 has_green || fail "the table offered nothing to click"
  read_action_bar "$WORK/now.png"
  [ -z "$FOLD" ] && break
  # shellcheck disable=SC2086
  click_at "$wid" $GREEN
  rest_pointer
  shot_until "$wid" "$WORK/after_click.png" 10 differs_from "$WORK/now.png" || fail "the click changed nothing"
done
standin_post /__test/faults '{"drop_before_type":"event","reset_next":2}' | grep -q '"ok":true' ||
  fail "the stand-in took no faults"
# shellcheck disable=SC2086
click_at "$wid" $GREEN
rest_pointer
for _ in $(seq 1 100); do
  service_offers_turn && break
  check_alive
  sleep 0.1
done
service_offers_turn || fail "hand #2 offered the player no turn"
grep -q '"kind":"ws_cut"' "$WORK/frames.jsonl" || fail "hand #2's deal was not cut on its way"
match=$(standin_get /__test/state | jq -r '.matches[0].match_id')
standin_post /__test/ws/timeout "{\"match_id\":\"$match\"}" | grep -q '"ok":true' || fail "the service's clock did not act"

# The resume's replay sent, and read: nothing waits in the program's receive queue.
wait_for_text "$WORK/frames.jsonl" '"kind":"ws_resumed"' 30 || fail "the match was not resumed"
read_twice=0
for _ in $(seq 1 100); do
  if all_read; then
    read_twice=$((read_twice + 1))
    [ "$read_twice" -ge 2 ] && break
  else
    read_twice=0
  fi
  sleep 0.05
done
[ "$read_twice" -ge 2 ] || fail "the program did not read the replay"
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 10 || fail "SIGTERM did not close the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"

file=$(ls "$VELMOR_CONFIG_DIR"/sessions/session-*.json 2>/dev/null)
[ "$(echo "$file" | wc -l)" -eq 1 ] && [ -n "$file" ] || fail "the match was not saved at exit: '$file'"
jq -e '.summary.hands == 2' "$file" >/dev/null || fail "hand #2 is not counted: $(jq -c .summary "$file")"
jq -e '[.summary.top[] | select(.hand_no == 2)] | length > 0' "$file" >/dev/null ||
  fail "no row of hand #2: $(jq -c .summary.top "$file")"
jq -e '[.summary.top[] | select(.pos == "" or .hole_str == "")] | length == 0' "$file" >/dev/null ||
  fail "a row without its seat or cards: $(jq -c .summary.top "$file")"
pass
