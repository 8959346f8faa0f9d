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

# Every process a test starts, the last started last. A process that ends
# while the test has not waited for it (wait_exit) is a crash: the next step
# that waits on the programs (check_alive) fails with its status. pass stops
# the rest; on any other end of the script cleanup stops them all.
PIDS=()
declare -A REAPED=() PROCESS_NAMES=() NOT_CHILD=() GROUP_LEADER=()
# A step's own process while it runs in the background (a screenshot, a run
# of a script), so that a signal to the test is handled at once.
STEP_PID=""
# The test's own deadline, under ctest's timeout (GUI_TEST_DEADLINE, from
# tests/gui/CMakeLists.txt): the script always ends by itself, and stops what
# it started on the way out.
DEADLINE="${GUI_TEST_DEADLINE:-90}"
# The X server of xvfb-run, our parent: stopped by us only when xvfb-run has
# gone without stopping it.
PARENT_PID=$PPID
XVFB_PID=""
[ "$PARENT_PID" -gt 1 ] && XVFB_PID=$(pgrep -P "$PARENT_PID" -x Xvfb | head -1)

# Sends a signal to a process, and to its process group when it leads one.
signal_process() {
  [ -n "${GROUP_LEADER[$2]:-}" ] && kill -"$1" -- "-$2" 2>/dev/null
  kill -"$1" "$2" 2>/dev/null
}

cleanup() {
  local i p left
  trap '' TERM INT
  [ -n "${WATCHDOG_PID:-}" ] && kill -TERM -- "-$WATCHDOG_PID" 2>/dev/null
  [ -n "$STEP_PID" ] && signal_process TERM "$STEP_PID"
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    p="${PIDS[$i]}"
    # A run's whole group: the run may have ended and left part of it.
    [ -n "${GROUP_LEADER[$p]:-}" ] && kill -TERM -- "-$p" 2>/dev/null
    [ -n "${REAPED[$p]:-}" ] || kill -TERM "$p" 2>/dev/null
  done
  # Ten seconds to end on SIGTERM, then SIGKILL.
  for _ in $(seq 1 100); do
    left=""
    for p in "${PIDS[@]}" $STEP_PID; do
      [ -z "${REAPED[$p]:-}" ] && kill -0 "$p" 2>/dev/null && left+=" $p"
    done
    [ -z "$left" ] && break
    sleep 0.1
  done
  for p in $left; do signal_process KILL "$p"; done
  for p in "${PIDS[@]}" $STEP_PID; do [ -n "${REAPED[$p]:-}" ] || wait "$p" 2>/dev/null; done
  # xvfb-run killed outright leaves its X server and its folder to us.
  if [ -n "$XVFB_PID" ] && ! kill -0 "$PARENT_PID" 2>/dev/null; then
    [ "$(cat "/proc/$XVFB_PID/comm" 2>/dev/null)" = Xvfb ] && kill -TERM "$XVFB_PID" 2>/dev/null
    case "${XAUTHORITY:-}" in /tmp/xvfb-run.*/Xauthority) rm -rf "${XAUTHORITY%/Xauthority}" ;; esac
  fi
  return 0
}
trap cleanup EXIT
# A stop from outside (or from the watchdog below) fails the test, whose
# cleanup then stops everything it started.
stopped() {
  local why="stopped by SIG$1"
  [ -s "$WORK/stop_reason" ] && why=$(cat "$WORK/stop_reason")
  fail "$why"
}
trap 'stopped TERM' TERM
trap 'stopped INT' INT

# Past the deadline, or once our parent has gone, the script is sent SIGTERM;
# a step that holds it up for another 10 s has its processes sent SIGTERM too.
# In a session of its own, so that stopping it stops its sleep too.
# shellcheck disable=SC2016
setsid bash -c '
  main=$1 parent=$2 deadline=$3 reason=$4
  end=$((EPOCHSECONDS + deadline))
  while kill -0 "$main" 2>/dev/null; do
    why=""
    [ "$EPOCHSECONDS" -ge "$end" ] && why="the test'"'"'s own deadline of $deadline s passed"
    [ "$parent" -gt 1 ] && ! kill -0 "$parent" 2>/dev/null && why="its parent (pid $parent) ended"
    if [ -n "$why" ]; then
      echo "$why" >"$reason"
      kill -TERM "$main"
      sleep 10
      kill -0 "$main" 2>/dev/null && pkill -TERM -P "$main"
      exit 0
    fi
    sleep 0.5
  done' watchdog "$$" "$PARENT_PID" "$DEADLINE" "$WORK/stop_reason" &
WATCHDOG_PID=$!

# "N" or "N (SIGNAME)" for an exit status.
status_text() {
  if [ "$1" -gt 128 ] && [ "$1" -lt 160 ]; then echo "$1 (SIG$(kill -l $(($1 - 128))))"; else echo "$1"; fi
}

# Reaps the processes of the test that ended without being waited for; ENDED
# says which, with their statuses.
reap_ended() {
  local p s
  ENDED=""
  for p in "${PIDS[@]}"; do
    [ -n "${REAPED[$p]:-}" ] && continue
    kill -0 "$p" 2>/dev/null && continue
    if [ -n "${NOT_CHILD[$p]:-}" ]; then
      REAPED[$p]=ended
      ENDED+="${ENDED:+; }$(process_name "$p") (pid $p) ended"
    else
      wait "$p" 2>/dev/null
      s=$?
      REAPED[$p]=$s
      ENDED+="${ENDED:+; }$(process_name "$p") (pid $p) ended with status $(status_text "$s")"
    fi
  done
}

# Fails at once when a process of the test has ended unwaited for.
check_alive() {
  reap_ended
  [ -z "$ENDED" ] || fail "$ENDED"
}

# Adds a process the test did not start itself (a grandchild) to those
# checked and stopped; its status cannot be known.
adopt() {
  PIDS+=("$1")
  PROCESS_NAMES[$1]="$2"
  NOT_CHILD[$1]=1
}

# Runs a command to its end in the background, so that a signal to the test
# is handled at once (stopping the command too); sets STEP_STATUS.
run_step() {
  "$@" &
  STEP_PID=$!
  wait "$STEP_PID"
  STEP_STATUS=$?
  STEP_PID=""
}

fail() {
  local msg="$*"
  reap_ended
  [ -z "$ENDED" ] || [[ "$msg" == *"$ENDED"* ]] || msg+="; $ENDED"
  echo "FAIL: $msg" >&2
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
  check_alive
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
    check_alive
    sleep 0.05
  done
  [ -n "$port" ] || fail "the stand-in did not report its port"
  STANDIN_URL="http://127.0.0.1:$port"
}

# POST of a JSON body to the stand-in over bash's own socket; prints the
# reply's body.
standin_post() {
  local body="$2"
  exec 3<>"/dev/tcp/127.0.0.1/${STANDIN_URL##*:}" || return 1
  printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
    "$1" "${#body}" "$body" >&3
  sed '1,/^\r$/d' <&3
  exec 3<&-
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
  check_alive
  timeout 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || xdotool windowfocus "$1"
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
    check_alive
    sleep 0.1
  done
  return 1
}

# Screenshot of one window. import waits for ever on a window that has gone:
# it runs in the background while the test's processes are watched.
shot() {
  local status
  check_alive
  timeout 30 import -window "$1" "$2" 2>"$WORK/import.txt" &
  STEP_PID=$!
  while kill -0 "$STEP_PID" 2>/dev/null; do
    check_alive
    sleep 0.05
  done
  wait "$STEP_PID"
  status=$?
  STEP_PID=""
  [ "$status" -eq 0 ] || fail "no screenshot of window $1 (import: status $status $(head -c 300 "$WORK/import.txt"))"
}

# Screenshots of window `wid` into `file` until `check file` succeeds, for up
# to `secs` seconds; the caller fails on status 1.
shot_until() {
  local wid="$1" file="$2" secs="$3" end
  shift 3
  end=$((SECONDS + secs))
  while :; do
    shot "$wid" "$file"
    "$@" "$file" && return 0
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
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

# Screenshots until two in a row are the same: the window has stopped
# changing. The caller fails on status 1.
shot_settled() {
  local wid="$1" file="$2" secs="$3" end
  end=$((SECONDS + secs))
  shot "$wid" "$file"
  while :; do
    sleep 0.2
    shot "$wid" "$WORK/settling.png"
    same_image "$file" "$WORK/settling.png" && return 0
    mv "$WORK/settling.png" "$file"
    [ "$SECONDS" -lt "$end" ] || return 1
  done
}

# Number of pixels that differ between two images of one size.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | sed 's/[^0-9].*//'; }

# Whether two images are the same, pixel for pixel.
same_image() { [ "$(differing "$1" "$2")" = 0 ]; }
differs_from() { ! same_image "$1" "$2"; }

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
