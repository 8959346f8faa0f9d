#!/usr/bin/env bash
# Without an OpenGL 3 context the program stops with a message and a
# non-zero status.
source "$(dirname "$0")/lib.sh"

start_standin
write_config true
MESA_GL_VERSION_OVERRIDE=2.1 "$DESKTOP_BIN" >"$WORK/app.out" 2>"$WORK/app.log" &
pid=$!
PIDS+=($pid)
wait_exit "$pid" 20 || fail "the program kept running without OpenGL"
[ "$EXIT_STATUS" -ne 0 ] || fail "exit status 0 without OpenGL"
grep -q 'OpenGL' "$WORK/app.log" || fail "no message naming the failure"
cat "$WORK/app.log"
pass
