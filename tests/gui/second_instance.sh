#!/usr/bin/env bash
# A second start shows the notice box and exits 0 once it is closed, while
# the first keeps running.
source "$(dirname "$0")/lib.sh"

start_standin
write_config true
start_app
first=$APP_PID
PROCESS_NAMES[$first]="the first start"
wid=$(wait_window "$first") || fail "no window titled $TITLE"

"$DESKTOP_BIN" >"$WORK/second.out" 2>"$WORK/second.log" &
second=$!
PIDS+=($second)
PROCESS_NAMES[$second]="the second start"
box=$(wait_window "$second") || fail "the second start showed no notice box"
shot_drawn "$box" "$WORK/notice.png"
kill -0 "$second" 2>/dev/null || fail "the second start ended before its box was closed"

press "$box" Return
wait_exit "$second" 10 || fail "the notice box did not close on Enter"
[ "$EXIT_STATUS" -eq 0 ] || fail "second start exit status $EXIT_STATUS"
kill -0 "$first" 2>/dev/null || fail "the first program ended"

kill -TERM "$first"
wait_exit "$first" 10 || fail "SIGTERM did not close the first program"
[ "$EXIT_STATUS" -eq 0 ] || fail "first exit status $EXIT_STATUS"
pass
