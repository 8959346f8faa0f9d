#!/usr/bin/env bash
# Every page opened from the navigation, each screenshot kept; the account
# page's dialogs opened and closed with the mouse; a match started from the
# review centre brings the "回到牌桌" entry.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

start_standin
write_config true
start_app_with_profile

for page in drills charts solver review insights progress account home; do
  open_nav "$wid" "$page" 0 "$WORK/page_$page.png"
  echo "$page: accent $(accent "$WORK/page_$page.png" "$page")"
done
wait_for_text "$WORK/app.log" '[api] Diagnosis -> ok' 10 || fail "opening the training centre did not ask for the diagnosis"
wait_for_text "$WORK/app.log" '[api] LeakMap -> ok' 10 || fail "opening the insights did not ask for the leak map"

# Account page: the profile editor over the darkened screen, then cancelled.
open_nav "$wid" account 0 "$WORK/account.png"
shot_until "$wid" "$WORK/account.png" 10 has_box "560x140+212+60" 28 35 46 300 || fail "no edit button"  # "编辑资料"
at=$(colour_box_centre "$WORK/account.png" "560x140+212+60" 28 35 46 300)
deep_before=$(count_colour "$WORK/account.png" 11 15 20)
# The deep background under the dialog: darkened to less than a quarter.
darkened() { [ "$(count_colour "$1" 11 15 20)" -lt $((deep_before / 4)) ]; }
# The dialog faded in: its "保存" button in full green over the darkened page.
dialog_shown() { darkened "$1" && has_box "1240x680+0+0" 52 211 153 2000 "$1"; }
# shellcheck disable=SC2086
click_at "$wid" $at
shot_until "$wid" "$WORK/dialog_profile.png" 10 dialog_shown || fail "no profile dialog over the darkened screen"
echo "deep background before $deep_before, under the dialog $(count_colour "$WORK/dialog_profile.png" 11 15 20)"
click_at "$wid" 620 239  # the nickname field
xdotool type --delay 60 "Nick"
at=$(colour_box_centre "$WORK/dialog_profile.png" "1240x680+0+0" 52 211 153 2000)  # "保存"
# shellcheck disable=SC2086
click_at "$wid" $at
wait_for_text "$VELMOR_CONFIG_DIR/config.json" '"nickname": "Nick"' 5 || fail "the nickname was not saved"
wait_for_text "$WORK/app.log" "[api] ProfilePut -> ok" 5 || fail "the profile was not sent"
undarkened() { ! darkened "$1"; }
shot_until "$wid" "$WORK/account_saved.png" 10 undarkened || fail "the dialog stayed open after saving"

# A match from the review centre: the table page, the "回到牌桌" entry above
# the others, and back to the table with it.
start_match_from_review "$wid"
shot_until "$wid" "$WORK/table.png" 15 entry_current table 1 || fail "the match did not open on the table entry"
open_nav "$wid" home 1 "$WORK/home_with_session.png"
open_nav "$wid" table 1 "$WORK/table_again.png"

pass
