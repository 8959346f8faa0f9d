#!/usr/bin/env bash
# The run script signals only its own stand-in: when the stand-in ended during
# the run and its pid now belongs to another process, that process is left
# alone. The test runs in a pid namespace of its own, where the next pid can
# be chosen, so that the pid really is taken by another process:
# - a stand-in this run started, killed; its pid taken by a process of the same
#   name that is not the script's child. The kill is reported as the stand-in's
#   bad end;
# - a stand-in this run started whose pid now runs another program (still the
#   script's child): the script neither signals nor waits for it;
# - a stand-in taken over from an earlier run, killed; its pid taken by a
#   process of the same name that does not listen on the stand-in's port.
# Every process the test starts ends with the namespace, which ends with
# the test (unshare's --kill-child).
# Skipped (status 77) where pid namespaces cannot be made.
if [ -z "${MAKE_RUN_PID_NAMESPACE:-}" ]; then
  unshare --user --map-root-user --pid --fork --mount-proc true 2>/dev/null ||
    { echo "SKIP: no pid namespace here"; exit 77; }
  MAKE_RUN_PID_NAMESPACE=1 exec unshare --user --map-root-user --pid --kill-child --mount-proc bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/make_run_lib.sh"

# Another program whose process name is the stand-in's.
mkdir -p "$WORK/other"
ln -s "$(command -v sleep)" "$WORK/other/velmor-standin"
export IMPOSTOR="$WORK/other/velmor-standin"

# In place of the program: takes the stand-in's pid away from it, then ends.
# REUSE=kill: kills the stand-in and starts another process on its pid;
# REUSE=exec: has the stand-in (a script here) become another program.
export CASE_DIR
fake_build "$WORK/build" <<'EOF'
pid=$(sed -n 's/^standin_pid=//p' "$VELMOR_CONFIG_DIR/run-local.state")
echo "$pid" >"$CASE_DIR/standin.pid"
if [ "$REUSE" = exec ]; then
  touch "$CASE_DIR/become-other"
  for _ in $(seq 1 300); do [ "$(cat "/proc/$pid/comm")" = sleep ] && break; sleep 0.1; done
  exit 0
fi
kill -KILL "$pid"
for _ in $(seq 1 300); do [ -d "/proc/$pid" ] || break; sleep 0.1; done
echo $((pid - 1)) >/proc/sys/kernel/ns_last_pid
"$IMPOSTOR" 600 </dev/null >/dev/null 2>&1 &
echo $! >"$CASE_DIR/other.pid"
EOF
# A stand-in that turns into another program when told to.
fake_build "$WORK/build-exec" </dev/null
rm "$WORK/build-exec/standin/velmor-standin"
cat >"$WORK/build-exec/standin/velmor-standin" <<'EOF'
#!/bin/bash
echo VELMOR_STANDIN_PORT=9
while [ ! -e "$CASE_DIR/become-other" ]; do sleep 0.05; done
exec sleep 600
EOF
chmod +x "$WORK/build-exec/standin/velmor-standin"
cp "$WORK/build/src/ui/velmor-desktop" "$WORK/build-exec/src/ui/velmor-desktop"

# The port wanted is taken: the stand-in starts on a free one, never 8080.
start_foreign

# Runs the script for case `name` on build folder `build`; sets LOG, STATUS,
# OLD (the stand-in's pid) and OTHER (the process on its pid now).
run() {
  local name="$1" build="$2"
  CASE_DIR="$WORK/$name"
  mkdir -p "$CASE_DIR"
  LOG="$WORK/$name.log"
  run_step timeout -k 10 60 bash "$RUN_LOCAL" --settings "$CASE_DIR" --port "$FOREIGN_PORT" "$build" >"$WORK/$name.out" 2>"$LOG"
  STATUS=$STEP_STATUS
  echo "--- $name: status $STATUS"
  cat "$LOG"
  [ "$STATUS" -ne 124 ] || fail "$name: the run did not end"
  OLD=$(cat "$CASE_DIR/standin.pid" 2>/dev/null)
  [ -n "$OLD" ] || fail "$name: the program did not find the stand-in's pid"
  OTHER="$OLD"
  [ -f "$CASE_DIR/other.pid" ] && OTHER=$(cat "$CASE_DIR/other.pid")
  [ "$OTHER" = "$OLD" ] || fail "$name: the other process got pid $OTHER, not the stand-in's $OLD"
  kill -0 "$OTHER" 2>/dev/null || fail "$name: the process now on pid $OLD was signalled"
  grep -qF "[run-local] pid $OLD is no longer the local training service: that process is left alone" "$LOG" ||
    fail "$name: the run did not say that pid $OLD is left alone"
}

export REUSE=kill
run started "$WORK/build"
grep -qF "[run-local] the local training service (pid $OLD) ended with status 137 (SIGKILL)" "$LOG" ||
  fail "started: the stand-in's end was not reported"
[ "$STATUS" -eq 1 ] || fail "started: status $STATUS after the stand-in was killed"
kill -KILL "$OTHER"

export REUSE=exec
run exec "$WORK/build-exec"
[ "$(cat "/proc/$OLD/comm")" = sleep ] || fail "exec: pid $OLD is not the other program"
[ "$STATUS" -eq 0 ] || fail "exec: status $STATUS"
kill -KILL "$OLD"

# A stand-in left running by an earlier run that was killed.
export REUSE=kill
"$STANDIN_BIN" --port 0 --quiet --no-ipv6 >"$WORK/left.out" 2>"$WORK/left.log" &
LEFT=$!
PIDS+=($LEFT)
REAPED[$LEFT]=killed  # by the program below; its pid is the other process's then
wait_for_text "$WORK/left.out" VELMOR_STANDIN_PORT= 30 || fail "the stand-in to take over did not start"
true &
gone=$!
wait "$gone"
mkdir -p "$WORK/taken_over"
printf 'standin_pid=%s\nport=%s\nowner_pid=%s\n' "$LEFT" "$(sed -n 's/^VELMOR_STANDIN_PORT=//p' "$WORK/left.out")" "$gone" \
  >"$WORK/taken_over/run-local.state"
run taken_over "$WORK/build"
grep -qF "reusing the local training service left running by an earlier run" "$LOG" || fail "taken_over: not taken over"
[ "$STATUS" -eq 0 ] || fail "taken_over: status $STATUS"
kill -KILL "$OTHER"

foreign_untouched
pass
