#!/usr/bin/env bash
# A service text with characters outside the common set: the stand-in's guest
# is called 王晰犇鱻. Once the profile has arrived, the account page shows the
# name at 17 px with the font file's glyphs: the drawn name matches the name
# rendered from Noto Sans CJK SC at that size. Drawn with fallback glyphs, it
# would be narrower and match poorly.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pages_lib.sh"

NAME='王晰犇鱻'
# 17 px of line height: the fonts are sized by line height, which is
# (ascender - descender) / units per em = 2384 / 2048 em of DejaVu Sans; the
# CJK font behind it keeps the same em.
EM_PX=$(awk 'BEGIN { printf "%.2f", 17 * 2048 / 2384 }')

# The name's ink in the row right of the green avatar, grey, trimmed to its box.
name_ink() {
  local img="$1" out="$2" w h x y
  read -r w h x y < <(convert "$img" -crop 1028x240+212+0 +repage \
    -fill black +opaque "rgb(52,211,153)" -fill white -opaque "rgb(52,211,153)" \
    -define connected-components:verbose=true -define connected-components:area-threshold=400 \
    -connected-components 8 null: 2>/dev/null |
    awk '/srgb\(255,255,255\)/ { split($2, g, /[x+]/); if ($4 > best) { best = $4; w = g[1]; h = g[2]; x = g[3]; y = g[4] } }
         END { if (best) print w, h, x, y }')
  [ -n "${y:-}" ] || return 1
  convert "$img" -crop "300x$((h / 2))+$((212 + x + w + 4))+$y" +repage -colorspace gray "$WORK/row.png" || return 1
  local box
  box=$(convert "$WORK/row.png" -threshold 30% -format %@ info:)
  convert "$WORK/row.png" -crop "$box" +repage "$out"
}

start_standin --guest-nickname "$NAME"
write_config true
start_app_with_profile
click_nav "$wid" account 0

convert -background black -fill white -font Noto-Sans-CJK-SC -density 72 -pointsize "$EM_PX" label:"$NAME" \
  -fuzz 20% -trim +repage "$WORK/reference.png" || fail "the reference could not be rendered"
size=$(identify -format %wx%h "$WORK/reference.png")
echo "reference $size at $EM_PX px per em"

# The characters arrive with an atlas rebuild: wait for them.
score=0
drawn_like_reference() {
  name_ink "$1" "$WORK/name.png" || return 1
  drawn=$(identify -format %wx%h "$WORK/name.png")
  convert "$WORK/name.png" -resize "${size}!" "$WORK/name_sized.png"
  score=$(compare -metric NCC "$WORK/name_sized.png" "$WORK/reference.png" null: 2>&1)
  echo "drawn $drawn, match $score"
  awk -v s="$score" 'BEGIN { exit !(s >= 0.9) }'
}
shot_until "$wid" "$WORK/account.png" 15 drawn_like_reference || fail "the name is not drawn with the font's glyphs (match $score)"
pass
