#!/usr/bin/env bash
# The sound server comes and goes while Tamakoro runs, on a sound server of
# this test's own (PulseAudio, or PipeWire with WirePlumber and
# pipewire-pulse, all restarted on the same socket): started with no sound
# server at all, the music comes at the first roll once one appears (the
# program looks for a server at each roll, and not between rolls); after
# the server is restarted between two rolls, every roll is audible again.
# The window answers throughout.
source "$(dirname "$0")/common.sh"
music_test

# roll: a roll of two seconds and its draw; the span to measure (the roll
# after its first 0.3 s) goes into spans.
roll() {
    timed_roll 2
    sleep 0.5
    spans+=("$(plus "$rolled" 0.3):$drew")
}

start_app # no sound server yet
start_server
settle_sink
spans=()
start_recording appeared
roll; roll
stop_recording
read -r appeared appeared2 < <(levels appeared "${spans[@]}")
echo "levels: server appeared after start-up: rolls $appeared $appeared2"
audible "$appeared" || fail "no music at the first roll once a sound server appeared ($appeared $appeared2)"
audible "$appeared2" || fail "no music at the second roll once a sound server appeared ($appeared $appeared2)"

stop_server
start_server
settle_sink
spans=()
start_recording restarted
roll; roll; sleep 4; roll; roll
stop_recording
read -r -a after < <(levels restarted "${spans[@]}")
echo "levels: after the restart, rolls ${after[*]}"
for i in "${!after[@]}"; do
    audible "${after[$i]}" || fail "roll $((i + 1)) after the restart was not audible (${after[*]})"
done

# The board took every draw.
shoot
red=$(share "#FF0000" 16 80 200 360)
awk "BEGIN { exit !($red > 0.01) }" || fail "the draws did not mark the board (share $red)"
[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
echo "PASS: restart"
