#!/usr/bin/env bash
# The program on a GNOME desktop: a headless mutter of this test's own, with
# XWayland, a D-Bus session bus, and PipeWire with WirePlumber for mutter's
# screencast, all in a runtime folder of its own and each in a process
# session of its own, so that every process they start is stopped with them
# on any way out. wayland.py then uses the program as a person would,
# through mutter's remote-desktop and screencast interfaces.
set -euo pipefail

app=$(realpath "${1:?usage: $0 PATH-TO-tamakoro [wayland-only]}")
# wayland-only: mutter without XWayland, as some Wayland desktops are.
mode=${2:-xwayland}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
source "$here/harness.sh"

needs mutter $([ "$mode" = xwayland ] && echo Xwayland) dbus-daemon pipewire wireplumber setsid pgrep
"$python" -c 'import dbus, gi, Xlib; gi.require_version("Gst", "1.0"); from gi.repository import Gst; Gst.init(None); assert Gst.ElementFactory.find("pipewiresrc")' 2>/dev/null \
    || not_installed "python3-dbus, python3-gi, python3-xlib or GStreamer's pipewiresrc"

# mutter starts XWayland only in a sockets' folder that is open to all and
# belongs to root (or to whoever runs mutter), as the system sets it up on a
# desktop; a folder that is not there yet mutter makes itself.
x11=/tmp/.X11-unix
x11_usable() {
    [ ! -e "$x11" ] && return 0
    local owner
    owner=$(stat -c %u "$x11")
    [ "$owner" = "$(stat -c %u /tmp)" ] || [ "$owner" = "$(id -u)" ] || return 1
    [ $((0$(stat -c %a "$x11") & 01022)) -eq $((01022)) ]
}
if [ "$mode" = xwayland ] && [ "$(id -u)" -eq 0 ]; then
    [ "$(stat -c %a "$x11" 2>/dev/null || true)" = 1777 ] || { mkdir -p "$x11" && chmod 1777 "$x11"; }
elif [ "$mode" = xwayland ] && ! x11_usable; then
    if [ -z "${TAMAKORO_OWN_X11_FOLDER:-}" ] && unshare --user --map-root-user --mount true 2>/dev/null; then
        # Root in a user namespace of the test's own, with a folder of its
        # own in a mount namespace of its own.
        exec env TAMAKORO_OWN_X11_FOLDER=1 unshare --user --map-root-user --mount \
            sh -c 'mount -t tmpfs -o mode=1777 tmpfs "$0" && exec bash "$@"' "$x11" "$0" "$@"
    else
        skip "$x11 is not open to all (mode 1777) and this is neither root nor allowed a user namespace of its own, so mutter cannot start XWayland"
    fi
fi

private_session
cleanup() {
    local status=$?
    stop_sessions
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || log_ends
    rm -rf "$runtime"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# mutter's settings are its defaults, as for a new user (from a file: no
# dconf service), but for key repeat: a key the test presses counts once,
# however late a loaded machine lets mutter and XWayland see it let go.
export GSETTINGS_BACKEND=keyfile
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf '[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n' >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
# The title-bar buttons that GNOME's settings daemon gives GTK, which draws
# mutter's frames for X11 windows from mutter 44 on (GNOME's default
# button-layout); GTK's own default would add minimise and maximise.
mkdir -p "$XDG_CONFIG_HOME/gtk-4.0"
printf '[Settings]\ngtk-decoration-layout=appmenu:close\n' >"$XDG_CONFIG_HOME/gtk-4.0/settings.ini"
start_session_bus "$runtime"
sessions+=("$bus_pid")
in_session pipewire.log pipewire
wait_for "PipeWire did not come up" 20 test -S "$runtime/pipewire-0"
wireplumber_without_devices
in_session wireplumber.log wireplumber

# mutter runs one command once it is up, with WAYLAND_DISPLAY, and DISPLAY
# and XAUTHORITY for its XWayland, set: this one hands them over and waits.
in_session mutter.log mutter --headless --wayland $([ "$mode" = xwayland ] || echo --no-x11) \
    --virtual-monitor 1280x1024 --wayland-display tamakoro-wl \
    -- sh -c 'env >"$XDG_RUNTIME_DIR/desktop.env.part" && mv "$XDG_RUNTIME_DIR/desktop.env.part" "$XDG_RUNTIME_DIR/desktop.env" && exec sleep 86400'
wait_for "mutter did not come up" 20 test -s "$runtime/desktop.env"
eval "$(grep -E '^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY)=' "$runtime/desktop.env" | sed 's/^/export /')"

# In a session of its own too, with the program it starts; waited for in
# the background, so that a signal stops everything at once.
if [ "$mode" = xwayland ]; then
    setsid "$python" "$here/wayland.py" "$app" "$runtime" &
else
    setsid "$python" "$here/wayland_only.py" "$app" "$runtime" &
fi
sessions+=($!)
wait $!
