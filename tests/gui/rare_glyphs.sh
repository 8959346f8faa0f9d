#!/usr/bin/env bash
# A service text with characters outside the common set: the stand-in's guest
# is called 王晰犇鱻. Once the profile has arrived, the account page shows the
# name at 17 px with the font file's glyphs: the drawn name matches the name
# rendered from Noto Sans CJK SC at that size. Drawn with fallback glyphs, it
# would be narrower and match poorly.
#
# The account page is opened after the window has sat still for a while
# (the pointer already on its entry), and its texts need characters at sizes
# the atlas does not hold yet. A watcher keeps every look at the window
# meanwhile: the name's row goes from the training centre to the name in one
# step, no frame shows it with fallback glyphs while its characters are being
# added to the atlas.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"
LOOK_WATCH="$4"

NAME='王晰犇鱻'
# 17 px of line height: the fonts are sized by line height, which is
# (ascender - descender) / units per em = 2384 / 2048 em of DejaVu Sans; the
# CJK font behind it keeps the same em.
EM_PX=$(awk 'BEGIN { printf "%.2f", 17 * 2048 / 2384 }')

# The name's row right of the green avatar, "WxH+X+Y" in window coordinates.
name_row() {
  local w h x y
  read -r w h x y < <(convert "$1" -crop 1028x240+212+0 +repage \
    -fill black +opaque "rgb(52,211,153)" -fill white -opaque "rgb(52,211,153)" \
    -define connected-components:verbose=true -define connected-components:area-threshold=400 \
    -connected-components 8 null: 2>/dev/null |
    awk '/srgb\(255,255,255\)/ { split($2, g, /[x+]/); if ($4 > best) { best = $4; w = g[1]; h = g[2]; x = g[3]; y = g[4] } }
         END { if (best) print w, h, x, y }')
  [ -n "${y:-}" ] || return 1
  echo "300x$((h / 2))+$((212 + x + w + 4))+$y"
}

# The name's ink in its row, grey, trimmed to its box.
name_ink() {
  local img="$1" out="$2" row box
  row=$(name_row "$img") || return 1
  convert "$img" -crop "$row" +repage -colorspace gray "$WORK/row.png" || return 1
  box=$(convert "$WORK/row.png" -threshold 30% -format %@ info:)
  convert "$WORK/row.png" -crop "$box" +repage "$out"
}

start_standin --guest-nickname "$NAME"
write_config true
start_app_with_profile

xdotool mousemove --window "$wid" 100 "$(nav_y account 0)"
read -r ww wh < <(xwininfo -id "$wid" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
mkdir -p "$WORK/looks"
"$LOOK_WATCH" "$wid" 0 0 "$ww" "$wh" "$WORK/looks" >"$WORK/look_watch.out" 2>&1 &
watch_pid=$!
PIDS+=($watch_pid)
PROCESS_NAMES[$watch_pid]="the look watcher"
# The window sits still: no new look for 2 s.
still=""
for _ in $(seq 1 300); do
  check_alive
  if [ -n "$(ls "$WORK/looks")" ] && [ -z "$(find "$WORK/looks" -name 'look-*' -newermt '2 seconds ago')" ]; then
    still=1
    break
  fi
  sleep 0.1
done
[ -n "$still" ] || fail "the window did not sit still"
check_alive
xdotool click 1

convert -background black -fill white -font Noto-Sans-CJK-SC -density 72 -pointsize "$EM_PX" label:"$NAME" \
  -fuzz 20% -trim +repage "$WORK/reference.png" || fail "the reference could not be rendered"
size=$(identify -format %wx%h "$WORK/reference.png")
echo "reference $size at $EM_PX px per em"

# The characters arrive with an atlas rebuild: wait for them.
score=0
drawn_like_reference() {
  name_ink "$1" "$WORK/name.png" || return 1
  drawn=$(identify -format %wx%h "$WORK/name.png")
  convert "$WORK/name.png" -resize "${size}!" "$WORK/name_sized.png"
  score=$(compare -metric NCC "$WORK/name_sized.png" "$WORK/reference.png" null: 2>&1)
  echo "drawn $drawn, match $score"
  awk -v s="$score" 'BEGIN { exit !(s >= 0.9) }'
}
shot_until "$wid" "$WORK/account.png" 20 drawn_like_reference || fail "the name is not drawn with the font's glyphs (match $score)"

kill -TERM "$watch_pid"
wait_exit "$watch_pid" 10 || fail "the look watcher did not end on SIGTERM"
[ "$EXIT_STATUS" -eq 0 ] || fail "the look watcher ended with status $EXIT_STATUS"
read -r _ looks _ kept <"$WORK/look_watch.out" || fail "no report from the look watcher"
echo "look watch: $looks looks, $kept kept"
# Every look's crop at the name's row: the training centre's or the name's.
read -r rw rh rx ry < <(name_row "$WORK/account.png" | tr 'x+' '  ')
row="${rw}x${rh}+$rx+$ry"
mapfile -t kept_looks < <(ls "$WORK/looks"/look-*.ppm)
[ "${#kept_looks[@]}" -ge 2 ] || fail "the watcher did not see the page change (${#kept_looks[@]} looks kept)"
for look in "${kept_looks[@]}"; do convert "$look" -crop "$row" +repage "${look%.ppm}_row.png"; done
first="${kept_looks[0]%.ppm}_row.png"
last="${kept_looks[-1]%.ppm}_row.png"
differs_from "$first" "$last" || fail "the name's row did not change"
for look in "${kept_looks[@]}"; do
  same_image "${look%.ppm}_row.png" "$first" || same_image "${look%.ppm}_row.png" "$last" ||
    fail "the name's row was drawn another way in between: ${look%.ppm}_row.png (first $first, last $last)"
done
pass
