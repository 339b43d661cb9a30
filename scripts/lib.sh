# Shared by scripts/run and scripts/test: installs what is missing and builds.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the program needs to build and run.
run_packages=(build-essential cmake pkg-config qt6-base-dev qt6-qpa-plugins
    libfluidsynth-dev timgm6mb-soundfont
    fonts-comic-neue fonts-ipafont-gothic fonts-liberation2)
# What the tests need on top: an X server and tools to drive and photograph
# it, a sound server to record, validators for the desktop files, clang for
# the sanitizers and the fuzzer, FluidSynth's own player for the benchmark.
test_packages=(xvfb xauth x11-utils imagemagick xdotool pulseaudio pulseaudio-utils
    python3 desktop-file-utils appstream clang libclang-rt-14-dev fluidsynth dpkg-dev file)

say() { printf '\033[1m%s\033[0m\n' "$*"; }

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

install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "Installing: ${missing[*]}"
    if ! command -v apt-get >/dev/null; then
        echo "apt-get is not available: install these packages by hand: ${missing[*]}" >&2
        return 1
    fi
    as_root apt-get update -q || { echo "apt-get update failed: check the network and the package sources." >&2; return 1; }
    if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"; then
        echo "Could not install: ${missing[*]}. This needs Debian 12 (bookworm) package sources." >&2
        return 1
    fi
}

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    say "Building in ${dir#"$root"/}"
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
