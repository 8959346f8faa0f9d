#!/usr/bin/env bash
# Each page keeps its own scroll position: at the smallest window, the range
# charts scrolled down leave the data insights and the review centre where
# they were (at their tops), and the charts are still scrolled when opened
# again.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

start_standin
write_config true
start_app_with_profile
xdotool windowsize "$wid" 980 600
sleep 0.8

# Pixel count that differs between two screenshots.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | sed 's/[^0-9].*//'; }

# Screenshot of a page opened from the navigation, the pointer resting on its entry.
open_page() {
  click_nav "$wid" "$1" 0
  sleep 0.8
  shot "$wid" "$WORK/$2.png"
}

open_page insights insights_top
open_page review review_top
open_page charts charts_top
xdotool mousemove --window "$wid" 600 400
for _ in $(seq 1 12); do xdotool click 5; sleep 0.03; done
xdotool mousemove --window "$wid" 100 "$(nav_y charts 0)"
sleep 0.8
shot "$wid" "$WORK/charts_scrolled.png"
[ "$(differing "$WORK/charts_top.png" "$WORK/charts_scrolled.png")" -gt 1000 ] || fail "the charts page did not scroll"

for page in insights review; do
  open_page "$page" "${page}_again"
  d=$(differing "$WORK/${page}_top.png" "$WORK/${page}_again.png")
  echo "$page after scrolling the charts: $d pixels differ"
  [ "$d" -eq 0 ] || fail "the $page page opened at another page's scroll position"
done

open_page charts charts_again
d=$(differing "$WORK/charts_scrolled.png" "$WORK/charts_again.png")
echo "charts opened again: $d pixels differ"
[ "$d" -eq 0 ] || fail "the charts page lost its own scroll position"

pass
