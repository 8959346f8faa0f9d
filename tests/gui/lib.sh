# Shared steps of the GUI tests. Each test runs inside its own X server
# (xvfb-run) with its own settings and runtime folders, and points the
# program at a training-service stand-in of its own.
set -u

DESKTOP_BIN="$1"
STANDIN_BIN="$2"
WORK="$3"
TITLE='澜石德扑AI'

rm -rf "$WORK"
mkdir -p "$WORK/config" "$WORK/runtime"
chmod 700 "$WORK/runtime"
export VELMOR_CONFIG_DIR="$WORK/config"
export XDG_RUNTIME_DIR="$WORK/runtime"

# Every process a test starts; those it has not reaped itself (wait_exit)
# are stopped by pass, or by cleanup when the test fails.
PIDS=()
declare -A REAPED=() PROCESS_NAMES=()
cleanup() {
  for p in "${PIDS[@]}"; do [ -n "${REAPED[$p]:-}" ] || kill -TERM "$p" 2>/dev/null; done
  for p in "${PIDS[@]}"; do [ -n "${REAPED[$p]:-}" ] || wait "$p" 2>/dev/null; done
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}

# A sanitizer's report in the processes' standard error (UndefinedBehavior-
# Sanitizer's reports of a GCC build go there whatever log_path says).
check_no_reports() {
  local f
  for f in "$WORK"/*.log; do
    [ -f "$f" ] || continue
    grep -qE 'Sanitizer:| runtime error: ' "$f" && fail "a sanitizer report in $f: $(grep -m1 -E 'Sanitizer:| runtime error: ' "$f")"
  done
  return 0
}

# The end of a passing test: every process still running is stopped with
# SIGTERM, the last started first (the program before its stand-in), and must
# end with status 0 within 30 s; a crash or a report at exit fails the test.
pass() {
  local i p status
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    p="${PIDS[$i]}"
    [ -n "${REAPED[$p]:-}" ] && continue
    kill -TERM "$p" 2>/dev/null
    wait_exit "$p" 30 || { kill -KILL "$p" 2>/dev/null; fail "process $p ($(process_name "$p")) did not end on SIGTERM"; }
    [ "$EXIT_STATUS" -eq 0 ] || fail "process $p ($(process_name "$p")) ended with status $EXIT_STATUS on SIGTERM"
  done
  check_no_reports
  echo PASS
}

process_name() { echo "${PROCESS_NAMES[$1]:-unknown}"; }

# Starts the stand-in on a free port, with any further stand-in options given,
# and sets STANDIN_URL.
start_standin() {
  "$STANDIN_BIN" --port 0 --quiet --no-ipv6 "$@" >"$WORK/standin.out" 2>"$WORK/standin.log" &
  PIDS+=($!)
  PROCESS_NAMES[$!]="the stand-in"
  local port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^VELMOR_STANDIN_PORT=\([0-9]*\)$/\1/p' "$WORK/standin.out" | head -1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || fail "the stand-in did not report its port"
  STANDIN_URL="http://127.0.0.1:$port"
}

# Writes config.json (compact, as an editor might) pointing at the stand-in.
write_config() {
  local law="$1"
  printf '{"server":"custom","custom_http":"%s","law_confirmed":%s}' "$STANDIN_URL" "$law" >"$VELMOR_CONFIG_DIR/config.json"
}

# Starts the program; sets APP_PID.
start_app() {
  "$DESKTOP_BIN" "$@" >"$WORK/app.out" 2>"$WORK/app.log" &
  APP_PID=$!
  PIDS+=($APP_PID)
  PROCESS_NAMES[$APP_PID]="the program"
}

# Waits for a window with the title owned by `pid`; prints its id.
wait_window() {
  local pid="$1" wid=""
  for _ in $(seq 1 150); do
    wid=$(xdotool search --all --pid "$pid" --name "^${TITLE}\$" 2>/dev/null | head -1)
    if [ -n "$wid" ] && xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; then
      echo "$wid"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Sends one key to a window.
press() {
  xdotool windowfocus --sync "$1" >/dev/null 2>&1 || xdotool windowfocus "$1"
  xdotool key --clearmodifiers "$2"
}

# Waits up to `secs` for `pid` to end and reaps it; sets EXIT_STATUS (the
# caller checks it).
wait_exit() {
  local pid="$1" secs="$2"
  for _ in $(seq 1 $((secs * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      EXIT_STATUS=$?
      REAPED[$pid]=$EXIT_STATUS
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to `secs` until `file` holds the fixed text `text`.
wait_for_text() {
  local file="$1" text="$2" secs="$3"
  for _ in $(seq 1 $((secs * 10))); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Screenshot of one window.
shot() {
  import -window "$1" "$2" || fail "no screenshot of window $1"
}

# Screenshot once the window shows text (the first frames come after the
# fonts are built).
shot_drawn() {
  for _ in $(seq 1 40); do
    shot "$1" "$2"
    [ "$(count_light "$2")" -gt 100 ] && return 0
    sleep 0.25
  done
  fail "window $1 shows no text"
}

# "count r g b" for every colour of an image.
histogram() {
  convert "$1" -alpha off -depth 8 -format %c histogram:info:- |
    sed -n 's/^ *\([0-9][0-9]*\): *( *\([0-9][0-9.]*\), *\([0-9][0-9.]*\), *\([0-9][0-9.]*\)).*/\1 \2 \3 \4/p'
}

# Number of pixels of exactly this colour (r g b).
count_colour() {
  histogram "$1" | awk -v r="$2" -v g="$3" -v b="$4" '$2 == r && $3 == g && $4 == b { n += $1 } END { print n + 0 }'
}

# Number of light pixels (text drawn in the light text colour, anti-aliased).
count_light() {
  histogram "$1" | awk '$2 >= 180 && $3 >= 180 && $4 >= 180 { n += $1 } END { print n + 0 }'
}
