#!/usr/bin/env bash
# The program while it imports a pasted tournament, against the training-service
# stand-in, under Xvfb with Mesa's software OpenGL. The paste (HANDS hands,
# 3,000 unless given, written by bench_review) reaches the paste box through
# the test-only VELMOR_TEST_PASTE_FILE; the script opens the review centre and
# clicks "解析并导入". Per run it prints the window's longest wait for an
# answer to a ping (velmor-frame-watch --longest-wait: the longest frame) over
# a few seconds at rest on that page, and over the import from the click on,
# then the number of hand files kept.
#
#   bench/gui/measure_paste.sh DESKTOP STANDIN FRAME_WATCH BENCH_REVIEW [HANDS] [RUNS]
set -u
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh" "$@"

DESKTOP="$1"
STANDIN="$2"
WATCH="$3"
BENCH_REVIEW="$4"
HANDS="${5:-3000}"
RUNS="${6:-3}"
REST_SECONDS=3
IMPORT_SECONDS=8
"$BENCH_REVIEW" paste "$HANDS" "$OUT/paste.txt" || { echo "no paste written" >&2; exit 1; }
export VELMOR_TEST_PASTE_FILE="$OUT/paste.txt"

# One run in a subshell of its own; prints "rest_ms import_ms files".
measure_once() {
  (
    # shellcheck source=../../tests/gui/lib.sh
    source "$GUI_LIB/lib.sh" "$DESKTOP" "$STANDIN" "$OUT/run$1"
    # shellcheck source=../../tests/gui/pages_lib.sh
    source "$GUI_LIB/pages_lib.sh"
    start_standin --seed 7
    write_config true
    start_app_with_profile
    click_nav "$wid" review 0
    sleep 1.5
    shot "$wid" "$WORK/review.png"
    # "解析并导入": the green button right under the paste box.
    at=$(colour_box_centre "$WORK/review.png" "1028x300+212+60" 52 211 153 800)
    [ -n "$at" ] || fail "no import button"
    rest=$("$WATCH" --longest-wait "$APP_PID" "$REST_SECONDS" "$TITLE") || fail "the window did not answer at rest"
    "$WATCH" --longest-wait "$APP_PID" "$IMPORT_SECONDS" "$TITLE" >"$WORK/import_wait" &
    watcher=$!
    sleep 0.3
    # shellcheck disable=SC2086
    click_at "$wid" $at
    wait "$watcher" || fail "the window did not answer during the import"
    shot "$wid" "$WORK/imported.png"
    files=$(find "$VELMOR_CONFIG_DIR/hands" -name 'hand-*.json' 2>/dev/null | wc -l)
    echo "${rest%% *} $(cut -d' ' -f1 "$WORK/import_wait") $files"
  )
}

printf '%-6s %12s %14s %8s   %s\n' run rest_max_ms import_max_ms files load
for run in $(seq 1 "$RUNS"); do
  line=$(measure_once "$run") || exit 1
  # shellcheck disable=SC2086
  printf '%-6s %12s %14s %8s   %s\n' "$run" $line "$(cut -d' ' -f1-3 /proc/loadavg)"
done
