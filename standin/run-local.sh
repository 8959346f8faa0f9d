#!/usr/bin/env bash
# Starts the program for `make run`, ready to practise offline:
# - when nothing listens on localhost:8080, the training-service stand-in is
#   started there first (the "local" service, 本地联调) and stopped again when
#   the program exits, fails or is interrupted;
# - the program keeps its settings in a folder of its own under the build
#   folder (the user's own settings are never touched); a new settings file
#   there chooses the local service.
# Usage: run-local.sh [--settings DIR] BUILD_DIR [program arguments...]
#   --settings DIR   settings folder (default BUILD_DIR/local-settings)
set -u
settings=""
if [ "${1:-}" = "--settings" ]; then
  settings="${2:?--settings needs a folder}"
  shift 2
fi
build="${1:?usage: run-local.sh [--settings DIR] BUILD_DIR [program arguments...]}"
shift
standin="$build/standin/velmor-standin"
program="$build/src/ui/velmor-desktop"
[ -n "$settings" ] || settings="$build/local-settings"

mkdir -p "$settings" || exit 1
settings="$(cd "$settings" && pwd)"
[ -e "$settings/config.json" ] || printf '{"server": "local"}\n' >"$settings/config.json" || exit 1
export VELMOR_CONFIG_DIR="$settings"
echo "[run-local] settings in $settings" >&2

standin_pid=""
stop_standin() {
  [ -n "$standin_pid" ] || return 0
  kill -TERM "$standin_pid" 2>/dev/null
  wait "$standin_pid" 2>/dev/null
  standin_pid=""
}
trap stop_standin EXIT

port_taken() { (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; }
if port_taken; then
  echo "[run-local] localhost:8080 is already in use: the program talks to what listens there" >&2
elif [ ! -x "$standin" ]; then
  echo "[run-local] no stand-in at $standin: the local service is not started" >&2
else
  "$standin" --port 8080 --quiet >/dev/null &
  standin_pid=$!
  # The program's first request must find it listening.
  for _ in $(seq 1 100); do
    port_taken && break
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$standin_pid" 2>/dev/null; then
    echo "[run-local] local training service on http://localhost:8080 (pid $standin_pid)" >&2
  else
    wait "$standin_pid" 2>/dev/null
    standin_pid=""
    echo "[run-local] the local service could not be started" >&2
  fi
fi

# In the background, so that a signal to this script reaches the program
# instead of waiting for it to end.
"$program" "$@" &
app_pid=$!
forward() { kill -"$1" "$app_pid" 2>/dev/null; }
trap 'forward INT' INT
trap 'forward TERM' TERM
trap 'forward HUP' HUP
while :; do
  wait "$app_pid"
  status=$?
  # A trapped signal ends `wait` early; the program may still be closing.
  [ "$status" -gt 128 ] && kill -0 "$app_pid" 2>/dev/null && continue
  break
done
exit "$status"
