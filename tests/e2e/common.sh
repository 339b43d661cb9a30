# Helpers for the end-to-end tests: they start the real program on the X
# server in DISPLAY and use it through xdotool, as a person would. Sourced.
set -euo pipefail

app=$(realpath "${1:?usage: $0 PATH-TO-tamakoro [PATH-TO-make_midi]}")
make_midi=${2:+$(realpath "$2")}
work=$(mktemp -d)
app_pid=
cleanup() {
    local status=$?
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$work/shot.png" ] && cp "$work/shot.png" "${TMPDIR:-/tmp}/tamakoro-e2e-failure.png" && echo "last screenshot: ${TMPDIR:-/tmp}/tamakoro-e2e-failure.png" >&2; exit 1; }

[ -n "${DISPLAY:-}" ] || { echo "no X server (DISPLAY is unset): skipped"; exit 77; }

# Starts the program in $work (where it looks for BGM.mid) and waits for its
# window; win_x and win_y are the client area's top left on the screen.
start_app() {
    (cd "$work" && exec "$app") >"$work/stdout" 2>"$work/stderr" &
    app_pid=$!
    local i
    for i in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Tamakoro$' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "${window:-}" ] || fail "the window did not appear within 10 s"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    win_x=$X win_y=$Y
    sleep 0.5
}

# click X Y: a click at a point of the caller window's client area.
click() {
    xdotool mousemove $((win_x + $1)) $((win_y + $2)) click 1
    sleep 0.05
}

# Centres of the controls, in pixels from the client area's top left.
click_start() { click 420 392; }
click_reset() { click 100 24; }
click_sound() { click 400 24; }
cell_x() { echo $(( (240 + 600 * (($1 - 1) / 15)) / 15 + 8 )); }
cell_y() { echo $(( (1200 + 360 * (($1 - 1) % 15)) / 15 + 5 )); }

# answer CAPTION KEY: presses KEY in the message box with that caption.
answer() {
    local box i
    for i in $(seq 50); do
        box=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "${box:-}" ] || fail "no message box \"$1\""
    xdotool windowfocus --sync "$box" key "$2"
    sleep 0.3
}

shoot() { import -window root "$work/shot.png"; }

# pixel X Y: the colour at a point of the client area in the last shot, as #RRGGBB.
pixel() {
    convert "$work/shot.png" -format "%[hex:p{$((win_x + $1)),$((win_y + $2))}]" info: | cut -c1-6 | sed 's/^/#/'
}

# share COLOUR X Y W H: the fraction of pixels of that colour in a rectangle.
share() {
    convert "$work/shot.png" -crop "$4x$5+$((win_x + $2))+$((win_y + $3))" +repage \
        -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:mean]' info:
}

expect_pixel() {
    local got
    got=$(pixel "$2" "$3")
    [ "$got" = "$1" ] || fail "$4: expected $1 at $2,$3, got $got"
}
