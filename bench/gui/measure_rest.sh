#!/usr/bin/env bash
# The program at rest on its home page, against the training-service
# stand-in, under Xvfb with Mesa's software OpenGL. Per run it prints the time
# from start to the first frame shown with text, the CPU used over 10 s at
# rest (percent of one core), and the resident memory then and at its peak
# (the peak includes every font atlas rebuild since start). The guest's
# nickname holds characters outside the common set, so the start includes
# such a rebuild. The GUI tests' steps (tests/gui/lib.sh) start both programs.
# Given a second build of the program (BASELINE), each run measures both, in
# turns that swap which goes first, and the medians are given per build.
#
#   bench/gui/measure_rest.sh DESKTOP STANDIN FRAME_WATCH [RUNS [BASELINE]]
set -u
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh" "$@"

DESKTOP="$1"
STANDIN="$2"
WATCH="$3"
RUNS="${4:-3}"
BASELINE="${5:-}"
REST_SECONDS=10
SETTLE_SECONDS=3
LIB="$GUI_LIB/lib.sh"

# utime + stime of a process, in clock ticks (all its threads).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# A field of /proc/PID/status in MB ("VmRSS", "VmHWM").
mem_mb() { awk -v k="$2:" '$1 == k { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of program $2 in a subshell of its own (its own folders, stand-in
# and clean-up); prints "first_frame_ms cpu_pct rss_mb peak_mb".
measure_once() {
  (
    # shellcheck source=../../tests/gui/lib.sh
    source "$LIB" "$2" "$STANDIN" "$OUT/run$1"
    nick=()
    "$STANDIN" --help 2>&1 | grep -q -- '--guest-nickname' && nick=(--guest-nickname '王晰犇鱻')
    start_standin --seed 7 "${nick[@]}"
    write_config true
    start_ns=$(date +%s%N)
    start_app
    first=$("$WATCH" "$start_ns" "$APP_PID" "$TITLE" 300 30) || fail "no frame with text within 30 s"
    wait_for_text "$WORK/app.log" '[api] Me -> ok' 10 || fail "no profile from the stand-in"
    sleep "$SETTLE_SECONDS"
    t0=$(cpu_ticks "$APP_PID")
    sleep "$REST_SECONDS"
    t1=$(cpu_ticks "$APP_PID")
    cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$(getconf CLK_TCK)" -v s="$REST_SECONDS" \
      'BEGIN { printf "%.1f", (b - a) / hz / s * 100 }')
    echo "$first $cpu $(mem_mb "$APP_PID" VmRSS) $(mem_mb "$APP_PID" VmHWM)"
  )
}

# Per build: its name and its program.
names=(this)
programs=("$DESKTOP")
if [ -n "$BASELINE" ]; then
  names=(baseline this)
  programs=("$BASELINE" "$DESKTOP")
fi

printf '%-6s %-9s %14s %10s %10s %10s   %s\n' run build first_frame_ms cpu_pct rss_mb peak_mb load
for run in $(seq 1 "$RUNS"); do
  order=$(seq 0 $((${#names[@]} - 1)))
  [ $((run % 2)) -eq 0 ] && order=$(echo "$order" | sort -rn)
  for b in $order; do
    line=$(measure_once "$run-${names[$b]}" "${programs[$b]}") || exit 1
    echo "$line" >>"$OUT/results-${names[$b]}"
    # shellcheck disable=SC2086
    printf '%-6s %-9s %14s %10s %10s %10s   %s\n' "$run" "${names[$b]}" $line "$(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
for name in "${names[@]}"; do
  cols=()
  for c in 1 2 3 4; do cols+=("$(awk -v c="$c" '{ print $c }' "$OUT/results-$name" | median)"); done
  printf '%-6s %-9s %14s %10s %10s %10s\n' median "$name" "${cols[@]}"
done
