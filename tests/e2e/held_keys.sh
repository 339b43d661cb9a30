#!/usr/bin/env bash
# Keys held down with the X server's own key repeat, as a host holds Enter
# or a presentation remote's button: each held key acts once. Held 3 s
# during a roll, Space, Enter, keypad Enter, Alt+S and Page Down each draw
# one number and start no new roll; a held Enter on the end box, on the
# Reset question, on Reset and on About.. does one thing there and nothing
# in the window behind. After the end box, further presses of Enter leave
# the finished board as it is.
source "$(dirname "$0")/common.sh"
export PULSE_SERVER=unix:/nonexistent/pulse
export XDG_RUNTIME_DIR=$work
needs xset
question="最初からやりなおしますか？"
about="Tamakoroについて"

# The repeat of an X server as it comes: after 660 ms, 25 a second.
xset r on
xset r rate 660 25
xset q | grep -q 'auto repeat:  on' || fail "the X server does not repeat keys: $(xset q)"

board_colours() {
    local n points=()
    for n in $(seq 75); do points+=("$(cell_x "$n")" "$(cell_y "$n")"); done
    pixels "${points[@]}"
}
# marked: how many cells the last shot shows marked (red, or yellow in the blink).
marked() { board_colours | grep -cx -e '#FF0000' -e '#FFFF00' || true; }
# rolling: the display changes within 0.3 s (the roll shows a new value
# every 60 ms; a call stays).
rolling() {
    shoot
    convert "$work/shot.png" -crop 391x136+$((win_x + 224))+$((win_y + 128)) "$work/display-1.png"
    sleep 0.3
    shoot
    convert "$work/shot.png" -crop 391x136+$((win_x + 224))+$((win_y + 128)) "$work/display-2.png"
    [ "$(differing_pixels "$work/display-1.png" "$work/display-2.png")" != 0 ]
}
# is_open TITLE: "open" while a window of that title is shown, else "closed".
is_open() { if shown "$1" >/dev/null; then echo open; else echo closed; fi; }
# hold KEY [WINDOW]: KEY held down for 3 s, in WINDOW (the caller's) with the
# keyboard focus, and let go; then a moment for the program to catch up.
hold() {
    xdotool windowfocus --sync "${2:-$window}"
    xdotool keydown "$1"
    sleep 3
    xdotool keyup "$1"
    sleep 0.5
}
# new_game: Reset, answered Yes with a tap of Enter; the board is white.
new_game() {
    click_reset
    answer "$question" Return
    shoot_until 3 board_white || fail "the board is not white after a reset"
}
board_white() { [ "$(marked)" -eq 0 ]; }
failures=()
# check WHAT COMMAND...: records a failure of WHAT when COMMAND fails, so
# that every row is measured and reported.
check() {
    local what=$1
    shift
    "$@" || { failures+=("$what"); echo "  FAIL: $what"; }
}

start_app
xdotool windowfocus --sync "$window"

# During a roll (started with a click, which leaves the keyboard on Start),
# a held key stops it once: one number drawn, and no new roll.
echo "held 3 s during a roll: numbers drawn, and whether a roll runs after it"
for key in space Return KP_Enter alt+s Next; do
    click_start
    hold "$key"
    drawn=$(shoot && marked)
    if rolling; then roll=rolling; else roll=still; fi
    echo "  $key: $drawn drawn, $roll"
    check "$key held: $drawn drawn, $roll, not 1 drawn and still" [ "$drawn-$roll" = 1-still ]
    new_game
done

# Enter held on Reset (reached with Tab) asks once and answers nothing.
xdotool key space
sleep 0.1
xdotool key Return
xdotool key Tab
hold Return
asked=$(is_open "$question")
within 1 not_shown "$question" || answer "$question" Escape
drawn=$(shoot && marked)
echo "held Enter on Reset: question $asked, $drawn drawn"
check "Enter held on Reset: the question is $asked, not open" [ "$asked" = open ]
check "Enter held on Reset: $drawn drawn, not the 1 drawn before" [ "$drawn" -eq 1 ]

# Enter held on About.. (Tab from Start goes to Reset, Sound Enable, About..)
# opens the dialog once and leaves it open.
xdotool key Tab Tab Tab
hold Return
shown=$(is_open "$about")
echo "held Enter on About..: dialog $shown"
check "Enter held on About..: the dialog is $shown, not open" [ "$shown" = open ]
within 1 not_shown "$about" || answer "$about" Return

# Enter held on the Reset question's Yes: a new game, no roll, and no
# question again.
click_reset
hold Return "$(find_window "$question")"
drawn=$(shoot && marked)
if rolling; then roll=rolling; else roll=still; fi
echo "held Enter on the Reset question: $drawn drawn, $roll, question $(is_open "$question")"
check "Enter held on the Reset question: $drawn drawn, $roll, not 0 drawn and still" [ "$drawn-$roll" = 0-still ]
check "Enter held on the Reset question: it is open again" not_shown "$question"
within 1 not_shown "$question" || answer "$question" Escape

# A whole game from the keyboard, then Enter held on the end box: the box
# closes and the finished board stays; so it does after two more Enters.
new_game
for _ in $(seq 75); do
    xdotool key space
    sleep 0.05
    xdotool key Return
    sleep 0.05
done
box=$(find_window Bingo)
[ -n "$box" ] || fail "no end box after 75 draws"
hold Return "$box"
drawn=$(shoot && marked)
echo "held Enter on the end box: $drawn drawn, end box $(is_open Bingo), question $(is_open "$question")"
check "Enter held on the end box: it is still open" not_shown Bingo
check "Enter held on the end box: the question is open" not_shown "$question"
check "Enter held on the end box: $drawn drawn, not 75" [ "$drawn" -eq 75 ]
within 1 not_shown "$question" || answer "$question" Escape
xdotool windowfocus --sync "$window" key Return
sleep 0.5
xdotool key Return
sleep 0.5
drawn=$(shoot && marked)
echo "two Enters after the end box: $drawn drawn, question $(is_open "$question")"
check "two Enters after the end box: the question is open" not_shown "$question"
check "two Enters after the end box: $drawn drawn, not 75" [ "$drawn" -eq 75 ]
# Tab still reaches Reset, which asks.
xdotool key Tab Return
asked=$(within 3 shown "$question" >/dev/null && echo open || echo closed)
echo "Tab and Enter after the end box: question $asked"
check "Tab and Enter after the end box: the question is $asked, not open" [ "$asked" = open ]
[ "$asked" = closed ] || answer "$question" Escape

[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
[ ${#failures[@]} -eq 0 ] || fail "${failures[*]}"
echo "PASS: held_keys"
