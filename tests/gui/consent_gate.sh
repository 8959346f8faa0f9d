#!/usr/bin/env bash
# First start: the window titled 澜石德扑AI shows the consent gate; Enter
# ticks the box, a second Enter confirms and the settings file then holds
# "law_confirmed": true. The screenshot shows the deep background and text.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

start_standin
write_config false
start_app
wid=$(wait_window "$APP_PID") || fail "no window titled $TITLE"

geometry=$(xdotool getwindowgeometry "$wid")
echo "$geometry"
echo "$geometry" | grep -q 'Geometry: 1240x680' || fail "inner size is not 1240x680"
echo "$geometry" | grep -q 'Position: 40,40' || fail "window is not at 40,40"
xprop -id "$wid" -f _NET_WM_ICON 32c ' = $0, $1\n' _NET_WM_ICON | grep -q '= 256, 256$' || fail "no 256x256 window icon"
xprop -id "$wid" WM_CLASS | grep -q '"velmor-desktop"' || fail "application name not handed to the window"

shot_drawn "$wid" "$WORK/gate.png"
total=$((1240 * 680))
deep=$(count_colour "$WORK/gate.png" 11 15 20)
light=$(count_light "$WORK/gate.png")
logo=$(count_colour "$WORK/gate.png" 52 211 153)
echo "deep background $deep of $total, light text $light, logo green $logo"
[ "$deep" -gt $((total / 2)) ] || fail "the deep background rgb(11,15,20) is missing"
[ "$light" -gt 300 ] || fail "no text drawn"
[ "$logo" -gt 2000 ] || fail "the gate's logo is missing"

grep -q '"law_confirmed": true' "$VELMOR_CONFIG_DIR/config.json" && fail "confirmed before any key"
press "$wid" Return
# The box ticked: the gate drawn anew.
shot_until "$wid" "$WORK/ticked.png" 10 differs_from "$WORK/gate.png" || fail "the first Enter did not tick the box"
grep -q '"law_confirmed": true' "$VELMOR_CONFIG_DIR/config.json" && fail "the first Enter confirmed"
press "$wid" Return
wait_for_text "$VELMOR_CONFIG_DIR/config.json" '"law_confirmed": true' 5 || fail "the second Enter did not confirm"

# The normal layout: the training centre, current in the navigation.
shot_until "$wid" "$WORK/confirmed.png" 10 entry_current home 0 || fail "the normal layout did not follow the gate"

kill -TERM "$APP_PID"
wait_exit "$APP_PID" 10 || fail "SIGTERM did not close the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
grep -q '"law_confirmed": true' "$VELMOR_CONFIG_DIR/config.json" || fail "the confirmation was not kept on exit"
pass
