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
#   The settings hold the login: the folder is kept 0700 and every settings
#   file 0600, as the program keeps them. When the settings cannot be read (no
#   jq), or name an address held by another program, the program is not
#   started where that address could be another program's. Settings that
#   choose a server of the player's own are kept, and the terminal says so,
#   or, when that address is our stand-in's, that the local service is used.
# The stand-in this script started (or took over from a run that was killed)
# is stopped when the program exits, fails or is interrupted; a pid is checked
# to be still that stand-in's before each signal. A stand-in this run started
# that ends with a bad status is reported, and the script then exits non-zero.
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

# Whatever this script writes is private from its first byte; the program
# gets the user's own mask back.
user_umask=$(umask)
umask 077
mkdir -p -- "$settings" || exit 1
settings="$(cd "$settings" && pwd)"
config="$settings/config.json"
state="$settings/run-local.state"
export VELMOR_CONFIG_DIR="$settings"
echo "[run-local] settings in $settings" >&2

# A folder or settings file that other users may open (left so by an earlier
# run, or made by hand) is made private.
make_private() {
  local mode
  mode=$(stat -L -c %a -- "$1" 2>/dev/null) || return 0
  [ $((8#$mode & 8#077)) -ne 0 ] || return 0
  if chmod go-rwx -- "$1" 2>/dev/null; then
    echo "[run-local] $1 was open to other users (mode $mode): now $(stat -L -c %a -- "$1")" >&2
  else
    echo "[run-local] $1 is open to other users (mode $mode) and could not be changed" >&2
  fi
}
make_private "$settings"
[ -e "$config" ] && make_private "$config"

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

# True when this script is the parent of `pid` (read from /proc without a
# new process: it runs in waiting loops).
parent_is_us() {
  local stat ppid
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  # The name in parentheses may hold blanks.
  read -r _ ppid _ <<<"${stat##*) }"
  [ "$ppid" = "$$" ]
}

# True when `pid` is still the child of this script started from the file
# named `name`: a process that has ended leaves its pid to whichever comes
# next, so each signal is preceded by this check.
our_child() {
  local pid="$1" name="${2##*/}" comm
  case "$pid" in ''|*[!0-9]*) return 1 ;; esac
  read -r comm 2>/dev/null <"/proc/$pid/comm" && [ "$comm" = "${name:0:15}" ] && parent_is_us "$pid"
}

# "134 (SIGABRT)" for a status that a signal gave.
status_text() {
  if [ "$1" -gt 128 ] && [ "$1" -lt 193 ]; then
    echo "$1 (SIG$(kill -l $(($1 - 128)) 2>/dev/null))"
  else
    echo "$1"
  fi
}

standin_pid=""      # set when this run stops the stand-in at its end
standin_started=""  # set when this run started it: then its exit status is ours to see
standin_failed=""   # set when that stand-in ended with a bad status
stop_standin() {
  local pid="$standin_pid" status="" deadline
  [ -n "$pid" ] || return 0
  standin_pid=""
  if [ -n "$standin_started" ] && our_child "$pid" "$standin"; then
    kill -TERM "$pid" 2>/dev/null
    deadline=$((SECONDS + 30))
    while our_child "$pid" "$standin" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
    if our_child "$pid" "$standin"; then
      echo "[run-local] the local training service (pid $pid) did not stop within 30 s: killed" >&2
      kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    status=$?
  elif [ -z "$standin_started" ] && standin_listens "$pid" "$service_port"; then
    # Not a child when taken over from an earlier run: wait by polling.
    kill -TERM "$pid" 2>/dev/null
    deadline=$((SECONDS + 5))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  else
    [ -d "/proc/$pid" ] &&
      echo "[run-local] pid $pid is no longer the local training service: that process is left alone" >&2
    # One this run started ended during the run (a Ctrl-C reaches it too): the
    # shell kept its status, whoever holds its pid now.
    [ -n "$standin_started" ] && ! parent_is_us "$pid" && { wait "$pid" 2>/dev/null; status=$?; }
  fi
  if [ -n "$status" ] && [ "$status" -ne 0 ]; then
    standin_failed=1
    echo "[run-local] the local training service (pid $pid) ended with status $(status_text "$status")" >&2
  fi
  [ "$(state_get standin_pid)" = "$pid" ] && state_put standin_pid ""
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
  standin_started=1
  # The program's first request must find it listening: it names its port once
  # it does (within seconds, later on a machine under heavy load).
  deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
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

# What the settings choose: their "server" and "custom_http", read with jq;
# fails when the file cannot be read (no jq, no permission, not JSON).
server="" custom=""
json_field() { jq -r --arg k "$1" 'if type == "object" then (.[$k] // "") else "" end' "$config" 2>/dev/null; }
read_settings() { server=$(json_field server) && custom=$(json_field custom_http); }
# Only a choice of ours is changed: the local service, or the custom address
# this script wrote before; a service the player chose stays.
written=$(state_get custom_address)
ours_chosen() { [ "$server" = "local" ] || { [ "$server" = "custom" ] && [ -n "$written" ] && [ "$custom" = "$written" ]; }; }

# True when a custom address, as the program reads it (blanks around it and
# slashes at its end dropped), is localhost or 127.0.0.1 on our stand-in's port.
names_our_service() {
  local a="$1"
  [ -n "$service_port" ] || return 1
  a="${a#"${a%%[![:space:]]*}"}"
  a="${a%"${a##*[![:space:]]}"}"
  while [ "${a%/}" != "$a" ]; do a="${a%/}"; done
  [ "$a" = "http://localhost:$service_port" ] || [ "$a" = "http://127.0.0.1:$service_port" ]
}

address=""  # our stand-in's address in the settings: empty for "local" (8080)
[ -n "$service_port" ] && [ "$service_port" != 8080 ] && address="http://127.0.0.1:$service_port"
known=1
if [ ! -e "$config" ]; then
  # A new settings file chooses the local service: ours when it runs.
  server="local" custom=""
  [ -n "$address" ] && server="custom" custom="$address"
  if [ "$server" = "local" ]; then
    printf '{"server": "local"}\n' >"$config" || exit 1
  else
    printf '{"server": "custom", "custom_http": "%s"}\n' "$address" >"$config" || exit 1
  fi
  if [ -n "$service_port" ]; then
    state_put custom_address "$address"
    written="$address"
  fi
elif ! read_settings; then
  known=""
elif [ -n "$service_port" ] && ours_chosen && { [ -n "$address" ] || [ "$server" != "local" ]; }; then
  # Points the settings at the stand-in: "local" on 8080, else its address.
  if [ -z "$address" ]; then
    filter='.server = "local" | .custom_http = ""'
  else
    filter='.server = "custom" | .custom_http = $a'
  fi
  rm -f -- "$config.tmp"
  if jq --arg a "$address" "$filter" "$config" >"$config.tmp" && mv "$config.tmp" "$config"; then
    state_put custom_address "$address"
    written="$address"
  else
    rm -f "$config.tmp"
    echo "[run-local] could not point the settings at the local service" >&2
  fi
  read_settings || known=""
fi

if [ -z "$known" ]; then
  # It may name the address this script wrote, or "local" (localhost:8080).
  for p in ${written:+"${written##*:}"} 8080; do
    if [ "$p" != "$service_port" ] && port_taken "$p"; then
      echo "[run-local] $config could not be read with jq, so it may name localhost:$p, which another program holds: the program is not started" >&2
      exit 1
    fi
  done
  echo "[run-local] $config could not be read with jq: the program uses whatever server it names" >&2
elif ours_chosen; then
  if [ "$server" = "local" ]; then p=8080; else p="${custom##*:}"; fi
  if [ "$p" != "$service_port" ] && port_taken "$p"; then
    # No stand-in of ours there: keep the program off whatever holds it.
    echo "[run-local] localhost:$p is held by another program and no local service of ours runs there: the program is not started" >&2
    exit 1
  fi
  [ -n "$address" ] && [ "$p" = "$service_port" ] &&
    echo "[run-local] the program uses $address for this run (a custom server in its settings)" >&2
elif [ "$server" = "custom" ] && names_our_service "$custom"; then
  # Chosen by hand, but the address is where this run's stand-in listens.
  echo "[run-local] the program uses the local training service for this run ($custom, the custom server in its settings)" >&2
else
  # The player's own choice stays; say so, since the local service goes unused.
  where="the production service"
  [ "$server" = "custom" ] && [ -n "${custom//[[:space:]]/}" ] && where="$custom"
  note=""
  [ "$service_port" = 8080 ] && note="; 本地联调 on the account page (我的) switches to it"
  echo "[run-local] the settings choose your own server, $where, not the local training service$note" >&2
fi

# In the background, so that a signal to this script reaches the program
# instead of waiting for it to end.
umask "$user_umask"
"$program" "$@" &
app_pid=$!
umask 077
forward() { our_child "$app_pid" "$program" && kill -"$1" "$app_pid" 2>/dev/null; }
trap 'forward INT' INT
trap 'forward TERM' TERM
trap 'forward HUP' HUP
while :; do
  wait "$app_pid"
  status=$?
  # A trapped signal ends `wait` early; the program may still be closing.
  [ "$status" -gt 128 ] && our_child "$app_pid" "$program" && continue
  break
done
stop_standin
trap - EXIT
[ "$status" -eq 0 ] && [ -n "$standin_failed" ] && status=1
exit "$status"
