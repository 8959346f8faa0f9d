#!/usr/bin/env bash
# The program started as `make run` starts it, on a settings folder that does
# not exist yet: the local training service comes up on localhost:8080, the
# consent gate shows, and the first guest login is answered by that service.
# Ctrl-C ends the program and the service, both with status 0; the user's
# own settings are never touched. A second run keeps the settings, and a
# program that fails at start still takes the service down with it. A third
# run takes over a service left running whose guest login never answers: the
# program ended while its new guest login is pending keeps the saved login.
# Needs port 8080: skipped (status 77) when something listens there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/make_run_lib.sh"

port_8080_taken() { (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; }
port_8080_taken && skip "something else listens on localhost:8080"

# Reads the value of a top-level or login key from the saved settings.
setting() { sed -n "s/^ *\"$1\": \"\\(.*\\)\",\\{0,1\\}\$/\\1/p" "$SETTINGS/config.json" | head -1; }

start_run run --settings "$SETTINGS" "$BUILD"
# Taken between the check above and the script's own.
grep -q 'is held by another program' "$WORK/run.log" && skip "something else listens on localhost:8080"
[ -n "${WID:-}" ] || fail "no window titled $TITLE"
[ "$(cut -d' ' -f4 "/proc/$APP_PID/stat")" = "$RUN_PID" ] || fail "the window is not the run script's program"

STANDIN_PID=$(sed -n 's/^\[run-local\] local training service on http:\/\/localhost:8080 (pid \([0-9]*\))$/\1/p' "$WORK/run.log")
[ -n "$STANDIN_PID" ] || fail "the local service was not started"
[ "$(cat "/proc/$STANDIN_PID/comm" 2>/dev/null)" = "velmor-standin" ] || fail "pid $STANDIN_PID is not the stand-in"

# The first guest login, saved once the local service has answered it.
wait_for_text "$SETTINGS/config.json" '"kind": "guest"' 15 || fail "no guest login was saved"
cat "$SETTINGS/config.json"; echo
[ "$(setting server)" = "local" ] || fail "the settings do not choose the local service"
token=$(setting token)
user_id=$(setting user_id)
[ -n "$token" ] && [ -n "$user_id" ] || fail "the saved login has no token or user id"
me=$(get_port 8080 /api/v1/me "$token") || fail "the local service does not answer"
echo "$me" | head -1 | grep -q '^HTTP/1.1 200' || fail "the local service does not know the saved token: $me"
echo "$me" | grep -qF "\"user_id\":\"$user_id\"" || fail "the local service names another user: $me"

# The consent gate, as on any first start: its logo green.
shot_drawn "$WID" "$WORK/gate.png"
logo=$(count_colour "$WORK/gate.png" 52 211 153)
echo "gate logo green $logo"
[ "$logo" -gt 2000 ] || fail "the consent gate does not show"

# Ctrl-C: the program closes, the service stops.
kill -INT -- "-$RUN_PID"
wait_exit "$RUN_PID" 15 || fail "Ctrl-C did not end the run"
no_standin_failure "$WORK/run.log"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Ctrl-C"
kill -0 "$APP_PID" 2>/dev/null && fail "the program outlived the run"
kill -0 "$STANDIN_PID" 2>/dev/null && fail "the local service outlived the program"
port_8080_taken && fail "localhost:8080 still answers after the run"
[ "$(setting token)" = "$token" ] || fail "the login was not kept on exit"

# The user's own settings folders stayed empty.
[ -z "$(ls -A "$VELMOR_CONFIG_DIR")" ] || fail "the folder of VELMOR_CONFIG_DIR was written"
[ ! -e "$XDG_CONFIG_HOME/velmor-desktop" ] || fail "the user's settings folder was written"

# A program that cannot start: its status comes back and the service stops;
# the settings file of the first run is kept (the new service may have renewed
# the login, which is saved as any renewal is).
MESA_GL_VERSION_OVERRIDE=2.1 run_step timeout 30 bash "$RUN_LOCAL" --settings "$SETTINGS" "$BUILD" >"$WORK/run2.out" 2>"$WORK/run2.log"
status=$STEP_STATUS
cat "$WORK/run2.log"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "status $status from a program that could not start"
grep -q '^\[run-local\] local training service on' "$WORK/run2.log" || fail "the second run did not start the local service"
no_standin_failure "$WORK/run2.log"
port_8080_taken && fail "localhost:8080 still answers after a failed start"
[ "$(setting server)" = "local" ] || fail "the second run changed the chosen service"
token=$(setting token)
[ -n "$token" ] || fail "the second run lost the saved login"

# A service left running by a killed run, which knows none of our logins and
# holds every guest login unanswered. The next run takes it over; the program
# finds its login rejected and asks for a new one, and the run ends before
# that arrives: the settings keep the login they had.
"$STANDIN_BIN" --port 8080 --quiet --test-control --log "$WORK/left-requests.jsonl" \
  --faults '{"http_rules":[{"path":"/api/v1/auth/guest","stall":true}]}' >"$WORK/left.out" 2>"$WORK/left.log" &
LEFT_PID=$!
PIDS+=($LEFT_PID)
PROCESS_NAMES[$LEFT_PID]="the stand-in left running"
for _ in $(seq 1 300); do
  grep -q '^VELMOR_STANDIN_PORT=' "$WORK/left.out" 2>/dev/null && break
  kill -0 "$LEFT_PID" 2>/dev/null || skip "localhost:8080 was taken by something else meanwhile"
  sleep 0.1
done
grep -q '^VELMOR_STANDIN_PORT=8080$' "$WORK/left.out" || fail "the stand-in left running did not start"
true &
gone=$!
wait "$gone"
printf 'standin_pid=%s\nport=8080\nowner_pid=%s\n' "$LEFT_PID" "$gone" >"$SETTINGS/run-local.state"
setsid bash "$RUN_LOCAL" --settings "$SETTINGS" "$BUILD" >"$WORK/run3.out" 2>"$WORK/run3.log" &
RUN_PID=$!
PIDS+=($RUN_PID)
PROCESS_NAMES[$RUN_PID]="the third run"
GROUP_LEADER[$RUN_PID]=1
wait_for_text "$WORK/left-requests.jsonl" '"path":"/api/v1/auth/guest"' 60 || fail "the program did not ask for a new guest login"
grep -qF "[run-local] reusing the local training service left running by an earlier run on port 8080 (pid $LEFT_PID)" \
  "$WORK/run3.log" || fail "the third run did not take over the service left running"
kill -INT -- "-$RUN_PID"
wait_exit "$RUN_PID" 30 || fail "Ctrl-C did not end the third run"
cat "$WORK/run3.log"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS of the third run after Ctrl-C"
wait_exit "$LEFT_PID" 30 || fail "the third run did not stop the service it took over"
[ "$EXIT_STATUS" -eq 0 ] || fail "the service taken over ended with status $EXIT_STATUS"
cat "$SETTINGS/config.json"; echo
[ "$(setting token)" = "$token" ] || fail "the login was lost while its replacement was pending"
pass
