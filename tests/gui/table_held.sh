#!/usr/bin/env bash
# A key that comes while every frame is held back from the screen (as frames
# that draw characters still coming to the font atlas are) answers nothing
# the screen has not shown. The player answers a turn with C and the frames
# are held from then on; the next turn reaches the program and is drawn, the
# frame that brings its action bar built twice as the layout moves, but not
# shown. C pressed meanwhile sends nothing; once the frames are let through
# and the turn is on screen, C answers it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"
source "$(dirname "$0")/table_lib.sh"

HOLD="$WORK/hold"
export VELMOR_TEST_HOLD_FRAMES="$HOLD"
trap 'rm -f "$HOLD"; cleanup' EXIT

# The service never acts for the player here: the turns wait for the test.
start_standin --test-control --log "$WORK/frames.jsonl" --action-timeout-ms 600000
printf '{"server":"custom","custom_http":"%s","law_confirmed":true,"table_seats":6,"auto_continue":true}' \
  "$STANDIN_URL" >"$VELMOR_CONFIG_DIR/config.json"
open_match_from_review

# One turn answered with the frames held from the answer on, and the next one
# pressed at while it is drawn only by held frames.
held_turn() {
  local sent
  rest_pointer
  shot_until "$wid" "$WORK/turn.png" 60 has_turn || fail "no turn of the player was shown"
  : >"$HOLD"
  sent=$(actions_sent)
  press "$wid" c
  wait_actions_over "$sent" || fail "C on a shown turn sent nothing"
  sent=$(actions_sent)
  for _ in $(seq 1 600); do
    service_offers_turn && all_read && break
    check_alive
    sleep 0.1
  done
  service_offers_turn || fail "the service offered no next turn"
  # Longer than any burst takes to unfold (six seats: about 5 s at most), so
  # the turn is drawn meanwhile.
  local end=$((SECONDS + 7))
  while [ "$SECONDS" -lt "$end" ]; do
    press "$wid" c
    sleep 0.1
  done
  [ "$(actions_sent)" -eq "$sent" ] ||
    fail "C answered a turn drawn only by frames held back from the screen ($(actions_sent) actions, $sent before)"
  rm -f "$HOLD"
  shot_until "$wid" "$WORK/after.png" 20 has_turn || fail "the turn was not shown once frames were let through"
  press "$wid" c
  wait_actions_over "$sent" || fail "C on the turn shown after the hold sent nothing"
  echo "C on a turn drawn only by held frames: no action; once shown: sent"
}

held_turn
held_turn

pass
