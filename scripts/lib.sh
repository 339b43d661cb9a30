# Shared by scripts/run and scripts/test: installs what is missing and builds.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the program needs to build and run (libqt6svg6: the icon drawn at
# scale factors above 1; Qt TextToSpeech, whose header needs
# qt6-declarative-dev, its speech-dispatcher plugin and the service, for the
# calls spoken aloud).
run_packages=(build-essential cmake pkg-config qt6-base-dev qt6-qpa-plugins libqt6svg6
    qt6-speech-dev qt6-declarative-dev qt6-speech-speechd-plugin speech-dispatcher
    libfluidsynth-dev libpulse-dev timgm6mb-soundfont
    fonts-comic-neue fonts-ipafont-gothic fonts-liberation2)
# What the tests need on top: an X server and tools to drive and photograph
# it, a sound server to record, validators for the desktop files, clang for
# the sanitizers and the fuzzer, FluidSynth's own player for the benchmark,
# and Debian's tools to build and check the package. Unversioned names, so
# that one list serves Debian 12 and 13 (clang and llvm are 14 on one, 19 on
# the other; llvm brings the symbolizer that names the sanitizers' stacks).
test_packages=(xvfb xauth x11-utils x11-xserver-utils imagemagick xdotool pulseaudio pulseaudio-utils
    python3 python3-xlib desktop-file-utils appstream clang libclang-rt-dev llvm fluidsynth dpkg-dev file
    debhelper lintian devscripts man-db)
# A headless GNOME desktop for the Wayland test: mutter with XWayland, a D-Bus
# session bus, PipeWire and WirePlumber for mutter's screencast, read with
# GStreamer from Python; qt6-wayland for a Wayland display alone.
test_packages+=(mutter xwayland dbus-daemon procps python3-dbus python3-gi gir1.2-gstreamer-1.0
    gstreamer1.0-plugins-base gstreamer1.0-pipewire pipewire wireplumber qt6-wayland)
# The music tests run once on PulseAudio and once on PipeWire, whose
# PulseAudio server they record from.
test_packages+=(pipewire-pulse)
# The package's own tests run by Debian's autopkgtest, and its second build
# under faketime in a locale made from the locales' sources, compared with
# diffoscope.
test_packages+=(autopkgtest faketime locales diffoscope-minimal)
# What most desktops have, and what would let a test's server reach a
# session bus it did not start (through the X server): kept installed so
# that the tests show that none does.
test_packages+=(dbus-x11)
# The screen-reader test: Orca with the AT-SPI buses, speaking through
# speech-dispatcher (its generic module and libao's null output come with
# it), read back through pyatspi; metacity, GNOME's window manager for X11,
# manages the windows there.
test_packages+=(orca speech-dispatcher at-spi2-core python3-pyatspi metacity)
# The colour-scheme test: Qt's GTK platform theme, and KDE's, which it
# takes only where the archive builds it for Qt 6 (Debian 12's
# plasma-integration is for Qt 5); it brings the Breeze style and colour
# schemes.
test_packages+=(qt6-gtk-platformtheme plasma-integration)
# What is installed only where the archive builds it for Qt 6.
qt6_only=(plasma-integration)
# GNOME's dark style, which Qt's GTK theme reads from the desktop portal
# where it asks it (the test tells): the portal with its GTK backend, which
# serves the style as GSettings keeps it in dconf (gsettings and gdbus set
# and read it).
test_packages+=(xdg-desktop-portal xdg-desktop-portal-gtk dconf-gsettings-backend gsettings-desktop-schemas
    libglib2.0-bin)
# The voice's benchmark: speech-dispatcher with espeak-ng, heard at a sink.
test_packages+=(speech-dispatcher-espeak-ng)

say() { printf '\033[1m%s\033[0m\n' "$*"; }

# step LOG COMMAND...: runs a step with its whole output in LOG and returns
# its status; on failure prints the end of the log and where it is.
step() {
    local log=$1 status=0
    shift
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 20 "$log" | sed 's/^/    /' >&2
        echo "failed (status $status); the whole log: $log" >&2
    fi
    return "$status"
}

# The counts that scripts/test ends with.
passed=0 failed=0 skipped=0

# check NAME LOG COMMAND...: one test, run as a step and counted; returns its
# status.
check() {
    local name=$1 status=0
    shift
    step "$@" || status=$?
    if [ "$status" -eq 0 ]; then
        echo "  $name Passed"
        passed=$((passed + 1))
    else
        echo "  $name ***Failed"
        failed=$((failed + 1))
    fi
    return "$status"
}

# tests LOG CTEST-ARGS...: runs ctest, prints each test's line and counts
# them: a pass as passed, a skip as skipped with the reason the test gave
# (the last line it printed, which ctest keeps in LOG.xml), anything else as
# failed, with the end of what it printed, so that a run's own output says
# why; a ctest that ran nothing counts as a failure. Returns non-zero when
# anything failed.
tests() {
    local log=$1 line f=0
    shift
    ctest --output-on-failure --output-junit "$log.xml" "$@" >"$log" 2>&1 || true
    while IFS= read -r line; do
        echo "$line"
        case $line in
        *' Passed '*) passed=$((passed + 1)) ;;
        *' ***Skipped '*)
            skipped=$((skipped + 1))
            test_output "$log.xml" "$(echo "$line" | awk '{ print $1 }')" 1 | sed 's/^/    /'
            ;;
        *)
            f=$((f + 1))
            test_output "$log.xml" "$(echo "$line" | awk '{ print $1 }')" 25 | sed 's/^/    /'
            ;;
        esac
    done < <(grep -E '^ *[0-9]+/[0-9]+ Test +#' "$log" | sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /  /; s/ \.{2,}/ /')
    failed=$((failed + f))
    if ! grep -qE 'tests passed|tests failed' "$log"; then
        echo "  ctest did not run: $log" >&2
        failed=$((failed + 1))
        return 1
    fi
    [ "$f" -eq 0 ] || { echo "  failures are in $log" >&2; return 1; }
}

# test_output JUNIT TEST N: up to N lines of what TEST printed, from ctest's
# JUnit report: the lines that say what failed (QtTest's, the tests' own and
# the sanitizers'), each with the indented lines under it; where there are
# none, its last N lines.
test_output() {
    python3 -c '
import re
import sys
import xml.etree.ElementTree as ElementTree

for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("name") == sys.argv[2]:
        lines = [line for line in (case.findtext("system-out") or "").splitlines() if line.strip()]
        count = int(sys.argv[3])
        said, under = [], False
        for line in lines:
            if re.match(r"(FAIL|ERROR|WARNING: \w+Sanitizer)|.*: runtime error:", line):
                said.append(line)
                under = True
            elif under and line[:1].isspace():
                said.append(line)
            else:
                under = False
        print("\n".join(said[:count] or lines[-count:]) if lines else "(it printed nothing)")
' "$@"
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "Installing packages needs root: run this as root or install sudo." >&2
        return 1
    fi
}

# qt6_only_elsewhere NAME IF-UNKNOWN: whether NAME is of qt6_only and the
# archive's build of it is not for Qt 6; IF-UNKNOWN (yes or no) where the
# archive's lists do not know it.
qt6_only_elsewhere() {
    local depends
    [[ " ${qt6_only[*]} " == *" $1 "* ]] || return 1
    depends=$(apt-cache depends "$1" 2>/dev/null) && [ -n "$depends" ] || { [ "$2" = yes ]; return; }
    [[ $depends != *libqt6* ]]
}

# install_packages NAME...: installs those not installed yet; apt's output
# goes to $install_log where that is set.
install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
        # One the archive does not build for Qt 6; kept where the archive's
        # lists are not fetched yet, to be asked again once they are.
        qt6_only_elsewhere "$p" no || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "Installing: ${missing[*]}"
    [ -n "${install_log:-}" ] || { install_missing "${missing[@]}"; return; }
    install_missing "${missing[@]}" >"$install_log" 2>&1 || {
        tail -n 20 "$install_log" >&2
        echo "the whole log: $install_log" >&2
        return 1
    }
}

install_missing() {
    local missing=("$@")
    if ! command -v apt-get >/dev/null; then
        echo "apt-get is not available: install these packages by hand: ${missing[*]}" >&2
        return 1
    fi
    # Waits for another apt or dpkg (an update manager, a second run) to
    # finish, rather than failing at once on its lock.
    local wait=(-o DPkg::Lock::Timeout=900)
    as_root apt-get "${wait[@]}" update -q || { echo "apt-get update failed: check the network and the package sources." >&2; return 1; }
    local p wanted=()
    for p in "${missing[@]}"; do qt6_only_elsewhere "$p" yes || wanted+=("$p"); done
    missing=("${wanted[@]}")
    [ ${#missing[@]} -gt 0 ] || return 0
    if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -y -q --no-install-recommends "${missing[@]}"; then
        echo "Could not install: ${missing[*]}. This needs the package sources of Debian 12 (bookworm), 13 (trixie) or testing." >&2
        return 1
    fi
}

# build DIR [cmake options...] [-- targets...]
build() {
    local dir=$1 options=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift && targets=(--target "$@")
    say "Building in ${dir#"$root"/}"
    # Chained: a caller's `if` or `||` switches errexit off in here.
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null \
        && cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
}
