#!/usr/bin/env bash
# A key and a click that come while the window is frozen (the program
# stopped while it waits for input, as a loaded machine can hold it) act on
# nothing the player has not seen. The player answers a turn with C; the service's answer brings the next
# turn in the same burst, which the program has received and not yet shown
# when it is stopped. While it is stopped C is pressed (then, another time,
# the fold button's place is clicked) and long enough passes for the whole
# burst to fall due: the first frame after it shows the next turn, and
# neither the key nor the click answers it. Then C answers it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"
source "$(dirname "$0")/table_lib.sh"

# The service never acts for the player here: the turns wait for the test.
start_standin --test-control --log "$WORK/frames.jsonl" --action-timeout-ms 600000
printf '{"server":"custom","custom_http":"%s","law_confirmed":true,"table_seats":6,"auto_continue":true}' \
  "$STANDIN_URL" >"$VELMOR_CONFIG_DIR/config.json"
open_match_from_review

FROZEN=""
# A failing step never leaves the program stopped.
thaw() { [ -n "$FROZEN" ] && kill -CONT "$APP_PID" 2>/dev/null; FROZEN=""; }
trap 'thaw; cleanup' EXIT

# Whether the stopped program's main thread was stopped in the window
# library's wait for input: a poll over the X connection and its wake-up pipe
# (two descriptors or more; a wait for one X reply polls one). Stopped
# anywhere else, it was building or painting a frame, which goes on after the
# stop with the input read before it and may show what fell due meanwhile: a
# key made during the stop is then read by the frame after, when the turn is
# on screen. How often a stop lands there depends on the machine's load.
stopped_in_input_wait() {
  local nr fds polls
  case "$(uname -m)" in
    x86_64) polls=" 7 271 " ;;  # poll, ppoll
    aarch64) polls=" 73 " ;;    # ppoll
    *) return 0 ;;
  esac
  read -r nr _ fds _ <"/proc/$APP_PID/syscall" 2>/dev/null || return 1
  [[ "$polls" == *" $nr "* ]] && [ $((fds)) -ge 2 ]
}
process_state() { sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1; }
# Stops the program while it waits for input; false when 100 stops all met
# it elsewhere (it is running again then).
freeze() {
  for _ in $(seq 1 100); do
    kill -STOP "$APP_PID"
    FROZEN=1
    for _ in $(seq 1 200); do
      [ "$(process_state "$APP_PID")" = T ] && break
      sleep 0.005
    done
    stopped_in_input_wait && return 0
    thaw
    sleep 0.0$((RANDOM % 3 + 1))
  done
  return 1
}


# Answers turns with C until the answer brings the next turn in the same
# burst, and stops the program before that turn is shown; FOLD_AT is where
# the fold button was.
freeze_before_next_turn() {
  local sent
  for _ in $(seq 1 40); do
    rest_pointer
    shot_until "$wid" "$WORK/turn.png" 60 has_turn || fail "no turn of the player was shown"
    FOLD_AT="$FOLD"
    sent=$(actions_sent)
    press "$wid" c
    wait_actions_over "$sent" || fail "C on a shown turn sent nothing"
    service_offers_turn || continue
    # Stopped once the session thread has read the burst, whose events take
    # more than a second to fall due.
    for _ in $(seq 1 50); do
      all_read && break
      sleep 0.01
    done
    freeze || continue
    # The window still shows what it last drew: the turn must not be on it.
    shot "$wid" "$WORK/frozen.png"
    no_turn "$WORK/frozen.png" && return 0
    thaw
  done
  fail "no answer brought the next turn in its burst"
}

# One freeze with `input` made meanwhile ("key" or "click").
frozen_input() {
  local input="$1" sent
  freeze_before_next_turn
  sent=$(actions_sent)
  if [ "$input" = key ]; then
    press "$wid" c
  else
    # Low on the fold button (44 px high): there it lies also in the first
    # layout of the frame that brings the bar, whose panel still has the
    # status line's height.
    # shellcheck disable=SC2086
    set -- $FOLD_AT
    xdotool mousemove --window "$wid" "$1" "$(($2 + 20))" click 1
  fi
  # Longer than any burst takes to unfold (six seats: about 5 s at most).
  sleep 7
  thaw
  shot_until "$wid" "$WORK/after_$input.png" 20 has_turn ||
    fail "the $input made while the window was frozen answered the turn it had not shown ($(actions_sent) actions, $sent before)"
  [ "$(actions_sent)" -eq "$sent" ] ||
    fail "the $input made while the window was frozen sent an action ($(actions_sent) actions, $sent before)"
  # The turn now shown is answered by a key.
  rest_pointer
  press "$wid" c
  wait_actions_over "$sent" || fail "C on the turn shown after the freeze sent nothing"
  echo "the $input made while frozen: no action; C afterwards: sent"
}

frozen_input key
frozen_input click

pass
