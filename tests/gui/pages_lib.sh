# Steps the page and table GUI tests share, on top of lib.sh.

# A click at a point of the window (window coordinates).
click_at() {
  check_alive
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The navigation entries' centres (window y) without and with a session:
# 14 px gap, sections of 22 px, rows of 54 px.
nav_y() {
  local entry="$1" session="$2" y
  case "$entry" in
    home) y=63 ;; drills) y=117 ;; charts) y=193 ;; solver) y=247 ;;
    review) y=323 ;; insights) y=377 ;; progress) y=431 ;; account) y=485 ;;
    table) echo 41; return ;;
  esac
  [ "$session" = 1 ] && y=$((y + 54))
  echo "$y"
}

click_nav() { click_at "$1" 100 "$(nav_y "$2" "$3")"; }

# Green pixels of the accent bar that marks navigation entry `entry` current
# (at the panel's left edge) in an image.
accent() {
  local img="$1" entry="$2" session="${3:-0}"
  convert "$img" -crop 3x54+0+$(($(nav_y "$entry" "$session") - 27)) +repage -fill black +opaque 'rgb(52,211,153)' \
    -format '%[fx:round(mean*w*h)]' info:
}

# Whether an image shows navigation entry `entry` current (the image last,
# for shot_until).
entry_current() { [ "$(accent "$3" "$1" "$2")" -gt 40 ]; }

# Opens a page from the navigation and waits until its entry is marked
# current: its screenshot in `file`.
open_nav() {
  local wid="$1" entry="$2" session="$3" file="$4"
  click_nav "$wid" "$entry" "$session"
  shot_until "$wid" "$file" 5 entry_current "$entry" "$session" && return 0
  # A click that came while a dialog was still closing is lost: once more.
  click_nav "$wid" "$entry" "$session"
  shot_until "$wid" "$file" 10 entry_current "$entry" "$session" || fail "the $entry entry is not marked current"
}

# Whether the crop of an image holds an area of rgb(r g b) of at least
# `min_area` pixels (the image last, for shot_until).
has_box() { [ -n "$(colour_box_centre "$6" "$1" "$2" "$3" "$4" "$5")" ]; }

# "x y" of the centre of the largest area of rgb(r g b) (within FUZZ, 0 by
# default) inside the crop WxH+X+Y of an image, in image coordinates; nothing
# when there is none of at least `min_area` pixels.
colour_box_centre() {
  local img="$1" crop="$2" r="$3" g="$4" b="$5" min_area="${6:-200}"
  local ox oy
  ox=$(echo "$crop" | sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+[0-9]*$/\1/')
  oy=$(echo "$crop" | sed 's/^[0-9]*x[0-9]*+[0-9]*+\([0-9]*\)$/\1/')
  convert "$img" -crop "$crop" +repage -fuzz "${FUZZ:-0}%" -fill black +opaque "rgb($r,$g,$b)" -fill white -opaque "rgb($r,$g,$b)" \
    -define connected-components:verbose=true -define connected-components:area-threshold="$min_area" \
    -connected-components 8 null: 2>/dev/null |
    awk -v ox="$ox" -v oy="$oy" '/srgb\(255,255,255\)/ {
        split($2, g, /[x+]/); area = $4;
        if (area > best) { best = area; cx = ox + g[3] + g[1] / 2; cy = oy + g[4] + g[2] / 2 }
      } END { if (best > 0) printf "%d %d\n", cx, cy }'
}

# Opens the review centre and starts a match with its start button.
start_match_from_review() {
  click_green_on_page "$1" review "$WORK/review_empty.png" "1028x680+212+0" 800 "no start button on the review centre"
}

# Opens navigation entry `entry` (no session running) in window `wid`, its
# screenshot in `file`, and clicks the largest green area of at least
# `min_area` pixels in the crop; fails with `why` when none shows.
click_green_on_page() {
  local wid="$1" entry="$2" file="$3" crop="$4" min_area="$5" why="$6" at
  open_nav "$wid" "$entry" 0 "$file"
  shot_until "$wid" "$file" 10 has_box "$crop" 52 211 153 "$min_area" || fail "$why"
  at=$(colour_box_centre "$file" "$crop" 52 211 153 "$min_area")
  # shellcheck disable=SC2086
  click_at "$wid" $at
}

# Starts the program and waits for its window, drawn, and the profile from
# the stand-in; sets wid.
start_app_with_profile() {
  start_app
  wid=$(wait_window "$APP_PID") || fail "no window titled $TITLE"
  shot_drawn "$wid" "$WORK/home.png"
  wait_for_text "$WORK/app.log" "[api] Me -> ok" 10 || fail "no profile from the stand-in"
}

# Starts the program, waits for its window and the profile, and starts a
# match from the review centre; sets wid. The stand-in must log its frames to
# $WORK/frames.jsonl (start_standin --log "$WORK/frames.jsonl").
open_match_from_review() {
  start_app_with_profile
  start_match_from_review "$wid"
  wait_for_text "$WORK/frames.jsonl" '"start_match"' 10 || fail "no match started"
}

# A six-seat match against a stand-in that logs its frames to
# $WORK/frames.jsonl (with any further stand-in options given), started from
# the review centre; sets wid.
open_six_seat_match() {
  start_standin --log "$WORK/frames.jsonl" "$@"
  printf '{"server":"custom","custom_http":"%s","law_confirmed":true,"table_seats":6}' \
    "$STANDIN_URL" >"$VELMOR_CONFIG_DIR/config.json"
  open_match_from_review
}

# The action bar in a table screenshot: GREEN is "x y" of the green button
# (call, check, or "继续" after a hand), empty when none; FOLD is "x y" of the
# fold button, found by its red border and text 143 px left of the green
# button, empty when there is none (no turn).
read_action_bar() {
  local bottom="1028x90+212+590" red
  GREEN=$(colour_box_centre "$1" "$bottom" 52 211 153 1500)
  red=$(convert "$1" -crop "$bottom" +repage -fill black +opaque 'rgb(239,68,68)' -format '%[fx:round(mean*w*h)]' info:)
  FOLD=""
  if [ "$red" -gt 100 ] && [ -n "$GREEN" ]; then
    set -- $GREEN
    FOLD="$(($1 - 143)) $2"
  fi
}

# Whether a table screenshot shows a green button (a turn's, or "继续").
has_green() { read_action_bar "$1"; [ -n "$GREEN" ]; }

# Plays hands at the table with the mouse (check or call, then "继续") until
# `n` have ended.
play_hands() {
  local n="$1" hands=0
  xdotool mousemove --window "$wid" 100 640
  while [ "$hands" -lt "$n" ]; do
    shot_until "$wid" "$WORK/now.png" 60 has_green || fail "the table offered nothing to click"
    read_action_bar "$WORK/now.png"
    [ -z "$FOLD" ] && hands=$((hands + 1))  # "继续" after a hand
    # shellcheck disable=SC2086
    click_at "$wid" $GREEN
    xdotool mousemove --window "$wid" 100 640
    shot_until "$wid" "$WORK/after_click.png" 10 differs_from "$WORK/now.png" || fail "the click changed nothing"
  done
}

# "退出对局" and "结束并看小结" in its dialog: the match ends and is saved,
# the sessions folder then holding `files` saved sessions (1 by default).
end_match_to_summary() {
  local files="${1:-1}" at
  click_at "$wid" 1079 22  # "退出对局"
  shot_until "$wid" "$WORK/end_dialog.png" 10 has_box "1240x680+0+0" 239 68 68 2000 ||  # "结束并看小结"
    fail "no confirmation before leaving the match"
  at=$(colour_box_centre "$WORK/end_dialog.png" "1240x680+0+0" 239 68 68 2000)
  # shellcheck disable=SC2086
  click_at "$wid" $at
  for _ in $(seq 1 50); do
    [ "$(session_file_count)" -ge "$files" ] && return 0
    check_alive
    sleep 0.2
  done
  fail "the match was not saved"
}

# How many saved session files the sessions folder holds.
session_file_count() { ls "$VELMOR_CONFIG_DIR"/sessions/session-*.json 2>/dev/null | wc -l; }

# A second match started with the training centre's start button (its
# screenshot in `file`), open on the table.
start_second_match_from_home() {
  click_green_on_page "$wid" home "$1" "1028x680+212+0" 3000 "no start button on the training centre"
  for _ in $(seq 1 50); do
    [ "$(grep -c '"start_match"' "$WORK/frames.jsonl")" -ge 2 ] && break
    check_alive
    sleep 0.2
  done
  [ "$(grep -c '"start_match"' "$WORK/frames.jsonl")" -ge 2 ] || fail "no second match started"
  shot_until "$wid" "$WORK/table_second.png" 15 entry_current table 1 || fail "the second match did not open on the table entry"
}

# "top right" (image y and x) of each card fill rgb(22,28,37) of at least
# 3000 pixels in the page area right of the navigation.
card_fills() {
  local img="$1" w h
  w=$(identify -format %w "$img")
  h=$(identify -format %h "$img")
  convert "$img" -crop "$((w - 212))x${h}+212+0" +repage -fill black +opaque "rgb(22,28,37)" -fill white -opaque "rgb(22,28,37)" \
    -define connected-components:verbose=true -define connected-components:area-threshold=3000 \
    -connected-components 4 null: 2>/dev/null |
    awk '/srgb\(255,255,255\)/ { split($2, g, /[x+]/); print g[4], 212 + g[3] + g[1] }'
}

# Whether the summary's row of stat tiles (the topmost cards) ends at the
# same right edge as the cards under it; says where each ends.
summary_cards_flush() {
  local img="$1" fills top tiles_end cards_end
  fills=$(card_fills "$img" | sort -n)
  [ "$(echo "$fills" | wc -l)" -ge 4 ] || { echo "no summary cards found in $img"; return 1; }
  top=$(echo "$fills" | head -1 | cut -d' ' -f1)
  tiles_end=$(echo "$fills" | awk -v t="$top" '$1 <= t + 2 && $2 > m { m = $2 } END { print m }')
  cards_end=$(echo "$fills" | awk -v t="$top" '$1 > t + 2 && $2 > m { m = $2 } END { print m }')
  echo "summary in $(basename "$img"): tiles end at $tiles_end, cards below at $cards_end"
  [ -n "$cards_end" ] && [ "$tiles_end" -ge $((cards_end - 1)) ] && [ "$tiles_end" -le $((cards_end + 1)) ]
}

# Waits until the summary in window `wid` shows its stat tiles flush with the
# cards below; fails otherwise.
check_summary_cards_flush() {
  shot_until "$1" "$2" 10 summary_cards_flush || fail "the stat tiles do not end flush with the cards below in $2"
}

# Pixels near rgb(r g b) (anti-aliased text) in the crop WxH+X+Y of an image.
count_near() {
  convert "$1" -crop "$2" +repage -fuzz 10% -fill black +opaque "rgb($3,$4,$5)" -fill white -opaque "rgb($3,$4,$5)" \
    -format '%[fx:round(mean*w*h)]' info:
}
# Amber and red pixels of the review card's area right of the navigation, and
# whether the toasts' corner shows no green toast.
review_amber() { count_near "$1" "1028x400+212+0" 245 183 78; }
review_red() { count_near "$1" "1028x400+212+0" 239 68 68; }
no_toast() { [ "$(count_near "$1" "520x140+720+540" 52 211 153)" -lt 20 ]; }

# Opens the review centre of the started program (wid), presses "解析并导入" (the
# green button right under the paste box) once the box holds the test paste
# (VELMOR_TEST_PASTE_FILE), and waits for the import line `line` in the log.
# The review centre before the import is left in $WORK/review.png.
import_test_paste() {
  local line="$1"
  click_green_on_page "$wid" review "$WORK/review.png" "1028x300+212+60" 800 "no import button"
  wait_for_text "$WORK/app.log" "[import] $line" 10 ||
    fail "no import line, or another: $(grep -F '[import]' "$WORK/app.log")"
}
