#!/usr/bin/env bash
# An idle Tamakoro lets the sound server sleep: on a sound server of the
# test's own (PulseAudio or PipeWire), whose null sink suspends after a
# second idle, the sink is suspended before the first roll, and again within
# 15 s after a draw and after a reset; and the server's CPU while Tamakoro
# waits is within 0.3 points of a core of the same server with no program,
# measured over the same span just before and after.
source "$(dirname "$0")/common.sh"
music_test start
span=8 # seconds of each CPU measurement
failures=()

# suspended WHEN: the sink suspends within 15 s; a failure is noted.
suspended() {
    local took
    if took=$(wait_suspended 15); then
        echo "sink suspended ${took} s $1"
    else
        failures+=("the sink was still $took 15 s $1")
    fi
}

wait_suspended 15 >/dev/null || fail "the sink does not suspend even without the program"
alone=$(server_cpu "$span")
start_app
suspended "after the window appeared"
idle=$(server_cpu "$span")
click_start
sleep 2
click_start
suspended "after a draw"
after_draw=$(server_cpu "$span")
click_start
sleep 2
click_reset
answer "最初からやりなおしますか？" Return
suspended "after a reset"
stop_app
wait_suspended 15 >/dev/null || true
alone2=$(server_cpu "$span")

echo "$server_kind CPU, % of a core: alone $alone, with Tamakoro waiting $idle, after a draw $after_draw, alone again $alone2"
for figure in "$idle" "$after_draw"; do
    awk -v f="$figure" -v a="$alone" -v b="$alone2" 'BEGIN { exit !(f <= (a > b ? a : b) + 0.3) }' ||
        failures+=("the server's CPU with Tamakoro waiting is $figure % against $alone and $alone2 % alone")
done
[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
[ ${#failures[@]} -eq 0 ] || fail "$(printf '%s\n' "${failures[@]}")"
echo "PASS: idle"
