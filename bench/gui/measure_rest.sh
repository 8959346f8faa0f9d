#!/usr/bin/env bash
# The program at rest on its home page, against the training-service
# stand-in, under Xvfb with Mesa's software OpenGL. Per run it prints the time
# from start to the first frame shown with text, the CPU used over 10 s at
# rest (percent of one core), and the resident memory then and at its peak
# (the peak includes every font atlas rebuild since start). The guest's
# nickname holds characters outside the common set, so the start includes one
# such rebuild.
#
#   bench/gui/measure_rest.sh DESKTOP STANDIN FRAME_WATCH [RUNS]
set -u
if [ -z "${VELMOR_BENCH_XVFB:-}" ]; then
  VELMOR_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi

DESKTOP="$1"
STANDIN="$2"
WATCH="$3"
RUNS="${4:-3}"
REST_SECONDS=10
SETTLE_SECONDS=3
TITLE='澜石德扑AI'
export LIBGL_ALWAYS_SOFTWARE=1

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "measure_rest: $*" >&2
  for f in "$WORK"/*/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -5 "$f" >&2; }; done
  exit 1
}

# utime + stime of a process, in clock ticks (all its threads).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# A field of /proc/PID/status in MB ("VmRSS", "VmHWM").
mem_mb() { awk -v k="$2:" '$1 == k { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

start_standin() {
  local dir="$1" port=""
  local extra=()
  "$STANDIN" --help 2>&1 | grep -q -- '--guest-nickname' && extra=(--guest-nickname '王晰犇鱻')
  "$STANDIN" --port 0 --quiet --no-ipv6 --seed 7 "${extra[@]}" >"$dir/standin.out" 2>"$dir/standin.log" &
  PIDS+=($!)
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^VELMOR_STANDIN_PORT=\([0-9]*\)$/\1/p' "$dir/standin.out" | head -1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || fail "the stand-in did not report its port"
  STANDIN_URL="http://127.0.0.1:$port"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

hz=$(getconf CLK_TCK)
printf '%-4s %14s %10s %10s %10s   %s\n' run first_frame_ms cpu_pct rss_mb peak_mb load
: >"$WORK/results"
for run in $(seq 1 "$RUNS"); do
  dir="$WORK/run$run"
  mkdir -p "$dir/config" "$dir/runtime"
  chmod 700 "$dir/runtime"
  start_standin "$dir"
  printf '{"server":"custom","custom_http":"%s","law_confirmed":true}' "$STANDIN_URL" >"$dir/config/config.json"

  start_ns=$(date +%s%N)
  VELMOR_CONFIG_DIR="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" "$DESKTOP" >"$dir/app.out" 2>"$dir/app.log" &
  app=$!
  PIDS+=($app)
  first=$("$WATCH" "$start_ns" "$app" "$TITLE" 300 30) || fail "no frame with text within 30 s"

  for _ in $(seq 1 100); do
    grep -qF '[api] Me -> ok' "$dir/app.log" && break
    sleep 0.1
  done
  grep -qF '[api] Me -> ok' "$dir/app.log" || fail "no profile from the stand-in"
  sleep "$SETTLE_SECONDS"

  t0=$(cpu_ticks "$app")
  sleep "$REST_SECONDS"
  t1=$(cpu_ticks "$app")
  cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$REST_SECONDS" 'BEGIN { printf "%.1f", (b - a) / hz / s * 100 }')
  rss=$(mem_mb "$app" VmRSS)
  peak=$(mem_mb "$app" VmHWM)
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  printf '%-4s %14s %10s %10s %10s   %s\n' "$run" "$first" "$cpu" "$rss" "$peak" "$load"
  echo "$first $cpu $rss $peak" >>"$WORK/results"

  kill -TERM "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  for p in "${PIDS[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null; done
  PIDS=()
done
printf '%-4s %14s %10s %10s %10s\n' median \
  "$(awk '{ print $1 }' "$WORK/results" | median)" "$(awk '{ print $2 }' "$WORK/results" | median)" \
  "$(awk '{ print $3 }' "$WORK/results" | median)" "$(awk '{ print $4 }' "$WORK/results" | median)"
