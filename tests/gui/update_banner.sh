#!/usr/bin/env bash
# The update banner: a click downloads the installer; one the signature check
# refuses leaves nothing on disk and the banner offers the browser instead.
source "$(dirname "$0")/lib.sh"

export XDG_DATA_HOME="$WORK/data"
mkdir -p "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>'$WORK/opened.txt'
SCRIPT
chmod 700 "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

# The stand-in with its test paths, naming a newer version.
cat >"$WORK/bin/standin" <<SCRIPT
#!/bin/sh
exec '$STANDIN_BIN' --test-control --latest-version 0.4.0 "\$@"
SCRIPT
chmod 700 "$WORK/bin/standin"
STANDIN_BIN="$WORK/bin/standin"
start_standin
URL="$STANDIN_URL/__test/download/setup.exe?size=4194304&head=MZ"
standin_post /__test/config "{\"url\":\"$URL\"}" | grep -q '"ok":true' || fail "the stand-in took no download address"
write_config true
start_app
wid=$(wait_window "$APP_PID") || fail "no window titled $TITLE"
shot_drawn "$wid" "$WORK/offered.png"
[ "$(count_colour "$WORK/offered.png" 52 211 153)" -gt 5000 ] || fail "no green update banner"

click_at() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.2
  xdotool click 1
}
width=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')

# The banner runs along the top, right of the navigation.
click_at "$wid" 700 14
folder="$WORK/data/velmor-desktop/update"
for _ in $(seq 1 100); do [ -d "$folder" ] && break; sleep 0.1; done
[ -d "$folder" ] || fail "the click started no download"
# The failed download: the browser link, dark text at the banner's right end
# on its full green (no progress bar under it).
link_shown() {
  local total=$((116 * 20)) green
  green=$(convert "$1" -crop 116x20+$((width - 120))+4 +repage -fill black +opaque 'rgb(52,211,153)' \
    -fill white -opaque 'rgb(52,211,153)' -format '%[fx:round(mean*w*h)]' info:)
  [ "$green" -gt $((total / 2)) ] && [ "$green" -lt $((total - 30)) ]
}
shot_until "$wid" "$WORK/failed.png" 15 link_shown || fail "the refused download offers no browser link"
[ -z "$(ls -A "$folder")" ] || fail "a refused installer stayed on disk: $(ls "$folder")"

# The link at the banner's right end opens the download address.
click_at "$wid" $((width - 40)) 14
wait_for_text "$WORK/opened.txt" "$URL" 5 || fail "the link opened no browser"
shot "$wid" "$WORK/after_link.png"

pass
