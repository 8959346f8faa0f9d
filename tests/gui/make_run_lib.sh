# shellcheck shell=bash
# Shared steps of the `make run` tests, sourced after lib.sh.
RUN_LOCAL="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../standin" && pwd)/run-local.sh"
BUILD="$4"
FOREIGN_BIN="${5:-}"  # the plain HTTP server that is not ours
SETTINGS="$WORK/settings"
# The user's own settings folder: no run may write there.
export XDG_CONFIG_HOME="$WORK/xdg-config"

skip() {
  echo "SKIP: $*"
  exit 77
}

# Starts a plain HTTP server that is not ours, on `port` (a free one when not
# given); sets FOREIGN_PID and FOREIGN_PORT, its log of connections is
# $WORK/foreign.log. A port already taken skips the test: another test on
# this machine holds it.
start_foreign() {
  # A second server's file must not show the first one's port before its
  # redirection has emptied it.
  rm -f "$WORK/foreign.out"
  "$FOREIGN_BIN" "$WORK/foreign.log" ${1:+"$1"} >"$WORK/foreign.out" 2>&1 &
  FOREIGN_PID=$!
  PIDS+=($FOREIGN_PID)
  PROCESS_NAMES[$FOREIGN_PID]="the other server"
  for _ in $(seq 1 300); do
    grep -q '^PORT=' "$WORK/foreign.out" 2>/dev/null && break
    if ! kill -0 "$FOREIGN_PID" 2>/dev/null; then
      wait "$FOREIGN_PID"
      [ $? -eq 3 ] && skip "something else listens on localhost:$1"
      fail "the other server did not start"
    fi
    sleep 0.1
  done
  FOREIGN_PORT=$(sed -n 's/^PORT=//p' "$WORK/foreign.out")
  [ -n "$FOREIGN_PORT" ] || fail "the other server did not start"
}

# A GET to 127.0.0.1:`port` with a bearer token; prints the whole reply.
get_port() {
  (
    exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
    printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nAuthorization: Bearer %s\r\nConnection: close\r\n\r\n' "$2" "$1" "$3" >&3
    timeout 5 cat <&3
  )
}

# Starts the run script with the arguments after `name` in a session of its
# own (so that a Ctrl-C reaches its whole group, as from a terminal), its
# output in $WORK/`name`.out and .log; sets RUN_PID, and APP_PID and WID once
# the program's window shows. Fails (status 1) when no window comes.
start_run() {
  local name="$1" wid=""
  shift
  setsid bash "$RUN_LOCAL" "$@" >"$WORK/$name.out" 2>"$WORK/$name.log" &
  RUN_PID=$!
  PIDS+=($RUN_PID)
  PROCESS_NAMES[$RUN_PID]="the run script ($name)"
  GROUP_LEADER[$RUN_PID]=1
  for _ in $(seq 1 300); do
    wid=$(xdotool search --name "^${TITLE}\$" 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    kill -0 "$RUN_PID" 2>/dev/null || break
    sleep 0.1
  done
  cat "$WORK/$name.log"
  [ -n "$wid" ] || return 1
  APP_PID=$(xdotool getwindowpid "$wid")
  WID=$(wait_window "$APP_PID") || fail "the window did not show in $name"
}

# Nothing of ours reached the other server.
foreign_untouched() {
  kill -0 "$FOREIGN_PID" 2>/dev/null || fail "the other server was stopped"
  [ ! -s "$WORK/foreign.log" ] || fail "the other server was contacted: $(cat "$WORK/foreign.log")"
}

# A build folder `dir` for the run script: the real stand-in, and in place of
# the program the script given on standard input (run as the program, so its
# process name is the program's).
fake_build() {
  local dir="$1"
  mkdir -p "$dir/standin" "$dir/src/ui"
  ln -sf "$STANDIN_BIN" "$dir/standin/velmor-standin"
  { echo '#!/bin/bash'; cat; } >"$dir/src/ui/velmor-desktop"
  chmod +x "$dir/src/ui/velmor-desktop"
}

# The mode of a file or folder, as three octal digits.
mode_of() { stat -c %a -- "$1"; }

# The run's report that its stand-in ended badly.
no_standin_failure() {
  ! grep -F 'the local training service (pid' "$1" | grep -q 'ended with status' ||
    fail "the run reported its stand-in: $(grep 'ended with status' "$1")"
}
