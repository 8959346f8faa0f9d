#!/usr/bin/env bash
# `make run` with its port held by a plain HTTP server that is not ours: the
# local training service starts on a free port instead, the program's first
# guest login is answered there, and the other server receives nothing at all,
# not even a connection. A state file that names the other server as a stand-in
# does not make it ours. Ctrl-C ends the program and the stand-in, both with
# status 0. A stand-in left behind by a killed run is reused by the next run,
# which says so and stops it at its end.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/make_run_lib.sh"

setting() { jq -r --arg k "$1" '.[$k] // ""' "$SETTINGS/config.json"; }
login() { jq -r --arg k "$1" '.token[$k] // ""' "$SETTINGS/config.json"; }

start_foreign
PORT="$FOREIGN_PORT"

# What an earlier run might have left, naming the other server: not ours.
mkdir -p "$SETTINGS"
printf 'standin_pid=%s\nport=%s\nowner_pid=%s\n' "$FOREIGN_PID" "$PORT" "$FOREIGN_PID" >"$SETTINGS/run-local.state"

# A run on the settings folder with the port wanted held.
run_on_port() { start_run "$1" --settings "$SETTINGS" --port "$PORT" "$BUILD" || fail "no window titled $TITLE in $1"; }

# A run that finds the port taken.
run_on_port run1
sed_line='s/^\[run-local\] local training service on http:\/\/127\.0\.0\.1:\([0-9]*\) (pid \([0-9]*\))$/\1 \2/p'
read -r SERVICE_PORT STANDIN_PID < <(sed -n "$sed_line" "$WORK/run1.log")
[ -n "${STANDIN_PID:-}" ] || fail "the local service was not started on another port"
adopt "$STANDIN_PID" "the first run's stand-in"
[ "$SERVICE_PORT" != "$PORT" ] || fail "the local service claims the taken port"
[ "$(cat "/proc/$STANDIN_PID/comm" 2>/dev/null)" = "velmor-standin" ] || fail "pid $STANDIN_PID is not the stand-in"
grep -q "^\[run-local\] localhost:$PORT is held by another program" "$WORK/run1.log" || fail "the run did not say the port is taken"
grep -q "^\[run-local\] the program uses http://127.0.0.1:$SERVICE_PORT for this run" "$WORK/run1.log" ||
  fail "the run did not say which address the program uses"

wait_for_text "$SETTINGS/config.json" '"kind": "guest"' 15 || fail "no guest login was saved"
[ "$(setting server)" = "custom" ] || fail "the settings do not choose a custom server"
[ "$(setting custom_http)" = "http://127.0.0.1:$SERVICE_PORT" ] || fail "the settings do not name the local service"
token=$(login token)
user_id=$(login user_id)
[ -n "$token" ] && [ -n "$user_id" ] || fail "the saved login has no token or user id"
me=$(get_port "$SERVICE_PORT" /api/v1/me "$token") || fail "the local service does not answer"
echo "$me" | head -1 | grep -q '^HTTP/1.1 200' || fail "the local service does not know the saved token: $me"
echo "$me" | grep -qF "\"user_id\":\"$user_id\"" || fail "the local service names another user: $me"

# Ctrl-C: the program and the stand-in end, both with status 0.
kill -INT -- "-$RUN_PID"
wait_exit "$RUN_PID" 30 || fail "Ctrl-C did not end the first run"
no_standin_failure "$WORK/run1.log"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Ctrl-C"
kill -0 "$STANDIN_PID" 2>/dev/null && fail "the stand-in outlived the first run"
REAPED[$STANDIN_PID]=ended

# The next run starts a stand-in again, and is killed outright: its stand-in
# is left behind.
run_on_port run2
read -r SERVICE_PORT STANDIN_PID < <(sed -n "$sed_line" "$WORK/run2.log")
[ -n "${STANDIN_PID:-}" ] || fail "the second run did not start the local service"
adopt "$STANDIN_PID" "the second run's stand-in"
kill -KILL "$RUN_PID" "$APP_PID"
wait "$RUN_PID" 2>/dev/null
REAPED[$RUN_PID]=killed
for _ in $(seq 1 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$STANDIN_PID" 2>/dev/null || fail "the stand-in did not outlive the killed run"

# The next run takes it over, says so, and stops it at the end.
run_on_port run3
grep -qF "[run-local] reusing the local training service left running by an earlier run on port $SERVICE_PORT (pid $STANDIN_PID)" \
  "$WORK/run3.log" || fail "the third run did not reuse the stand-in left behind"
grep -q 'local training service on' "$WORK/run3.log" && fail "the third run started another stand-in"
[ "$(setting custom_http)" = "http://127.0.0.1:$SERVICE_PORT" ] || fail "the third run changed the address"
shot_drawn "$WID" "$WORK/run3.png"
kill -INT -- "-$RUN_PID"
wait_exit "$RUN_PID" 15 || fail "Ctrl-C did not end the third run"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Ctrl-C"
kill -0 "$STANDIN_PID" 2>/dev/null && fail "the stand-in taken over outlived the third run"

# The other server is still there and never heard from us.
foreign_untouched
# The user's own settings folders stayed empty.
[ -z "$(ls -A "$VELMOR_CONFIG_DIR")" ] || fail "the folder of VELMOR_CONFIG_DIR was written"
[ ! -e "$XDG_CONFIG_HOME/velmor-desktop" ] || fail "the user's settings folder was written"
check_no_reports
echo PASS
