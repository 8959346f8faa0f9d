#!/usr/bin/env bash
# "复盘中心" while a match runs. In the first match, with no summary held, it
# opens the review centre (its empty card with the green start button). Once
# a match has ended and another runs, it opens the ended match's summary,
# which says above its tiles, in amber, that it is the last match's while the
# current one goes on; a summary with no match running says nothing there.
# Each page is also looked at in the smallest window.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

# The player's turns stay open however slowly the test looks at them.
open_six_seat_match --action-timeout-ms 600000
shot_until "$wid" "$WORK/table.png" 15 entry_current table 1 || fail "the match did not open on the table entry"

# Screenshots of the page at 980 x 600 until `check` holds, then the window
# is made large again.
small_shot() {
  local file="$1"
  shift
  SMALL_CHECK=("$@")
  xdotool windowsize "$wid" 980 600
  small() { [ "$(identify -format %wx%h "$1")" = 980x600 ] && "${SMALL_CHECK[@]}" "$1"; }
  shot_until "$wid" "$file" 10 small || fail "the page at 980x600 is not as expected in $file"
  xdotool windowsize "$wid" 1240 680
  large() { [ "$(identify -format %wx%h "$1")" = 1240x680 ]; }
  shot_until "$wid" "$WORK/large_again.png" 10 large || fail "the window was not made large again"
}

# The page area of an image, right of the navigation.
page_crop() { echo "$(($(identify -format %w "$1") - 212))x$(identify -format %h "$1")+212+0"; }
has_start_button() { has_box "$(page_crop "$1")" 52 211 153 800 "$1"; }

# No summary held: the review centre.
open_nav "$wid" review 1 "$WORK/review_in_first_match.png"
shot_until "$wid" "$WORK/review_in_first_match.png" 10 has_start_button ||
  fail "the review entry did not open the review centre with its start button"
small_shot "$WORK/review_in_first_match_small.png" has_start_button

# Amber pixels above the summary's stat tiles (the topmost cards).
amber_above_tiles() {
  local img="$1" top
  top=$(card_fills "$img" | sort -n | head -1 | cut -d' ' -f1)
  [ -n "$top" ] || { echo 0; return; }
  convert "$img" -crop "$(($(identify -format %w "$img") - 212))x${top}+212+0" +repage \
    -fuzz 10% -fill black +opaque 'rgb(245,183,78)' -format '%[fx:round(mean*w*h)]' info:
}
with_line() { [ "$(amber_above_tiles "$1")" -gt 40 ]; }
without_line() { summary_cards_flush "$1" >/dev/null && [ "$(amber_above_tiles "$1")" -lt 10 ]; }

# A hand of the first match played with the mouse (check or call, then
# "继续"), and the match ended on the player's next turn: its summary, with
# no line.
click_nav "$wid" table 1
has_turn() { read_action_bar "$1"; [ -n "$FOLD" ]; }
play_hands 1
shot_until "$wid" "$WORK/table_turn.png" 60 has_turn || fail "the player's turn never came"
end_match_to_summary
xdotool mousemove --window "$wid" 100 640
shot_until "$wid" "$WORK/summary_ended.png" 10 without_line || fail "the summary of an ended match shows a line above its tiles"

# A second match from the training centre's start button.
start_second_match_from_home "$WORK/home_after_match.png"
shot_until "$wid" "$WORK/table_second_turn.png" 60 has_turn || fail "the second match's turn never came"

# The ended match's summary, saying so above its tiles.
open_nav "$wid" review 1 "$WORK/summary_in_second_match.png"
xdotool mousemove --window "$wid" 100 640
shot_until "$wid" "$WORK/summary_in_second_match.png" 10 with_line ||
  fail "the summary shows no line above its tiles while another match runs"
summary_cards_flush "$WORK/summary_in_second_match.png" || fail "the summary's tiles moved off the cards below"
small_shot "$WORK/summary_in_second_match_small.png" with_line

pass
