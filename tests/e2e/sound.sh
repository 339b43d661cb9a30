#!/usr/bin/env bash
# Music through a real sound server: a roll with BGM.mid is audible, the draw
# silences it, and a roll with Sound Enable unticked is silent. Records the
# monitor of the sink named in TAMAKORO_SINK.
source "$(dirname "$0")/common.sh"
[ -n "${PULSE_SERVER:-}" ] && [ -n "${TAMAKORO_SINK:-}" ] || { echo "no sound server to record: skipped"; exit 77; }
[ -n "$make_midi" ] || fail "needs the make_midi tool"
"$make_midi" "$work/BGM.mid" 400

start_app
# The monitor drops audio until the sink's latency has settled.
for i in $(seq 100); do
    latency=$(pactl list sinks | awk -v sink="$TAMAKORO_SINK" '
        $1 == "Name:" { mine = ($2 == sink) } mine && $1 == "Latency:" { print $2; exit }')
    [ -n "$latency" ] && [ "$latency" -lt 100000 ] && break
    sleep 0.1
done
[ -n "$latency" ] && [ "$latency" -lt 100000 ] || fail "the sink's latency did not settle (${latency:-none} us)"
sleep 1.5 # the synthesizer loads its soundfont in the background

parec -d "$TAMAKORO_SINK.monitor" --format=s16le --rate=44100 --channels=2 --raw >"$work/rec.raw" &
recorder=$!
t0=$(date +%s.%N)
sleep 0.5
now() { awk -v t0="$t0" -v t="$(date +%s.%N)" 'BEGIN { printf "%.3f", t - t0 }'; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

click_start; roll1=$(now)
sleep 2
click_start; draw1=$(now)
sleep 1.5
click_sound
click_start; roll2=$(now)
sleep 2
click_start; draw2=$(now)
sleep 1
kill "$recorder"; wait "$recorder" 2>/dev/null || true

read -r music after silent_roll < <(python3 "$(dirname "$0")/levels.py" "$work/rec.raw" \
    "$(plus "$roll1" 0.3):$draw1" "$(plus "$draw1" 0.1):$roll2" "$roll2:$(plus "$draw2" 0.5)" | paste -sd' ')
echo "levels: roll with music $music, after the draw $after, roll without sound $silent_roll"
awk "BEGIN { exit !($music > 100) }" || fail "the roll with BGM.mid was not audible ($music)"
awk "BEGIN { exit !($after < 1) }" || fail "music went on after the draw ($after)"
awk "BEGIN { exit !($silent_roll < 1) }" || fail "the roll with Sound Enable unticked was not silent ($silent_roll)"
[ ! -s "$work/stderr" ] || fail "the program printed: $(cat "$work/stderr")"
echo "PASS: sound"
