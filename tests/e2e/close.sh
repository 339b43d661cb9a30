#!/usr/bin/env bash
# Closing the caller window ends the program at once, whatever its music is
# doing: the close request comes as a window manager sends it, at moments
# from right after the window appears (its synthesizer still being prepared,
# its output opening) to the middle of a roll with music. And the About
# window ignores such a request: only OK, Enter and Esc close it.
source "$(dirname "$0")/common.sh"
music_test start
# Debian's own Python, which python3-xlib is installed for.
wm_close() { /usr/bin/python3 "$(dirname "$0")/wm-close.py" "$1"; }

# close_after SECONDS [roll]: asks the window to close that long after it
# appeared (after a roll of half a second with "roll") and checks that the
# process is gone within half a second of the request.
close_after() {
    launch_app
    sleep "$1"
    if [ "${2:-}" = roll ]; then click_start; sleep 0.5; fi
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
    echo "closed ${1} s after it appeared${2:+ in a roll}: gone after $gone s, status $status"
    [ "$status" -eq 0 ] || fail "the program exited with status $status"
    awk "BEGIN { exit !($gone < 0.5) }" || fail "the program lived on for $gone s after the close request"
}

close_after 0.05
close_after 0.3
close_after 1.5 roll
[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"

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
