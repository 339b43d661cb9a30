#!/usr/bin/env bash
# The caller window as it first appears, started without any sound server:
# white cells, the black panel with "Bingo!" in yellow on a grey window, and
# nothing printed.
source "$(dirname "$0")/common.sh"
export PULSE_SERVER=unix:/nonexistent/pulse
export XDG_RUNTIME_DIR=$work
start_app
[ "$win_x,$win_y" = "3,22" ] || fail "window at $win_x,$win_y, not 3,22"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "${WIDTH}x$HEIGHT" = "634x455" ] || fail "window is ${WIDTH}x$HEIGHT, not 634x455"
shoot

expect_pixel "#C0C0C0" 5 70 "window background"
for n in 1 15 16 38 60 61 75; do
    expect_pixel "#FFFFFF" "$(cell_x "$n")" "$(cell_y "$n")" "cell $n"
done
expect_pixel "#000000" 16 58 "header B"
expect_pixel "#000000" 230 60 "display panel"
expect_pixel "#000000" 610 320 "display panel"
yellow=$(share "#FFFF00" 224 128 391 136)
awk "BEGIN { exit !($yellow > 0.10) }" || fail "\"Bingo!\" is not there in yellow (share $yellow)"

# Still responsive without sound: a roll and a draw mark a cell red.
draw_marks 0.5 "no cell marked red after a draw"

[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
[ ! -s "$work/stdout" ] || fail "the program printed: $(cat "$work/stdout")"

# Without a UTF-8 locale, as from a bare login shell, it still works; Qt may
# say that it switched to UTF-8, and nothing else is printed.
stop_app
app_locale=C start_app
draw_marks 0.3 "without a UTF-8 locale: no cell marked red after a draw"
others=$(grep -v -e '^Detected locale "C" with character encoding "[^"]*", which is not UTF-8\.$' \
    -e '^Qt depends on a UTF-8 locale, and has switched to "C\.UTF-8" instead\.$' \
    -e '^If this causes problems, reconfigure your locale\. See the locale(1) manual$' \
    -e '^for more information\.$' "$work/stderr" || true)
[ -z "$others" ] || fail "without a UTF-8 locale the program printed: $others"
[ ! -s "$work/stdout" ] || fail "the program printed: $(cat "$work/stdout")"
echo "PASS: window"
