#!/usr/bin/env bash
# Page entries after a still spell on a loaded machine, against the stand-in,
# under Xvfb with Mesa's software OpenGL: while BUSY busy loops run (24 unless
# given; three per core on 8 cores), the program opens the pages from the
# navigation one after the other, each after the window has sat still for 2 s
# (the pointer already on the entry), while a look watcher keeps every look of
# the window. The program logs each frame it had to show before the characters
# it drew reached the font atlas (drawn with fallback glyphs), naming them.
# It prints per entry whether such a frame came and which characters it
# lacked, split into the program's own (the characters of its text literals,
# from the build's collection OWN_CHARS) and others (the service's: the
# stand-in's guest is called 王晰犇鱻). Target: no own character ever.
#
#   bench/gui/measure_loaded_glyphs.sh DESKTOP STANDIN LOOK_WATCH OWN_CHARS [ROUNDS] [BUSY]
#     OWN_CHARS: build/src/ui/generated/ui/own_chars.inc
set -u
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh" "$@"

DESKTOP="$1"
STANDIN="$2"
LOOK_WATCH="$3"
OWN_CHARS="$4"
ROUNDS="${5:-1}"
BUSY="${6:-24}"
ENTRIES="insights progress drills charts review solver account home"

# About 12 s an entry, so a deadline of its own.
export GUI_TEST_DEADLINE=$((120 + 30 * ROUNDS * 8))
# shellcheck source=../../tests/gui/lib.sh
source "$GUI_LIB/lib.sh" "$DESKTOP" "$STANDIN" "$OUT/work"
# shellcheck source=../../tests/gui/pages_lib.sh
source "$GUI_LIB/pages_lib.sh"

# The code points of the program's own characters, one a line, as "U+XXXX".
grep -o '0x[0-9A-F]*' "$OWN_CHARS" | sed 's/^0x/U+/' >"$OUT/own"
# The log's lines about frames shown with fallback glyphs.
fallback_lines() { grep -c '^\[fonts\] a frame was shown before its characters reached the atlas' "$WORK/app.log"; }

start_standin --guest-nickname '王晰犇鱻'
write_config true
start_app_with_profile

export LC_ALL=C.UTF-8
for _ in $(seq 1 "$BUSY"); do
  sh -c 'trap "exit 0" TERM; while :; do :; done' &
  PIDS+=($!)
  PROCESS_NAMES[$!]="a busy loop"
done
read -r ww wh < <(xwininfo -id "$wid" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
mkdir -p "$WORK/looks"
"$LOOK_WATCH" "$wid" 0 0 "$ww" "$wh" "$WORK/looks" 100000 >"$WORK/look_watch.out" 2>&1 &
watch_pid=$!
PIDS+=($watch_pid)
PROCESS_NAMES[$watch_pid]="the look watcher"

printf '%-10s %10s %8s   %s\n' entry looks_new fallback "characters (own | others)"
own_total=0
entries=0
for round in $(seq 1 "$ROUNDS"); do
  for entry in $ENTRIES; do
    xdotool mousemove --window "$wid" 100 "$(nav_y "$entry" 0)"
    still=""
    for _ in $(seq 1 600); do
      check_alive
      if [ -z "$(find "$WORK/looks" -name 'look-*' -newermt '2 seconds ago')" ]; then
        still=1
        break
      fi
      sleep 0.1
    done
    [ -n "$still" ] || fail "the window did not sit still before $entry"
    before_lines=$(fallback_lines)
    before_looks=$(find "$WORK/looks" -name 'look-*' | wc -l)
    open_nav "$wid" "$entry" 0 "$WORK/$entry-$round.png"
    # The page's first frames, and any rebuild they ask for, come within the
    # next still spell (waited for before the next entry), so count after it.
    for _ in $(seq 1 600); do
      [ -z "$(find "$WORK/looks" -name 'look-*' -newermt '2 seconds ago')" ] && break
      sleep 0.1
    done
    new_lines=$(($(fallback_lines) - before_lines))
    looks=$(($(find "$WORK/looks" -name 'look-*' | wc -l) - before_looks))
    chars=$(grep '^\[fonts\] a frame was shown before its characters reached the atlas' "$WORK/app.log" |
      tail -n "$new_lines" | sed 's/.*atlas: //' | tr -d '\n')
    own="" others=""
    while IFS= read -r -n1 c; do
      [ -z "$c" ] && continue
      code=$(printf 'U+%04X' "'$c")
      if grep -qx "$code" "$OUT/own"; then own+="$c"; else others+="$c"; fi
    done <<<"$chars"
    # Only the newest look is needed to tell the next still spell.
    ls -t "$WORK"/looks/look-* 2>/dev/null | tail -n +2 | xargs -r rm -f
    printf '%-10s %10s %8s   %s | %s\n' "$entry" "$looks" "$new_lines" "${own:--}" "${others:--}"
    [ -n "$own" ] && own_total=$((own_total + 1))
    entries=$((entries + 1))
  done
done
echo "entries $entries, entries with a fallback frame for the program's own characters: $own_total, load $(cut -d' ' -f1-3 /proc/loadavg)"
pass
