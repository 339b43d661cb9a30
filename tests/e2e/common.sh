# Helpers for the end-to-end tests: they start the real program on an Xvfb
# server of the test's own and use it through xdotool, as a person would.
# Sourced.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

app=$(realpath "${1:?usage: $0 PATH-TO-tamakoro [PATH-TO-make_midi [pulseaudio|pipewire]]}")
make_midi=${2:+$(realpath "$2")}
server_kind=${3:-}
test_name=$(basename "$0" .sh)${server_kind:+-$server_kind}
work=$(mktemp -d)
app_pid=
server_pid=
recorder=
xvfb_pid=
# end_process NAME: ends the process whose id the variable NAME holds, if
# any (stop_process), and clears NAME.
end_process() {
    [ -n "${!1}" ] || return 0
    stop_process "${!1}"
    printf -v "$1" '%s' ''
}
cleanup() {
    local status=$?
    # What the test stopped (SIGSTOP) to hang it goes on, so that it can end.
    # shellcheck disable=SC2086
    [ -z "${stopped:-}" ] || kill -CONT $stopped 2>/dev/null || true
    end_process recorder
    end_process server_pid
    end_process app_pid
    # Servers in process sessions of the test's own (in_session).
    stop_sessions
    # A session bus of the test's (start_session_bus), with what it started.
    [ -z "${bus_pid:-}" ] || stop_session "$bus_pid"
    end_process xvfb_pid
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

fail() {
    local shot=${TMPDIR:-/tmp}/tamakoro-e2e-$test_name-failure.png
    echo "FAIL: $*" >&2
    [ -s "$work/stderr" ] && { echo "the program printed:" >&2; head -n 20 "$work/stderr" >&2; }
    [ -f "$work/shot.png" ] && cp "$work/shot.png" "$shot" && echo "last screenshot: $shot" >&2
    exit 1
}

needs xdotool import convert
# A display of the test's own, so that tests can run side by side and no
# click lands on another test's window; and no session bus for the program,
# which needs none.
start_xvfb "$work"
export DBUS_SESSION_BUS_ADDRESS=$no_session_bus

# start_app [COMMAND...]: starts the program, or COMMAND in its place (a
# desktop entry's, say), in $work (where it looks for BGM.mid) and waits for
# its window; win_x and win_y are the client area's top left on the screen.
# start_app then waits for the window's first paint (its grey, at any scale,
# left of the board, in a screenshot); launch_app returns as soon as the
# window is mapped.
start_app() {
    launch_app "$@"
    shoot_until 10 painted || fail "the window was not painted within 10 s"
}
painted() { [ "$(pixel 5 70)" = "#C0C0C0" ]; }

# stop_app: ends the program and waits until it is gone.
stop_app() { end_process app_pid; }

# The program runs in a UTF-8 locale, as on every desktop, unless app_locale
# names another; launch_app [COMMAND...] starts COMMAND in its place, as
# start_app does.
launch_app() {
    (cd "$work" && LC_ALL=${app_locale:-C.UTF-8} exec "${@:-$app}") >"$work/stdout" 2>"$work/stderr" &
    app_pid=$!
    window=$(find_window Tamakoro 10)
    [ -n "$window" ] || fail "the window did not appear within 10 s"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    win_x=$X win_y=$Y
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

# draw_marks ROLL MESSAGE: a roll of ROLL seconds and its draw, after which
# a cell of the board is marked (red, or yellow in the blink's other phase)
# within 3 s; fails with MESSAGE otherwise.
draw_marks() {
    click_start
    sleep "$1"
    click_start
    shoot_until 3 board_marked || fail "$2 (share $(marked_share))"
}

# marked_share: the share of the board marked (red or yellow) in the last shot.
marked_share() {
    awk -v red="$(share "#FF0000" 16 80 200 360)" -v yellow="$(share "#FFFF00" 16 80 200 360)" \
        'BEGIN { print red + yellow }'
}
board_marked() { awk -v m="$(marked_share)" 'BEGIN { exit !(m > 0.003) }'; }

# shoot_until SECONDS CHECK...: takes screenshots until CHECK holds on the
# last one, for up to that long (a loaded machine can be slow to paint);
# returns whether it held. The last shot stays for what follows.
shoot_until() {
    local seconds=$1
    shift
    within "$seconds" shot_shows "$@"
}
shot_shows() { shoot && "$@"; }

# find_window TITLE [SECONDS]: the id of the visible window with that title,
# waited for up to SECONDS (5); nothing if none comes.
find_window() {
    within "${2:-5}" shown "$1" >/dev/null || true
    shown "$1" | head -1 || true
}

# shown TITLE [ID]: the ids of the visible windows with that title, one a
# line; fails when there is none (with ID, when it is not among them).
shown() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -x "${2:-.*}"; }
not_shown() { ! shown "$@" >/dev/null; }

# answer CAPTION KEY: presses KEY in the message box with that caption and
# waits for the box to close.
answer() {
    local box
    box=$(find_window "$1")
    [ -n "$box" ] || fail "no message box \"$1\""
    xdotool windowfocus --sync "$box" key "$2"
    within 5 not_shown "$1" "$box" || fail "the message box \"$1\" is still open 5 s after $2"
}

shoot() { import -window root "$work/shot.png"; }

# pixels X Y [X Y...]: the colours at points of the client area in the last
# shot, as #RRGGBB, one a line, read in one go.
pixels() {
    local format=
    while [ $# -ge 2 ]; do
        format+="%[hex:p{$((win_x + $1)),$((win_y + $2))}]\n"
        shift 2
    done
    convert "$work/shot.png" -format "$format" info: | cut -c1-6 | sed 's/^/#/'
}

# pixel X Y: the colour at a point of the client area in the last shot.
pixel() { pixels "$1" "$2"; }

# share COLOUR X Y W H: the fraction of pixels of that colour in a rectangle.
share() {
    convert "$work/shot.png" -crop "$4x$5+$((win_x + $2))+$((win_y + $3))" +repage \
        -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:mean]' info:
}

# differing_pixels A B: how many pixels of two pictures of one size differ,
# in any channel.
differing_pixels() {
    convert "$1" "$2" -alpha off -compose difference -composite -threshold 0 -colorspace gray -threshold 0 \
        -format '%[fx:round(mean*w*h)]' info:
}

expect_pixel() {
    local got
    got=$(pixel "$2" "$3")
    [ "$got" = "$1" ] || fail "$4: expected $1 at $2,$3, got $got"
}

# Sound: the music tests run a sound server of their own, of the kind their
# third argument names, with a null sink to record from.

# own_sound_server: sets up this test's sound server (not started yet) under
# a runtime folder of its own; skips the test when the server is not installed.
own_sound_server() {
    case $server_kind in
    pulseaudio) needs pulseaudio pactl parec ;;
    pipewire) needs pipewire wireplumber pipewire-pulse dbus-daemon pactl parec ;;
    *) fail "which sound server: pulseaudio or pipewire (the third argument)" ;;
    esac
    export XDG_RUNTIME_DIR=$work/runtime
    export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
    export TAMAKORO_SINK=tamakoro_test
}

# music_test [start]: a test of the music: a BGM.mid of 400 notes made by
# make_midi in the program's folder, and a sound server of the test's own,
# set up, and with "start" started.
music_test() {
    [ -n "$make_midi" ] || fail "needs the make_midi tool"
    "$make_midi" "$work/BGM.mid" 400
    own_sound_server
    [ "${1:-}" != start ] || start_server
}

# start_server: starts it and waits until its sink is there.
start_server() {
    local dir
    dir=$(dirname "${BASH_SOURCE[0]}")
    case $server_kind in
    pulseaudio) "$dir/pulse-null-sink.sh" "$TAMAKORO_SINK" >>"$work/server.log" 2>&1 & ;;
    pipewire) "$dir/pipewire-null-sink.sh" "$TAMAKORO_SINK" >>"$work/server.log" 2>&1 & ;;
    esac
    server_pid=$!
    within 10 sink_there || fail "$server_kind did not start: $(cat "$work/server.log")"
}

# stop_server: stops it and waits until it is gone, socket and all.
stop_server() { end_process server_pid; }

sink_there() { [ -n "$(sink_state)" ]; }

# sink_state: the state of the test's sink (RUNNING, IDLE, SUSPENDED), or
# nothing while the server does not answer.
sink_state() {
    pactl list sinks short 2>/dev/null | awk -v sink="$TAMAKORO_SINK" '$2 == sink { print $NF }'
}

# wait_connected: waits up to 10 s for the program to be a client of the
# sound server.
wait_connected() {
    within 10 connected || fail "the program did not connect to $server_kind within 10 s"
}
connected() { pactl list clients 2>/dev/null | grep -q 'application.name = "Tamakoro"'; }

# wait_suspended SECONDS: waits up to that long for the sink to suspend;
# prints how long it took, or fails with what it was.
wait_suspended() {
    local start=${EPOCHREALTIME/./} state
    if within "$1" sink_suspended; then
        awk -v us="$((${EPOCHREALTIME/./} - start))" 'BEGIN { printf "%.1f\n", us / 1e6 }'
        return 0
    fi
    state=$(sink_state)
    echo "${state:-gone}"
    return 1
}
sink_suspended() { [ "$(sink_state)" = SUSPENDED ]; }

# server_processes: the processes of the sound server (for PipeWire, pipewire,
# WirePlumber, pipewire-pulse and their bus, children of the script that runs them).
server_processes() {
    case $server_kind in
    pulseaudio) echo "$server_pid" ;;
    pipewire) cat "/proc/$server_pid/task/$server_pid/children" ;;
    esac
}

# server_cpu SECONDS: the sound server's CPU over that long, in % of a core.
server_cpu() {
    local pids before start after
    pids=$(server_processes)
    # shellcheck disable=SC2086
    before=$(cpu_ns $pids) start=$(date +%s%N)
    sleep "$1"
    # shellcheck disable=SC2086
    after=$(cpu_ns $pids)
    awk -v c="$((after - before))" -v w="$(($(date +%s%N) - start))" 'BEGIN { printf "%.2f\n", 100 * c / w }'
}

# The monitor drops audio until the sink's latency has settled.
settle_sink() {
    within 10 sink_settled || fail "the sink's latency did not settle (${latency:-none} us)"
}
sink_settled() {
    latency=$(pactl list sinks | awk -v sink="$TAMAKORO_SINK" '
        $1 == "Name:" { mine = ($2 == sink) } mine && $1 == "Latency:" { print $2; exit }')
    [ -n "$latency" ] && [ "$latency" -lt 100000 ]
}

# start_recording [NAME]: records the sink's monitor into $work/NAME with the
# time of every chunk, on the clock of now. The recorder asks for low
# latency, which keeps the null sink at low latency too (otherwise it falls
# back to seconds between rolls and the monitor drops what it plays
# meanwhile), and lets the sink suspend.
start_recording() {
    rm -f "$work/${1:-rec}.times"
    python3 "$(dirname "${BASH_SOURCE[0]}")/monitor.py" record "$TAMAKORO_SINK" "$work/${1:-rec}" \
        2>>"$work/monitor.log" &
    recorder=$!
    # The recorder makes its files once it has asked for its stream.
    appears -e "$work/${1:-rec}.times" "$recorder" || fail "the recorder did not start: $(cat "$work/monitor.log")"
}

stop_recording() { end_process recorder; }

# timed_roll SECONDS: a roll of that long and its draw; their moments, on
# the recorder's clock, in rolled and drew.
timed_roll() {
    click_start
    rolled=$(now)
    sleep "$1"
    click_start
    drew=$(now)
}

# now: seconds on CLOCK_MONOTONIC, the recorder's clock.
now() { python3 -c 'import time; print(f"{time.monotonic():.3f}")'; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

# levels NAME FROM:TO...: the RMS level of each span of recording NAME, on
# one line; 0 where the sink played nothing at all.
levels() {
    local name=$1
    shift
    python3 "$(dirname "${BASH_SOURCE[0]}")/monitor.py" levels "$work/$name" "$@" | paste -sd' '
}

# A roll with music is well above this RMS level; silence is exactly 0.
audible() { awk "BEGIN { exit !($1 > 100) }"; }
