#!/usr/bin/env bash
# A whole game as a host plays it: 75 rolls and draws, the end message, Start
# refusing further draws, then a confirmed reset. Screenshots show every drawn
# cell marked and the board white again afterwards. With TAMAKORO_SHOTS set to
# a folder, the screenshots along the way are kept there.
source "$(dirname "$0")/common.sh"
export PULSE_SERVER=unix:/nonexistent/pulse
export XDG_RUNTIME_DIR=$work
keep() { [ -n "${TAMAKORO_SHOTS:-}" ] && cp "$work/shot.png" "$TAMAKORO_SHOTS/$1.png" || true; }

# end_box_clear SCALE: the "Bingo終了" box is up and covers neither the
# display's panel nor Start, so the last call can be read out.
end_box_clear() {
    local box
    box=$(find_window Bingo)
    [ -n "$box" ] || fail "no end box at scale $1"
    eval "$(xdotool getwindowgeometry --shell "$box")"
    echo "end box at scale $1: ${WIDTH}x$HEIGHT at $((X - win_x)),$((Y - win_y)) in the window"
    awk -v s="$1" -v x="$((X - win_x))" -v y="$((Y - win_y))" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
        # The panel with the display over it, then Start: left, top, width, height.
        split("224 56 393 273 224 336 393 113", r, " ")
        for (i = 1; i <= 8; i += 4) {
            l = r[i] * s; t = r[i + 1] * s; rr = l + r[i + 2] * s; b = t + r[i + 3] * s
            if (x < rr && x + w > l && y < b && y + h > t) exit 1
        }
    }' || fail "the end box covers the display or Start at scale $1"
}

board_colours() {
    local n points=()
    for n in $(seq 75); do points+=("$(cell_x "$n")" "$(cell_y "$n")"); done
    pixels "${points[@]}"
}
board_white() { [ -z "$(board_colours | grep -vx '#FFFFFF')" ]; }
# marked N: N cells of the board are marked (red, or yellow in the blink).
marked() { [ "$(board_colours | grep -cx -e '#FF0000' -e '#FFFF00')" -eq "$1" ]; }

start_app
for draw in $(seq 75); do
    click_start
    sleep 0.1
    click_start
    if [ "$draw" -eq 30 ]; then
        shoot_until 3 marked 30 || fail "not 30 cells marked after 30 draws"
        keep mid-game
    fi
done
[ -n "$(find_window Bingo)" ] || fail "no end box after the 75th draw"
shoot
keep end-box
end_box_clear 1
answer Bingo Return
shoot
keep finished

marked=0
for colour in $(board_colours); do
    case $colour in
    "#FF0000" | "#FFFF00") marked=$((marked + 1)) ;;
    *) fail "a drawn cell is $colour, not red or yellow" ;;
    esac
done
[ "$marked" -eq 75 ] || fail "$marked cells marked, not 75"

# Start is disabled: pressing it rolls nothing.
convert "$work/shot.png" -crop 391x136+$((win_x + 224))+$((win_y + 128)) "$work/display-before.png"
click_start
sleep 0.3
shoot
convert "$work/shot.png" -crop 391x136+$((win_x + 224))+$((win_y + 128)) "$work/display-after.png"
changed=$(differing_pixels "$work/display-before.png" "$work/display-after.png")
[ "$changed" = "0" ] || fail "the display changed after the game was over ($changed pixels)"

click_reset
answer "最初からやりなおしますか？" Return
shoot_until 3 board_white || true
keep after-reset
for colour in $(board_colours); do
    [ "$colour" = "#FFFFFF" ] || fail "a cell is $colour after the reset, not white"
done
yellow=$(share "#FFFF00" 224 128 391 136)
awk "BEGIN { exit !($yellow > 0.10) }" || fail "\"Bingo!\" is not back on the display"

# And the new game rolls again.
draw_marks 0.3 "no cell marked after the first draw of the new game"

# A game at twice the size, from the keyboard alone: Space and Enter press
# Start, which has the focus from the first moment.
stop_app
QT_SCALE_FACTOR=2 start_app
xdotool windowfocus --sync "$window"
for draw in $(seq 75); do
    xdotool key space
    sleep 0.05
    xdotool key Return
    sleep 0.05
done
[ -n "$(find_window Bingo)" ] || fail "no end box after the 75th draw at scale 2"
shoot
keep end-box-2x
end_box_clear 2
echo "PASS: game"
