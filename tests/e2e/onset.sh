#!/usr/bin/env bash
# The music starts at the sink at once: from the click on Start to the first
# audible frame at the monitor of the null sink of a sound server of the
# test's own (PulseAudio or PipeWire) takes at most 80 ms, at the first roll
# after start-up, at a roll after the sink has suspended, and at the first
# roll after the server restarted; and after each draw the sink plays exact
# silence. Every case is taken several times; the worst run counts.
source "$(dirname "$0")/common.sh"
music_test start
runs=5
limit=80        # ms from the click to sound at the sink
release=250     # ms from the draw to the sink's last sound
failures=()
monitor() { python3 "$(dirname "$0")/monitor.py" "$@"; }
# Debian's own Python, which python3-xlib is installed for.
press_start() { /usr/bin/python3 "$(dirname "$0")/press.py" $((win_x + 420)) $((win_y + 392)); }

# roll NAME: a roll of 1.5 s from the click, its draw, then half a second;
# their times go into starts and draws, for recording NAME.
roll() {
    local start draw
    start=$(press_start)
    sleep 1.5
    draw=$(press_start)
    sleep 0.5
    starts[$1]+=" $start"
    draws[$1]+=" $draw"
}

# check CASE NAME: the onset of each roll of recording NAME, and the silence
# after each draw.
check() {
    local onsets=() d last worst
    read -r -a onsets < <(monitor onset "$work/$2" ${starts[$2]} | paste -sd' ')
    worst=$(printf '%s\n' "${onsets[@]}" | sed 's/none/99999/' | sort -g | tail -1)
    echo "$server_kind, $1: onset ${onsets[*]} ms"
    awk -v w="$worst" -v l="$limit" 'BEGIN { exit !(w <= l) }' ||
        failures+=("onset $1: ${onsets[*]} ms, over $limit ms")
    for d in ${draws[$2]}; do
        last=$(monitor last "$work/$2" "$d" $((d + 500000000)))
        [ "$last" = silent ] || awk -v t="$last" -v l="$release" 'BEGIN { exit !(t <= l) }' ||
            failures+=("$1: sound at the sink $last ms after a draw")
    done
}

declare -A starts draws
for i in $(seq "$runs"); do
    # The sink at rest, as on a desktop where nothing has played for a
    # while. PulseAudio's null sink, awake with no stream asking for a
    # latency (as right after its server starts), sleeps up to two seconds
    # between renders, and a stream uncorked then waits for that sleep to
    # end: a trait of the test's sink that sound cards do not share.
    wait_suspended 15 >/dev/null || true
    start_recording "boot$i"
    launch_app
    sleep 1 # the first second, as a host at the ready presses Start
    roll "boot$i"
    stop_app
    stop_recording
    check "first roll after start-up ($i)" "boot$i"
done

# The recorder does not keep the sink awake, so it runs throughout.
start_app
start_recording idle
suspends=yes
for i in $(seq "$runs"); do
    # Once the sink has not suspended, the rest are timed all the same.
    if [ "$suspends" = yes ] && ! took=$(wait_suspended 15); then
        failures+=("the sink was still $took 15 s after a draw")
        suspends=no
    fi
    sleep 2
    roll idle
done
stop_recording
check "roll after the sink suspended" idle

for i in $(seq "$runs"); do
    stop_server
    start_server
    start_recording "restart$i"
    sleep 2 # a host's moment before the next roll
    roll "restart$i"
    stop_recording
    check "first roll after a restart ($i)" "restart$i"
done

[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
[ ${#failures[@]} -eq 0 ] || fail "$(printf '%s\n' "${failures[@]}")"
echo "PASS: onset"
