# What every end-to-end test shares, whatever display it runs on: how it
# skips, and the servers of its own it may start (an X server, a D-Bus
# session bus), so that tests can run side by side and nothing of the
# desktop they are started from (its display, its session bus) reaches
# them. Sourced; sets no shell options of its own.

# The session bus of a process that is to have none: nothing listens there,
# so nothing connects. With no address at all libdbus would look for the
# desktop's bus in XDG_RUNTIME_DIR, or start one through the X server in
# DISPLAY (dbus-x11), which every later PulseAudio would find taken.
no_session_bus=unix:path=/nonexistent/tamakoro-no-bus
# The sound server of a process that is to have none (libpulse's address):
# with none named, libpulse would look in XDG_RUNTIME_DIR, and autospawn.
no_sound_server=unix:/nonexistent/tamakoro-no-sound-server

# skip REASON: ends the test as skipped (status 77), saying why. Only for
# what no package mends (not being root, say): what a package brings is
# asked for with needs or not_installed.
skip() {
    echo "$*: skipped"
    exit 77
}

# not_installed WHAT: the test cannot run without WHAT, which a package
# brings: skipped, or failed where everything the tests use has been
# installed (scripts/test sets TAMAKORO_ALL_INSTALLED then).
not_installed() {
    if [ -n "${TAMAKORO_ALL_INSTALLED:-}" ]; then
        echo "FAIL: not installed: $*" >&2
        exit 1
    fi
    skip "not installed: $*"
}

# needs TOOL...: every tool is on PATH, or not_installed.
needs() {
    local tool missing=()
    for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
    [ ${#missing[@]} -eq 0 ] || not_installed "${missing[*]}"
}

# within SECONDS COMMAND...: runs COMMAND until it succeeds, every 50 ms, for
# up to SECONDS (a fraction too); returns whether it did. The one way the
# tests wait for a thing to have happened.
within() {
    local end
    end=$((${EPOCHREALTIME/./} + $(awk -v s="$1" 'BEGIN { printf "%d", s * 1e6 }')))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME/./}" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# wait_for WHAT SECONDS COMMAND...: until COMMAND succeeds (its output
# dropped), up to SECONDS; fails the test with WHAT otherwise.
wait_for() {
    local what=$1 seconds=$2
    shift 2
    within "$seconds" "$@" >/dev/null 2>&1 || { echo "FAIL: $what within $seconds s" >&2; exit 1; }
}

# appears TEST PATH PID: waits up to 10 s, while process PID lives, for
# `test TEST PATH` to hold (-e there, -s not empty, -S a socket).
appears() {
    within 10 there_or_ended "$@" || true
    test "$1" "$2"
}
there_or_ended() { test "$1" "$2" || ended -p "$3"; }

# ended PS-SELECTION: no process of `ps PS-SELECTION` (-p PID, -s SESSION)
# is left but zombies.
ended() { ! ps -o stat= "$@" | grep -qv '^Z'; }

# stop_process PID [session]: ends process PID, or with "session" every
# process of the process session it leads: TERM, then KILL for what is left
# after 5 s; reaps it. The one way the tests stop a process.
stop_process() {
    local selection=(-p "$1") target=$1
    [ "${2:-}" != session ] || selection=(-s "$1") target=-$1
    kill -TERM -- "$target" 2>/dev/null || true
    within 5 ended "${selection[@]}" || kill -KILL -- "$target" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
stop_session() { stop_process "$1" session; }

# start_xvfb FOLDER: an Xvfb server of the test's own, its log in FOLDER;
# exports DISPLAY once it takes connections. Its process is xvfb_pid.
start_xvfb() {
    needs Xvfb
    # -noreset: a server that resets when its last client leaves refuses
    # connections meanwhile, and the tests start one program after another.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    appears -s "$1/display" "$xvfb_pid" || { cat "$1/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$(cat "$1/display")
}

# start_session_bus FOLDER [CONFIG]: a D-Bus session bus of the caller's own,
# listening in FOLDER, in a process session of its own (so that
# `kill -- -$bus_pid` stops what it activated too), with the system's
# session configuration or the file CONFIG; exports DBUS_SESSION_BUS_ADDRESS
# once it answers. Its process is bus_pid.
start_session_bus() {
    needs dbus-daemon
    local config=(--session)
    [ -z "${2:-}" ] || config=(--config-file="$2")
    rm -f "$1/bus" "$1/bus.address"
    setsid dbus-daemon "${config[@]}" --nofork --nopidfile --address="unix:path=$1/bus" \
        --print-address=3 3>"$1/bus.address" >"$1/bus.log" 2>&1 </dev/null &
    bus_pid=$!
    appears -s "$1/bus.address" "$bus_pid" || { cat "$1/bus.log" >&2; echo "FAIL: the D-Bus session bus did not start" >&2; exit 1; }
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$1/bus
}

# A test's servers, each the leader of a process session of its own, so
# that stopping the session stops everything it started; their logs go in
# $runtime, the test's runtime folder, which private_session makes.
sessions=()

# private_session: a new user's session in a runtime folder of the test's
# own ($runtime): a home of its own, no settings, no display, no session
# bus and no sound server of the desktop the test was started from.
private_session() {
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM
    export DBUS_SESSION_BUS_ADDRESS=$no_session_bus PULSE_SERVER=$no_sound_server
    export XDG_RUNTIME_DIR=$runtime HOME=$runtime/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state \
        XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
}

# in_session LOG COMMAND...: runs COMMAND as the leader of a new process
# session, in the background, its output added to LOG in $runtime.
in_session() {
    local log=$1
    shift
    setsid "$@" >>"$runtime/$log" 2>&1 </dev/null &
    sessions+=($!)
}

# stop_sessions: every session started, the last first.
stop_sessions() {
    local i
    for ((i = ${#sessions[@]} - 1; i >= 0; i--)); do stop_session "${sessions[i]}"; done
    sessions=()
}

# log_ends: the end of every log in $runtime, for a test that failed.
log_ends() {
    local log
    for log in "$runtime"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log"), its end:"; tail -n 15 "$log"; }
    done
    return 0
}

# cpu_ns PID...: the CPU time of those processes so far, all threads, in ns.
cpu_ns() {
    local pid
    for pid in "$@"; do cat /proc/"$pid"/task/*/schedstat; done | sum_first
}

# sum_first: the sum of the first number of each line on stdin, in the
# shell's 64-bit arithmetic (Debian's awk, mawk, prints a sum over 2^31 - 1
# with %d as 2^31 - 1, and a process that has run 2.2 s has more ns).
sum_first() {
    local first rest total=0
    while read -r first rest; do total=$((total + first)); done
    echo "$total"
}

# wireplumber_without_devices: WirePlumber, as started after this, leaves
# the machine's devices alone (sound cards, Bluetooth and with it logind's
# seats, cameras), configured under $XDG_CONFIG_HOME: a private server
# neither takes them from the desktop nor needs what a bare root or
# container lacks (WirePlumber 0.4 ends at once where logind's folders in
# /run are missing). WirePlumber 0.4 reads Lua, 0.5 SPA-JSON (and warns
# about Lua).
wireplumber_without_devices() {
    local conf=${XDG_CONFIG_HOME:?}/wireplumber
    if [[ $(wireplumber --version) == *'libwireplumber 0.4'* ]]; then
        mkdir -p "$conf/main.lua.d" "$conf/bluetooth.lua.d"
        printf '%s\n' 'alsa_monitor.enabled = false' 'v4l2_monitor.enabled = false' \
            'libcamera_monitor.enabled = false' >"$conf/main.lua.d/60-no-devices.lua"
        echo 'bluez_monitor.enabled = false' >"$conf/bluetooth.lua.d/60-no-devices.lua"
    else
        mkdir -p "$conf/wireplumber.conf.d"
        cat >"$conf/wireplumber.conf.d/60-no-devices.conf" <<'EOF'
wireplumber.profiles = {
    main = {
        monitor.alsa = disabled
        monitor.alsa-midi = disabled
        monitor.bluez = disabled
        monitor.bluez-midi = disabled
        monitor.v4l2 = disabled
        monitor.libcamera = disabled
    }
}
EOF
    fi
}
