#!/usr/bin/env bash
# Closing the caller window ends the program at once, whatever its music and
# its voice are doing: the close request comes as a window manager sends it,
# at moments from right after the window appears (its synthesizer still
# being prepared, its output opening; many times in its first half second)
# to the middle of a roll with music, and in the middle of a roll with the
# calls spoken aloud (--speak) through a speech-dispatcher of the test's own
# that answers, hangs (stopped with SIGSTOP) or has ended, and with the
# sound server hanging. The process and its stream must be gone at once.
# And the About window ignores such a request: only OK, Enter and Esc close
# it.
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/speech.sh"
music_test start
# Debian's own Python, which python3-xlib is installed for.
wm_close() { /usr/bin/python3 "$(dirname "$0")/wm-close.py" "$1"; }

# close_after SECONDS [roll [HOOK [ARGUMENT...]]]: starts the program with
# the arguments, asks its window to close that long after it appeared
# (after a roll of half a second with "roll", HOOK run just before the
# request) and checks that the process and its stream are gone within half
# a second of the request.
close_after() {
    local seconds=$1 roll=${2:-} hook=${3:-}
    shift $(($# < 3 ? $# : 3))
    launch_app "$app" "$@"
    sleep "$seconds"
    if [ "$roll" = roll ]; then click_start; sleep 0.5; fi
    [ -z "$hook" ] || "$hook"
    local t0 gone
    t0=${EPOCHREALTIME/./}
    wm_close "$window"
    # A program that does not end at all fails here, with its reason.
    until ended -p "$app_pid"; do
        [ $((${EPOCHREALTIME/./} - t0)) -lt 5000000 ] || fail "the program was still running 5 s after the close request"
        sleep 0.01
    done
    gone=$(awk -v us=$((${EPOCHREALTIME/./} - t0)) 'BEGIN { printf "%.3f", us / 1e6 }')
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    # A sound server that hangs drops the stream once it goes on.
    if [ -n "${stopped:-}" ]; then
        # shellcheck disable=SC2086
        kill -CONT $stopped
        stopped=
    fi
    within 0.5 no_stream || fail "the program's stream was still on the sound server 0.5 s after the program ended"
    echo "closed ${seconds} s after it appeared${roll:+ in a roll}${*:+ with $*}${hook:+ ($hook)}: gone after $gone s, status $status"
    [ "$status" -eq 0 ] || fail "the program exited with status $status"
    awk "BEGIN { exit !($gone < 0.5) }" || fail "the program lived on for $gone s after the close request"
}
no_stream() { ! pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "Tamakoro"'; }

close_after 0.05
close_after 0.3
close_after 1.5 roll
[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
# At moments through the window's first half second, from the moment the X
# server maps it, five times each: no request may be lost.
/usr/bin/python3 "$(dirname "$0")/early-close.py" "$app" "$work" 5 0 0.05 0.1 0.2 0.3 0.5 \
    || fail "a close request right after the window appeared was lost or slow"

# The voice: speech-dispatcher speaking into a log, in a home of the test's
# own, at the runtime folder's socket where the program looks for it.
needs speech-dispatcher pgrep
# shellcheck disable=SC2034 # the runtime folder of speech.sh
runtime=$XDG_RUNTIME_DIR
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config
mkdir -p "$XDG_CONFIG_HOME"
start_speech_log
# Each hook stops a server (SIGSTOP) just before the close request, and
# close_after lets it go on (SIGCONT) once the program has ended; stopped
# holds their process ids.
# shellcheck disable=SC2086
hang_speech() { stopped=$(pgrep -s "$speechd_sid" | paste -sd' '); kill -STOP $stopped; }
# shellcheck disable=SC2086
hang_sound() { stopped=$(server_processes | paste -sd' '); kill -STOP $stopped; }
end_speech() { stop_session "$speechd_sid"; }
close_after 1.5 roll '' --speak
[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
close_after 1.5 roll hang_speech --speak
close_after 1.5 roll hang_sound --speak
close_after 1.5 roll end_speech --speak

start_app
click 576 24 # About..
about=$(find_window 'Tamakoroについて')
[ -n "$about" ] || fail "the About window did not open"
wm_close "$about"
sleep 0.5
xdotool search --onlyvisible --name '^Tamakoroについて$' >/dev/null || fail "the About window closed on a window manager's request"
xdotool windowfocus --sync "$about" key Escape
within 5 not_shown 'Tamakoroについて' || fail "Esc did not close the About window within 5 s"
echo "PASS: close"
