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
small() { [ "$(identify -format %wx%h "$1")" = 980x600 ]; }
shot_until "$wid" "$WORK/small.png" 10 small || fail "the window was not made smaller"

# Screenshot of a page opened from the navigation, the pointer resting on its
# entry, once it has stopped changing (after the log line `loaded`, when
# given).
open_page() {
  open_nav "$wid" "$1" 0 "$WORK/$2.png"
  [ -z "${3:-}" ] || wait_for_text "$WORK/app.log" "$3" 10 || fail "the $1 page did not load: no '$3'"
  shot_settled "$wid" "$WORK/$2.png" 10 || fail "the $1 page kept changing"
}

open_page insights insights_top '[api] LeakMap -> ok'
open_page review review_top
open_page charts charts_top
xdotool mousemove --window "$wid" 600 400
for _ in $(seq 1 12); do xdotool click 5; sleep 0.03; done
xdotool mousemove --window "$wid" 100 "$(nav_y charts 0)"
scrolled() { [ "$(differing "$WORK/charts_top.png" "$1")" -gt 1000 ]; }
shot_until "$wid" "$WORK/charts_scrolled.png" 10 scrolled || fail "the charts page did not scroll"
shot_settled "$wid" "$WORK/charts_scrolled.png" 10 || fail "the charts page kept scrolling"

# A page opened again shows what it showed before: `reference` (the image last).
same_as() { same_image "$1" "$2"; }
for page in insights review; do
  open_nav "$wid" "$page" 0 "$WORK/${page}_again.png"
  shot_until "$wid" "$WORK/${page}_again.png" 10 same_as "$WORK/${page}_top.png" ||
    fail "the $page page opened at another page's scroll position ($(differing "$WORK/${page}_top.png" "$WORK/${page}_again.png") pixels differ)"
done
open_nav "$wid" charts 0 "$WORK/charts_again.png"
shot_until "$wid" "$WORK/charts_again.png" 10 same_as "$WORK/charts_scrolled.png" ||
  fail "the charts page lost its own scroll position ($(differing "$WORK/charts_scrolled.png" "$WORK/charts_again.png") pixels differ)"

pass
