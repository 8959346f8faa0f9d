# Shared steps of the `make run` tests, sourced after lib.sh.
RUN_LOCAL="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../standin" && pwd)/run-local.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}

# Starts a plain HTTP server that is not ours, on `port` (a free one when not
# given); sets FOREIGN_PID and FOREIGN_PORT, its log of connections is
# $WORK/foreign.log. A port already taken skips the test: another test on
# this machine holds it.
start_foreign() {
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
