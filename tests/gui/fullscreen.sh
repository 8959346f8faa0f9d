#!/usr/bin/env bash
# F11 enters full screen and leaves it again.
source "$(dirname "$0")/lib.sh"

start_standin
write_config true
start_app
wid=$(wait_window "$APP_PID") || fail "no window titled $TITLE"
shot_drawn "$wid" "$WORK/before.png"

size_of() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
wait_size() {
  for _ in $(seq 1 50); do
    [ "$(size_of "$1")" = "$2" ] && return 0
    check_alive
    sleep 0.1
  done
  return 1
}

press "$wid" F11
wait_size "$wid" 1400x900 || fail "F11 did not fill the screen: $(size_of "$wid")"
press "$wid" F11
wait_size "$wid" 1240x680 || fail "the second F11 did not restore the window: $(size_of "$wid")"

pass
