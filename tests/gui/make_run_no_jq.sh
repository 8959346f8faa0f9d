#!/usr/bin/env bash
# The run script with settings it cannot read (jq failing, or a file that is
# not JSON) while another program holds localhost:8080: the settings may say
# "local", so the program is not started, the terminal says why, the stand-in
# started meanwhile is stopped, and the other program hears nothing. The same
# for the address an earlier run wrote into them, held by another program. A
# fresh settings folder needs no jq: the script writes the file itself.
# Holds port 8080: skipped (status 77) when something else listens there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/make_run_lib.sh"

fake_build "$WORK/build" <<'EOF'
cp "$VELMOR_CONFIG_DIR/config.json" "$STARTED"
EOF
export STARTED="$WORK/started"
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nexit 127\n' >"$WORK/bin/jq"
chmod +x "$WORK/bin/jq"

# Another program on the address an earlier run gave its stand-in, and one on 8080.
start_foreign
ELSEWHERE="http://127.0.0.1:$FOREIGN_PORT"
start_foreign 8080

# Runs the script on settings folder `name`, with the stub for jq when
# `stub` is set; sets LOG, STATUS and STANDIN_PID.
run() {
  local name="$1" stub="$2" path="$PATH"
  [ -n "$stub" ] && path="$WORK/bin:$PATH"
  LOG="$WORK/$name.log"
  rm -f "$STARTED"
  PATH="$path" run_step timeout -k 10 60 bash "$RUN_LOCAL" --settings "$WORK/$name" "$WORK/build" >"$WORK/$name.out" 2>"$LOG"
  STATUS=$STEP_STATUS
  echo "--- $name: status $STATUS"
  cat "$LOG"
  STANDIN_PID=$(sed -n 's/^\[run-local\] local training service on http:[^ ]* (pid \([0-9]*\))$/\1/p' "$LOG")
  [ -n "$STANDIN_PID" ] || fail "$name: the local service was not started on a free port"
  kill -0 "$STANDIN_PID" 2>/dev/null && fail "$name: the local service outlived the run"
  no_standin_failure "$LOG"
}

# Settings that cannot be read; `written` is the address an earlier run wrote
# into them, `port` the one the terminal must name.
while IFS='|' read -r name stub settings written port; do
  mkdir -p "$WORK/$name"
  printf '%s\n' "$settings" >"$WORK/$name/config.json"
  [ -n "$written" ] && printf 'custom_address=%s\n' "$written" >"$WORK/$name/run-local.state"
  run "$name" "$stub"
  [ "$STATUS" -eq 1 ] || fail "$name: status $STATUS"
  [ ! -e "$STARTED" ] || fail "$name: the program was started"
  grep -qF "[run-local] $WORK/$name/config.json could not be read with jq, so it may name localhost:$port, which another program holds: the program is not started" \
    "$LOG" || fail "$name: the run did not say why the program is not started"
  [ "$(cat "$WORK/$name/config.json")" = "$settings" ] || fail "$name: the settings were changed"
done <<EOF
jq_fails|stub|{"server": "local"}||8080
not_json||{"server": "local",||8080
written_elsewhere|stub|{"server": "custom", "custom_http": "$ELSEWHERE"}|$ELSEWHERE|${ELSEWHERE##*:}
EOF

# A fresh folder: written without jq, naming the stand-in on its free port.
run fresh stub
[ "$STATUS" -eq 0 ] || fail "fresh: status $STATUS"
[ -f "$STARTED" ] || fail "fresh: the program was not started"
address=$(sed -n 's/^\[run-local\] local training service on \(http:[^ ]*\) (pid [0-9]*)$/\1/p' "$LOG")
jq -e --arg a "$address" '.server == "custom" and .custom_http == $a' "$STARTED" >/dev/null ||
  fail "fresh: the settings do not name the local service: $(cat "$STARTED")"

foreign_untouched
pass
