#!/usr/bin/env bash
# The calls spoken aloud for the room (--speak), heard as the room hears
# them: through speech-dispatcher, speaking into a speech log instead of a
# voice (speech.sh), on an Xvfb server of the test's own, with a private
# home and runtime folder and no session bus; voice.py plays and listens.
#
#   voice.sh PATH-TO-tamakoro
set -euo pipefail

app=$(realpath "${1:?usage: $0 PATH-TO-tamakoro}")
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3

source "$here/harness.sh"
source "$here/speech.sh"
needs Xvfb speech-dispatcher xdotool setsid pgrep
"$python" -c 'import Xlib' 2>/dev/null || not_installed "python3-xlib"

private_session
cleanup() {
    local status=$?
    stop_sessions
    [ -z "${xvfb_pid:-}" ] || { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        [ -s "$runtime/speech.log" ] && cp "$runtime/speech.log" "${TMPDIR:-/tmp}/tamakoro-e2e-voice.log" \
            && echo "what was said: ${TMPDIR:-/tmp}/tamakoro-e2e-voice.log"
        log_ends
    fi
    rm -rf "$runtime"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

unset LC_ALL LANGUAGE SPEECHD_ADDRESS SPEECHD_CMD
export LANG=C.UTF-8
start_xvfb "$runtime"
start_speech_log

# voice.py stops speech-dispatcher and starts it again (start_speech_dispatcher,
# given by TAMAKORO_SPEECHD_START); it runs in a session of its own, with
# the program it starts, waited for in the background so that a signal
# stops everything at once.
export TAMAKORO_SPEECH_LOG=$runtime/speech.log TAMAKORO_SPEECHD_SID=$speechd_sid
export TAMAKORO_SPEECHD_START="speech-dispatcher --run-single --timeout 0 --config-dir $speechd"
setsid "$python" "$here/voice.py" "$app" "$runtime" &
sessions+=($!)
status=0
wait $! || status=$?
echo "the whole test took $SECONDS s"
exit "$status"
