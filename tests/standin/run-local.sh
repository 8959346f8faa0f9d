#!/usr/bin/env bash
# Starts the program for `make run`. When nothing listens on localhost:8080,
# the training-service stand-in is started there first (the "local" service,
# 本地联调) and stopped again when the program exits.
# Usage: run-local.sh BUILD_DIR [program arguments...]
set -u
build="${1:?usage: run-local.sh BUILD_DIR [args...]}"
shift
standin="$build/tests/standin/velmor-standin"
program="$build/src/ui/velmor-desktop"
pid=""
port_taken() { (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; }
if [ -x "$standin" ] && ! port_taken; then
  "$standin" --port 8080 --quiet >/dev/null &
  pid=$!
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
  echo "[standin] local training service on http://localhost:8080 (pid $pid)" >&2
fi
"$program" "$@"
