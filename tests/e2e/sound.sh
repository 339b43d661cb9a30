#!/usr/bin/env bash
# Music through a real sound server: a roll with the example BGM.mid that
# ships is audible, the draw silences it, and a roll with Sound Enable
# unticked is silent, on a sound server of the test's own (PulseAudio or
# PipeWire). Records the monitor of its null sink.
source "$(dirname "$0")/common.sh"
own_sound_server
start_server
cp "$(dirname "$0")/../../resources/BGM.mid" "$work/BGM.mid" # the example that ships

start_app
settle_sink
wait_connected # the synthesizer loads its soundfont in the background first

start_recording
timed_roll 2
roll1=$rolled draw1=$drew
sleep 1.5
click_sound
timed_roll 2
roll2=$rolled draw2=$drew
sleep 1
stop_recording

read -r music after silent_roll < <(levels rec \
    "$(plus "$roll1" 0.3):$draw1" "$(plus "$draw1" 0.1):$roll2" "$roll2:$(plus "$draw2" 0.5)")
echo "levels: roll with music $music, after the draw $after, roll without sound $silent_roll"
audible "$music" || fail "the roll with BGM.mid was not audible ($music)"
awk "BEGIN { exit !($after < 1) }" || fail "music went on after the draw ($after)"
awk "BEGIN { exit !($silent_roll < 1) }" || fail "the roll with Sound Enable unticked was not silent ($silent_roll)"
[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
echo "PASS: sound"
