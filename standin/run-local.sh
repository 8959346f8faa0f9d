#!/usr/bin/env bash
# Starts the program for `make run`, ready to practise offline against our own
# training-service stand-in, never against whatever else listens on the port:
# - a stand-in left running by an earlier run of this script is reused when it
#   is still ours (its pid, name and listening port checked in /proc, without
#   connecting to anything);
# - else, when nothing listens on the port (127.0.0.1 or ::1), the stand-in is
#   started there; when something else holds the port, on a free one;
# - the program keeps its settings in a folder of its own under the build
#   folder (the user's own settings are never touched). A new settings file
#   there chooses the local service; when the stand-in is not on 8080 (the
#   "local" address), the settings name it as a custom server for this run.
# The stand-in this script started (or took over from a run that was killed)
# is stopped when the program exits, fails or is interrupted.
# Usage: run-local.sh [--settings DIR] [--port N] BUILD_DIR [program arguments...]
#   --settings DIR   settings folder (default BUILD_DIR/local-settings)
#   --port N         port wanted for the stand-in (default 8080)
set -u
usage="usage: run-local.sh [--settings DIR] [--port N] BUILD_DIR [program arguments...]"
settings=""
port=8080
while :; do
  case "${1:-}" in
    --settings) settings="${2:?--settings needs a folder}"; shift 2 ;;
    --port) port="${2:?--port needs a number}"; shift 2 ;;
    *) break ;;
  esac
done
case "$port" in ''|*[!0-9]*) echo "$usage" >&2; exit 2 ;; esac
[ "$port" -ge 1 ] && [ "$port" -le 65535 ] || { echo "$usage" >&2; exit 2; }
build="${1:?$usage}"
shift
standin="$build/standin/velmor-standin"
program="$build/src/ui/velmor-desktop"
[ -n "$settings" ] || settings="$build/local-settings"

mkdir -p "$settings" || exit 1
settings="$(cd "$settings" && pwd)"
config="$settings/config.json"
state="$settings/run-local.state"
export VELMOR_CONFIG_DIR="$settings"
echo "[run-local] settings in $settings" >&2

# The state file: key=value lines written by this script only.
state_get() { [ -f "$state" ] && sed -n "s/^$1=//p" "$state" | head -1; }
state_put() {
  local tmp="$state.tmp"
  { grep -v "^$1=" "$state" 2>/dev/null; echo "$1=$2"; } >"$tmp" && mv "$tmp" "$state"
}

# Inodes of the sockets listening on a port, IPv4 and IPv6, from /proc: asking
# the listener itself would already talk to it.
listen_inodes() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v hex="$hex" '$4 == "0A" { n = split($2, a, ":"); if (a[n] == hex) print $10 }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
port_taken() { [ -n "$(listen_inodes "$1")" ]; }

# True when `pid` is a live stand-in that itself listens on `port`.
standin_listens() {
  local pid="$1" p="$2" inode
  case "$pid" in ''|*[!0-9]*) return 1 ;; esac
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "velmor-standin" ] || return 1
  for inode in $(listen_inodes "$p"); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "socket:[$inode]" && return 0
  done
  return 1
}

standin_pid=""   # set when this run stops the stand-in at its end
stop_standin() {
  [ -n "$standin_pid" ] || return 0
  kill -TERM "$standin_pid" 2>/dev/null
  # Not a child when taken over from an earlier run: wait by polling.
  wait "$standin_pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$standin_pid" 2>/dev/null || break; sleep 0.1; done
  [ "$(state_get standin_pid)" = "$standin_pid" ] && state_put standin_pid ""
  standin_pid=""
}
trap stop_standin EXIT

service_port=""
old_pid=$(state_get standin_pid)
old_port=$(state_get port)
old_owner=$(state_get owner_pid)
if [ -n "$old_port" ] && standin_listens "$old_pid" "$old_port"; then
  service_port="$old_port"
  if [ -n "$old_owner" ] && [ "$old_owner" != "$$" ] && kill -0 "$old_owner" 2>/dev/null; then
    echo "[run-local] reusing the local training service of a run still going on port $old_port (pid $old_pid)" >&2
  else
    # Left over by a run that was killed: this run stops it at its end.
    standin_pid="$old_pid"
    state_put owner_pid "$$"
    echo "[run-local] reusing the local training service left running by an earlier run on port $old_port (pid $old_pid)" >&2
  fi
elif [ ! -x "$standin" ]; then
  echo "[run-local] no stand-in at $standin: the local service is not started" >&2
else
  listen_port="$port"
  if port_taken "$port"; then
    listen_port=0
    echo "[run-local] localhost:$port is held by another program, which is left alone: the local service starts on a free port" >&2
  fi
  out="$settings/run-local.standin-out"
  "$standin" --port "$listen_port" --quiet >"$out" &
  standin_pid=$!
  # The program's first request must find it listening: it names its port once
  # it does.
  for _ in $(seq 1 100); do
    service_port=$(sed -n 's/^VELMOR_STANDIN_PORT=\([0-9]*\)$/\1/p' "$out" 2>/dev/null | head -1)
    [ -n "$service_port" ] && break
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -n "$service_port" ] && kill -0 "$standin_pid" 2>/dev/null; then
    state_put standin_pid "$standin_pid"
    state_put port "$service_port"
    state_put owner_pid "$$"
    if [ "$service_port" = 8080 ]; then
      echo "[run-local] local training service on http://localhost:8080 (pid $standin_pid)" >&2
    else
      echo "[run-local] local training service on http://127.0.0.1:$service_port (pid $standin_pid)" >&2
    fi
  else
    stop_standin
    service_port=""
    echo "[run-local] the local service could not be started" >&2
  fi
fi

# Points the settings at the stand-in: "local" on 8080, else a custom address.
# Only a choice of ours is changed: the local service, or the custom address
# this script wrote before; a service the player chose stays.
json_field() { jq -r --arg k "$1" 'if type == "object" then (.[$k] // "") else "" end' "$config" 2>/dev/null; }
written=$(state_get custom_address)
ours_chosen() {
  local server
  server=$(json_field server)
  [ "$server" = "local" ] || { [ "$server" = "custom" ] && [ -n "$written" ] && [ "$(json_field custom_http)" = "$written" ]; }
}
if [ -n "$service_port" ]; then
  if [ "$service_port" = 8080 ]; then address=""; else address="http://127.0.0.1:$service_port"; fi
  if [ ! -e "$config" ]; then
    if [ -z "$address" ]; then
      printf '{"server": "local"}\n' >"$config" || exit 1
    else
      printf '{"server": "custom", "custom_http": "%s"}\n' "$address" >"$config" || exit 1
    fi
    state_put custom_address "$address"
  elif ours_chosen && { [ -n "$address" ] || [ "$(json_field server)" != "local" ]; }; then
    if [ -z "$address" ]; then
      filter='.server = "local" | .custom_http = ""'
    else
      filter='.server = "custom" | .custom_http = $a'
    fi
    if jq --arg a "$address" "$filter" "$config" >"$config.tmp" && mv "$config.tmp" "$config"; then
      state_put custom_address "$address"
    else
      rm -f "$config.tmp"
      echo "[run-local] could not point the settings at the local service" >&2
    fi
  fi
  written=$(state_get custom_address)
  [ -n "$address" ] && ours_chosen &&
    echo "[run-local] the program uses $address for this run (a custom server in its settings)" >&2
else
  [ -e "$config" ] || printf '{"server": "local"}\n' >"$config" || exit 1
fi
if [ -z "$service_port" ] && ours_chosen; then
  # No stand-in of ours: keep the program off whatever now holds the address
  # the settings name.
  if [ "$(json_field server)" = "local" ]; then p=8080; else p="${written##*:}"; fi
  if port_taken "$p"; then
    echo "[run-local] localhost:$p is held by another program and no local service of ours runs: the program is not started" >&2
    exit 1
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
