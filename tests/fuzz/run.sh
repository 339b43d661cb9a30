#!/usr/bin/env bash
# run.sh FUZZER MAKE_MIDI SECONDS: fuzzes with FUZZER (the build-fuzz tree's
# midi_fuzzer, see scripts/fuzz) for SECONDS, its corpus, beside the fuzzer's
# folder, seeded with the valid MIDI files that MAKE_MIDI writes; fails on a
# crash, a leak or an input that runs over 1 s, and keeps such an input there.
set -euo pipefail
fuzzer=$(realpath "${1:?usage: $0 FUZZER MAKE_MIDI SECONDS}")
make_midi=${2:?} seconds=${3:?}
here=$(cd "$(dirname "$0")" && pwd)
tree=$(dirname "$(dirname "$fuzzer")")
"$make_midi" --seeds "$tree/corpus"
cd "$tree"
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS="suppressions=$here/../lsan.supp:print_suppressions=0" exec "$fuzzer" "$tree/corpus" \
    -dict="$here/midi.dict" -max_total_time="$seconds" -timeout=1 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$tree/"
