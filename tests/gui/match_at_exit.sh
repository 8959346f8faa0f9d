#!/usr/bin/env bash
# Closing the program during a match keeps the match, as leaving it does:
# SIGTERM after a hand played writes its session file, and after a restart
# the review centre shows it. A match already saved by "结束并看小结" is not
# written again when the program is closed afterwards.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

sessions="$VELMOR_CONFIG_DIR/sessions"
session_files() { ls "$sessions"/session-*.json 2>/dev/null; }

# Ends the program with SIGTERM, as closing its window does.
terminate() {
  kill -TERM "$APP_PID"
  wait_exit "$APP_PID" 10 || fail "SIGTERM did not close the program"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
}

# A match with one hand played, closed with SIGTERM while the next is dealt.
open_six_seat_match --action-timeout-ms 600000
shot_until "$wid" "$WORK/table.png" 15 entry_current table 1 || fail "the match did not open on the table entry"
play_hands 1
[ -z "$(session_files)" ] || fail "a session file before the match ended: $(session_files)"
terminate
file=$(session_files)
[ "$(echo "$file" | wc -l)" -eq 1 ] && [ -n "$file" ] || fail "the match was not saved at exit: '$file'"
grep -q '"hand_log":\[{"hand_no":1,' "$file" || fail "the saved match holds no hand: $(cat "$file")"
grep -q '"token"' "$VELMOR_CONFIG_DIR/config.json" || fail "the settings were not saved"

# After a restart the review centre shows the match: its analysis (the
# import card, then the cards of the match's ranges, patterns and streets),
# not the empty state (the import card and the card with a start button) it
# showed before the match.
shows_match() { [ "$(card_fills "$1" | wc -l)" -ge 4 ]; }
shows_match "$WORK/review_empty.png" && fail "the empty review centre already counts as showing a match"
start_app_with_profile
open_nav "$wid" review 0 "$WORK/review_after_restart.png"
xdotool mousemove --window "$wid" 100 640
shot_until "$wid" "$WORK/review_after_restart.png" 10 shows_match ||
  fail "the review centre does not show the match closed with the program"

# A second match from the training centre, one hand, ended and saved from
# the table; then closed: nothing more is written.
start_second_match_from_home "$WORK/home.png"
play_hands 1
shot_until "$wid" "$WORK/table_turn.png" 60 has_green || fail "the second match offered nothing to click"
end_match_to_summary 2
[ "$(session_file_count)" -eq 2 ] || fail "the second match was not saved once: $(session_files)"
before=$(md5sum $(session_files))
terminate
after=$(md5sum $(session_files))
[ "$after" = "$before" ] || fail "closing wrote the saved match again: $after"
pass
