#!/usr/bin/env bash
# The sound server comes and goes while Tamakoro runs, on a PulseAudio daemon
# of this test's own: started with no sound server at all, the music comes
# once one appears; when the server is restarted between two rolls, a later
# roll is audible again. The window answers throughout.
source "$(dirname "$0")/common.sh"
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server: skipped"; exit 77; }
[ -n "$make_midi" ] || fail "needs the make_midi tool"
"$make_midi" "$work/BGM.mid" 400
own_sound_server

# roll: a roll of two seconds and its draw; the span to measure (the roll
# after its first 0.3 s) goes into spans.
roll() {
    local from to
    click_start; from=$(now)
    sleep 2
    click_start; to=$(now)
    sleep 0.5
    spans+=("$(plus "$from" 0.3):$to")
}

start_app # no sound server yet
start_pulse
settle_sink
sleep 3 # the program tries an output every second
spans=()
start_recording appeared
roll; roll
stop_recording
read -r appeared appeared2 < <(levels appeared "${spans[@]}")
echo "levels: server appeared after start-up: rolls $appeared $appeared2"
audible "$appeared" || audible "$appeared2" || fail "no music once a sound server appeared ($appeared $appeared2)"

stop_pulse
start_pulse
settle_sink
spans=()
start_recording restarted
# The first rolls may fall in the seconds it takes to notice the old output
# failing and to open a new one.
roll; roll; sleep 4; roll; roll
stop_recording
read -r first second third fourth < <(levels restarted "${spans[@]}")
echo "levels: after the restart, rolls $first $second $third $fourth"
# Either later roll will do: on this null sink the recording now and then
# misses every other roll, while the program renders music in each.
audible "$third" || audible "$fourth" || fail "the music did not come back after the sound server restarted"

# The board took every draw.
shoot
red=$(share "#FF0000" 16 80 200 360)
awk "BEGIN { exit !($red > 0.01) }" || fail "the draws did not mark the board (share $red)"
[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
echo "PASS: restart"
