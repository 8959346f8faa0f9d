#!/usr/bin/env bash
# SIGTERM closes the window like the close button: the settings file is
# written whole (even with nothing changed), eleven keys in their order, mode 0600,
# unknown keys dropped.
source "$(dirname "$0")/lib.sh"

start_standin
printf '{"server":"custom","custom_http":"%s","law_confirmed":true,"table_seats":9,"nickname":"阿飞","unknown_key":[1,2]}' \
  "$STANDIN_URL" >"$VELMOR_CONFIG_DIR/config.json"
chmod 644 "$VELMOR_CONFIG_DIR/config.json"
start_app
wid=$(wait_window "$APP_PID") || fail "no window titled $TITLE"
shot_drawn "$wid" "$WORK/window.png"
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 10 || fail "SIGTERM did not close the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"

file="$VELMOR_CONFIG_DIR/config.json"
cat "$file"; echo
keys=$(grep -o '^  "[a-z_]*":' "$file" | tr -d ' ":' | tr '\n' ' ')
want="token law_confirmed nickname level server custom_http feedback_toasts table_seats auto_continue last_rating_seen last_rating_user_id "
[ "$keys" = "$want" ] || fail "keys: '$keys'"
grep -q '"table_seats": 9' "$file" || fail "table_seats not kept"
grep -q '"nickname": "阿飞"' "$file" || fail "nickname not kept"
grep -q "\"custom_http\": \"$STANDIN_URL\"" "$file" || fail "custom_http not kept"
grep -q unknown_key "$file" && fail "unknown key kept"
[ "$(tail -c 1 "$file")" = "}" ] || fail "line break after the final brace"
mode=$(stat -c %a "$file")
[ "$mode" = "600" ] || fail "mode $mode"
ls "$VELMOR_CONFIG_DIR" | grep -v '^config.json$' && fail "a temporary file was left behind"
pass
