#!/usr/bin/env bash
# The settings the run script leaves for the program hold the login: the
# settings file is 0600 and its folder 0700 from the moment the program starts
# (seen by a stand-in for the program, before any save of its own), whether
# the script writes the file, edits it or leaves it alone; looser modes from
# earlier runs are tightened. Settings that choose the player's own server are
# left as they are, and the terminal says that the local service goes unused,
# unless their address, set by hand, is where the run's stand-in listens.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/make_run_lib.sh"

# What the program finds when it starts.
export SEEN="$WORK/seen"
fake_build "$WORK/build" <<'EOF'
{
  echo "config $(stat -c %a "$VELMOR_CONFIG_DIR/config.json")"
  echo "folder $(stat -c %a "$VELMOR_CONFIG_DIR")"
} >"$SEEN"
cp "$VELMOR_CONFIG_DIR/config.json" "$SEEN.json"
EOF

# The port wanted is taken, so the stand-in starts on a free one and the
# script has an address to write into settings that say "local".
start_foreign

# Runs the script on `settings`, asking for `port` (the other server's when
# not given); sets LOG and SERVICE (the address of a stand-in it started).
run_any() {
  local name="$1" settings="$2" port="${3:-$FOREIGN_PORT}"
  LOG="$WORK/$name.log"
  rm -f "$SEEN" "$SEEN.json"
  run_step timeout -k 10 60 bash "$RUN_LOCAL" --settings "$settings" --port "$port" "$WORK/build" >"$WORK/$name.out" 2>"$LOG"
  local status=$STEP_STATUS
  echo "--- $name"
  cat "$LOG"
  [ "$status" -eq 0 ] || fail "$name: the run ended with status $status"
  no_standin_failure "$LOG"
  [ -f "$SEEN" ] || fail "$name: the program was not started"
  SERVICE=$(sed -n 's/^\[run-local\] local training service on \(http:[^ ]*\) (pid [0-9]*)$/\1/p' "$LOG")
}
# The same, for a run that starts its own stand-in.
run() {
  run_any "$@"
  [ -n "$SERVICE" ] || fail "$1: the local service was not started"
}
seen_modes() {
  [ "$(cat "$SEEN")" = "$(printf 'config 600\nfolder 700')" ] ||
    fail "$1: the program found the settings with the modes $(tr '\n' ' ' <"$SEEN")"
}
login='"token": {"token": "t-old", "kind": "guest", "user_id": "u-old", "supa_refresh": null}'

# A folder that does not exist yet.
S="$WORK/new/settings"
run new "$S"
seen_modes new
[ "$(jq -r .server "$SEEN.json")" = custom ] && [ "$(jq -r .custom_http "$SEEN.json")" = "$SERVICE" ] ||
  fail "new: the settings do not name the local service: $(cat "$SEEN.json")"
[ "$(mode_of "$S/run-local.state")" = 600 ] || fail "new: the state file has mode $(mode_of "$S/run-local.state")"

# Settings of an earlier run that say "local", open to everyone, with the
# temporary file of an edit that was cut short: edited to name the stand-in.
S="$WORK/earlier"
mkdir -p "$S"
printf '{"server": "local", "law_confirmed": true, %s}\n' "$login" >"$S/config.json"
printf 'cut short' >"$S/config.json.tmp"
chmod 755 "$S"
chmod 644 "$S/config.json" "$S/config.json.tmp"
run earlier "$S"
seen_modes earlier
jq -e --arg a "$SERVICE" '.server == "custom" and .custom_http == $a and .token.token == "t-old" and .law_confirmed' \
  "$SEEN.json" >/dev/null || fail "earlier: the edit did not name the local service and keep the rest: $(cat "$SEEN.json")"
grep -qF "[run-local] $S was open to other users (mode 755): now 700" "$LOG" || fail "earlier: the folder's new mode was not said"
grep -qF "[run-local] $S/config.json was open to other users (mode 644): now 600" "$LOG" ||
  fail "earlier: the settings file's new mode was not said"

# The player's own server, custom or the production service: the file stays
# as it was, only its mode is tightened.
while IFS='|' read -r name settings where; do
  S="$WORK/$name"
  mkdir -p "$S"
  printf '%s\n' "$settings" >"$S/config.json"
  cp "$S/config.json" "$WORK/$name.before"
  chmod 664 "$S/config.json"
  run "$name" "$S"
  seen_modes "$name"
  cmp -s "$SEEN.json" "$WORK/$name.before" || fail "$name: the player's settings were changed: $(cat "$SEEN.json")"
  grep -qF "[run-local] the settings choose your own server, $where, not the local training service" "$LOG" ||
    fail "$name: the run did not say that the player's own server is used"
  grep -q 'the program uses' "$LOG" && fail "$name: the run claims the program uses the local service"
done <<EOF
own|{"server": "custom", "custom_http": "http://own.example.test:9000", $login}|http://own.example.test:9000
own_port|{"server": "custom", "custom_http": "http://localhost:1", $login}|http://localhost:1
production|{"server": "prod", $login}|the production service
EOF

# Settings whose custom address, chosen by hand, is where this run's
# stand-in listens: one started on the port asked for, or one taken over
# from an earlier run. The file stays as it is, and the run says that the
# local service is in use.
standin_port() {
  "$STANDIN_BIN" --port 0 --quiet --no-ipv6 >"$WORK/$1.standin-out" 2>"$WORK/$1.standin-log" &
  local pid=$!
  PIDS+=($pid)
  PROCESS_NAMES[$pid]="the stand-in ($1)"
  wait_for_text "$WORK/$1.standin-out" VELMOR_STANDIN_PORT= 30 || fail "$1: the stand-in did not start"
  STANDIN_PID=$pid
  STANDIN_PORT=$(sed -n 's/^VELMOR_STANDIN_PORT=//p' "$WORK/$1.standin-out")
}
by_hand() {
  local name="$1" address="$2"
  shift 2
  S="$WORK/$name"
  mkdir -p "$S"
  printf '{"server": "custom", "custom_http": "%s", %s}\n' "$address" "$login" >"$S/config.json"
  cp "$S/config.json" "$WORK/$name.before"
  run_any "$name" "$S" "$@"
  # A port asked for but taken between its finding and the run.
  [ $# -eq 0 ] || [ "$SERVICE" = "http://127.0.0.1:$1" ] || skip "localhost:$1 was taken meanwhile"
  cmp -s "$SEEN.json" "$WORK/$name.before" || fail "$name: the player's settings were changed: $(cat "$SEEN.json")"
  grep -qF "[run-local] the program uses the local training service for this run ($address, the custom server in its settings)" "$LOG" ||
    fail "$name: the run did not say that the local service is in use"
  grep -q 'your own server' "$LOG" && fail "$name: the run calls the local service the player's own server"
}

# A free port, found by a stand-in that then ends; the run asks for it.
standin_port free
kill -TERM "$STANDIN_PID"
wait_exit "$STANDIN_PID" 10 || fail "the stand-in that found a free port did not end"
by_hand asked "http://localhost:$STANDIN_PORT" "$STANDIN_PORT"

# A stand-in left running by a run that was killed: taken over, and stopped at the end.
standin_port left
true &
gone=$!
wait "$gone"
mkdir -p "$WORK/taken_over"
printf 'standin_pid=%s\nport=%s\nowner_pid=%s\n' "$STANDIN_PID" "$STANDIN_PORT" "$gone" >"$WORK/taken_over/run-local.state"
by_hand taken_over " http://127.0.0.1:$STANDIN_PORT/ "
grep -qF "reusing the local training service left running by an earlier run on port $STANDIN_PORT" "$LOG" ||
  fail "taken_over: the stand-in left running was not taken over"
wait_exit "$STANDIN_PID" 10 || fail "taken_over: the run did not stop the stand-in it took over"
[ "$EXIT_STATUS" -eq 0 ] || fail "taken_over: the stand-in taken over ended with status $EXIT_STATUS"

foreign_untouched
pass
