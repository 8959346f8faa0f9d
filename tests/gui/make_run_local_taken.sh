#!/usr/bin/env bash
# `make run` on settings of an earlier run that say "local" (localhost:8080),
# with a login another service gave, while a program that is not ours holds
# port 8080: the local training service starts on a free port, the settings
# are pointed at it (and made private), the program's new guest login is
# answered there, and the other program receives nothing, not even a
# connection. Ctrl-C ends the program and the service, both with status 0.
# Holds port 8080: skipped (status 77) when something else listens there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/make_run_lib.sh"

start_foreign 8080

mkdir -p "$SETTINGS"
printf '{"server": "local", "token": {"token": "t-elsewhere", "kind": "guest", "user_id": "u-elsewhere", "supa_refresh": null}}\n' \
  >"$SETTINGS/config.json"
chmod 755 "$SETTINGS"
chmod 644 "$SETTINGS/config.json"

start_run run --settings "$SETTINGS" "$BUILD" || fail "no window titled $TITLE"

read -r SERVICE_PORT STANDIN_PID < <(sed -n \
  's/^\[run-local\] local training service on http:\/\/127\.0\.0\.1:\([0-9]*\) (pid \([0-9]*\))$/\1 \2/p' "$WORK/run.log")
[ -n "${STANDIN_PID:-}" ] || fail "the local service was not started on a free port"
grep -q '^\[run-local\] localhost:8080 is held by another program' "$WORK/run.log" || fail "the run did not say 8080 is taken"
grep -qF "[run-local] the program uses http://127.0.0.1:$SERVICE_PORT for this run" "$WORK/run.log" ||
  fail "the run did not say which address the program uses"
[ "$(mode_of "$SETTINGS")" = 700 ] && [ "$(mode_of "$SETTINGS/config.json")" = 600 ] ||
  fail "the settings have the modes $(mode_of "$SETTINGS") and $(mode_of "$SETTINGS/config.json")"

# The login of the other service is replaced by the local service's guest login.
token=""
for _ in $(seq 1 300); do
  token=$(jq -r '.token.token // ""' "$SETTINGS/config.json" 2>/dev/null)
  [ -n "$token" ] && [ "$token" != t-elsewhere ] && break
  sleep 0.1
done
cat "$SETTINGS/config.json"
[ -n "$token" ] && [ "$token" != t-elsewhere ] || fail "no new guest login was saved"
jq -e --arg a "http://127.0.0.1:$SERVICE_PORT" '.server == "custom" and .custom_http == $a' "$SETTINGS/config.json" >/dev/null ||
  fail "the settings do not name the local service"
me=$(get_port "$SERVICE_PORT" /api/v1/me "$token") || fail "the local service does not answer"
echo "$me" | head -1 | grep -q '^HTTP/1.1 200' || fail "the local service does not know the saved token: $me"
shot_drawn "$WID" "$WORK/window.png"

kill -INT -- "-$RUN_PID"
wait_exit "$RUN_PID" 30 || fail "Ctrl-C did not end the run"
cat "$WORK/run.log"
no_standin_failure "$WORK/run.log"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Ctrl-C"
kill -0 "$APP_PID" 2>/dev/null && fail "the program outlived the run"
kill -0 "$STANDIN_PID" 2>/dev/null && fail "the local service outlived the program"

foreign_untouched
[ -z "$(ls -A "$VELMOR_CONFIG_DIR")" ] || fail "the folder of VELMOR_CONFIG_DIR was written"
[ ! -e "$XDG_CONFIG_HOME/velmor-desktop" ] || fail "the user's settings folder was written"
pass
