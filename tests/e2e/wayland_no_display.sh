#!/usr/bin/env bash
# Without a display it can reach, X11 or Wayland, the program says so in a
# line of its own and ends with status 1, rather than Qt aborting; where Qt
# gave up on a display it was pointed at, Qt's reason follows that line,
# marked as Qt's. A platform the user names (the tests' offscreen one) is
# still used.
set -uo pipefail

app=$(realpath "${1:?usage: $0 PATH-TO-tamakoro}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"

# A display number with no server behind it.
for n in $(seq 90 199); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
gone=:$n

failed=0
# expect NAME STATUS ENV...: runs the program for up to 5 s with only ENV
# for its display and checks how it ends; status 124 means still running.
expect() {
    local name=$1 want=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" PULSE_SERVER=unix:/nonexistent/pulse \
        "$@" timeout 5 "$app" >"$work/out" 2>&1
    local status=$?
    local problem=
    if [ "$status" -ne "$want" ]; then
        problem="ended with status $status, not $want"
    elif [ "$want" -eq 1 ] && ! grep -q '^tamakoro: no display to open the window on' "$work/out"; then
        problem="did not say that there is no display"
    elif grep -v "^tamakoro: Qt's reason: " "$work/out" | grep -q 'failed to start because no Qt platform plugin'; then
        problem="left it to Qt to say"
    elif grep -q "^tamakoro: Qt's reason: " "$work/out" \
        && ! sed -n '/^tamakoro: no display/,$p' "$work/out" | grep -q "^tamakoro: Qt's reason: "; then
        problem="gave Qt's reason before its own"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: $name: the program $problem; it printed:"
        sed 's/^/    /' "$work/out"
        failed=1
    fi
}

expect "neither DISPLAY nor WAYLAND_DISPLAY" 1
expect "an X server that is not there" 1 DISPLAY="$gone"
expect "a Wayland display that is not there" 1 WAYLAND_DISPLAY=tamakoro-nowhere
expect "neither of them there" 1 DISPLAY="$gone" WAYLAND_DISPLAY=tamakoro-nowhere
expect "empty DISPLAY and WAYLAND_DISPLAY" 1 DISPLAY= WAYLAND_DISPLAY=
expect "Qt's offscreen platform named by the user" 124 QT_QPA_PLATFORM=offscreen

[ "$failed" -eq 0 ] && echo "PASS: no display"
exit "$failed"
