#!/usr/bin/env bash
# Without an OpenGL 3 context the program stops with a message and the fatal
# stop's own status, 3 (src/ui/window.cpp): a sanitizer's report, such as a
# leak found at exit, ends it with 1 instead.
source "$(dirname "$0")/lib.sh"

start_standin
write_config true
MESA_GL_VERSION_OVERRIDE=2.1 start_app
wait_exit "$APP_PID" 20 || fail "the program kept running without OpenGL"
[ "$EXIT_STATUS" -eq 3 ] || fail "exit status $(status_text "$EXIT_STATUS") without OpenGL, not the fatal stop's 3"
grep -q 'OpenGL' "$WORK/app.log" || fail "no message naming the failure"
cat "$WORK/app.log"
pass
