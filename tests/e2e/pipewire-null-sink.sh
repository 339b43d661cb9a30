#!/usr/bin/env bash
# Runs a private PipeWire in the foreground: pipewire, WirePlumber and
# pipewire-pulse (listening on $XDG_RUNTIME_DIR/pulse/native), with one null
# sink named $1 to record from, which WirePlumber suspends after a second
# idle. Their configuration and state stay under $XDG_RUNTIME_DIR, with a
# D-Bus session bus of their own; no device of the machine is used. Stopping
# this script (TERM or INT) stops them all; so does any of them ending.
set -euo pipefail
source "$(dirname "$0")/harness.sh"
sink=${1:?usage: $0 SINK-NAME}
run=${XDG_RUNTIME_DIR:?XDG_RUNTIME_DIR must be set}
mkdir -p "$run/pulse"
chmod 700 "$run"
export XDG_CONFIG_HOME=$run/config XDG_STATE_HOME=$run/state
unset PIPEWIRE_RUNTIME_DIR PIPEWIRE_REMOTE PULSE_RUNTIME_PATH DISPLAY WAYLAND_DISPLAY
conf=$XDG_CONFIG_HOME
mkdir -p "$conf/pipewire/pipewire.conf.d" "$conf/pipewire/pipewire-pulse.conf.d" "$XDG_STATE_HOME"

# The sink, made by pipewire itself so that it is there before anyone
# connects (the same on PipeWire 0.3 and 1.x). The high priority makes it
# the default sink.
cat >"$conf/pipewire/pipewire.conf.d/50-null-sink.conf" <<EOF
context.objects = [
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = "$sink"
            node.description = "$sink"
            media.class = Audio/Sink
            audio.position = [ FL FR ]
            monitor.channel-volumes = true
            priority.session = 3000
            priority.driver = 3000
            session.suspend-timeout-seconds = 1
            object.linger = true
        }
    }
]
EOF
# The tests' recorder asks not to keep the sink awake, which older
# pipewire-pulse does not pass on; as a passive node it does not.
cat >"$conf/pipewire/pipewire-pulse.conf.d/50-passive-monitor.conf" <<'EOF'
pulse.rules = [
    {   matches = [ { application.name = "tamakoro-test-monitor" } ]
        actions = { update-props = { node.passive = true } }
    }
]
EOF
wireplumber_without_devices

pids=()
stop() {
    trap - TERM INT EXIT
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_process "${pids[i]}"; done
}
trap 'stop; exit 0' TERM INT
trap stop EXIT

# socket_of PATH WHAT: until the socket is there, or the last started is gone.
socket_of() {
    appears -S "$1" "${pids[-1]}" || { echo "$2 did not start" >&2; exit 1; }
}

rm -f "$run/pipewire-0" "$run/pulse/native"
start_session_bus "$run"
pids+=("$bus_pid")
pipewire &
pids+=($!)
socket_of "$run/pipewire-0" pipewire
wireplumber &
pids+=($!)
pipewire-pulse &
pids+=($!)
socket_of "$run/pulse/native" pipewire-pulse
wait -n
echo "a server of the sound server ended" >&2
exit 1
