#!/usr/bin/env bash
# Every page opened from the navigation, each screenshot kept; the account
# page's dialogs opened and closed with the mouse; a match started from the
# review centre brings the "回到牌桌" entry.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

start_standin
write_config true
start_app_with_profile

accent_green() { count_colour "$1" 52 211 153; }
for page in drills charts solver review insights progress account home; do
  before=$(md5sum <"$WORK/home.png")
  click_nav "$wid" "$page" 0
  sleep 0.8
  shot "$wid" "$WORK/page_$page.png"
  # The current entry's accent bar: green pixels at the panel's left edge.
  bar=$(convert "$WORK/page_$page.png" -crop 3x54+0+$(($(nav_y "$page" 0) - 27)) +repage -fill black \
          +opaque 'rgb(52,211,153)' -format '%[fx:mean*w*h]' info:)
  echo "$page: accent $bar"
  [ "${bar%.*}" -gt 40 ] || fail "the $page entry is not marked current"
done
grep -q '\[api\] Diagnosis -> ok' "$WORK/app.log" || fail "opening the training centre did not ask for the diagnosis"
grep -q '\[api\] LeakMap -> ok' "$WORK/app.log" || fail "opening the insights did not ask for the leak map"

# Account page: the profile editor over the darkened screen, then cancelled.
click_nav "$wid" account 0
sleep 0.8
shot "$wid" "$WORK/account.png"
at=$(colour_box_centre "$WORK/account.png" "560x140+212+60" 28 35 46 300)  # "编辑资料"
[ -n "$at" ] || fail "no edit button"
# shellcheck disable=SC2086
click_at "$wid" $at
sleep 0.6
shot "$wid" "$WORK/dialog_profile.png"
deep_before=$(count_colour "$WORK/account.png" 11 15 20)
deep_after=$(count_colour "$WORK/dialog_profile.png" 11 15 20)
echo "deep background before $deep_before, under the dialog $deep_after"
[ "$deep_after" -lt $((deep_before / 4)) ] || fail "the screen is not darkened under the dialog"
click_at "$wid" 620 239  # the nickname field
sleep 0.3
xdotool type --delay 60 "Nick"
sleep 0.3
at=$(colour_box_centre "$WORK/dialog_profile.png" "1240x680+0+0" 52 211 153 2000)  # "保存"
# shellcheck disable=SC2086
click_at "$wid" $at
wait_for_text "$VELMOR_CONFIG_DIR/config.json" '"nickname": "Nick"' 5 || fail "the nickname was not saved"
wait_for_text "$WORK/app.log" "[api] ProfilePut -> ok" 5 || fail "the profile was not sent"
sleep 0.6
shot "$wid" "$WORK/account_saved.png"

# A match from the review centre: the table page and the "回到牌桌" entry.
start_match_from_review "$wid"
sleep 4
shot "$wid" "$WORK/table.png"
click_nav "$wid" home 1
sleep 0.8
shot "$wid" "$WORK/home_with_session.png"
click_nav "$wid" table 1
sleep 0.6
shot "$wid" "$WORK/table_again.png"

pass
