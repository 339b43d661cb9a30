#!/usr/bin/env bash
# The Debian package as a packager and a new user meet it: lintian finds no
# error and no warning in it or in the source package (whose checks include
# the autopkgtests' control file), the program and its module are hardened,
# and the package carries its licence, changelog, manual page, example music
# (out of the documentation, which a system may leave out) and desktop files. Needs the .deb and .dsc files made by scripts/package in
# DIR.
set -euo pipefail
dir=${1:?usage: $0 PACKAGE-DIR}
deb=$(ls "$dir"/tamakoro_*_*.deb)
dsc=$(ls "$dir"/tamakoro_*.dsc)
fail() { echo "FAIL: $*" >&2; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# Errors and warnings fail; informational tags are printed for the record.
# (A clean package leaves grep no line to pass on, which is no failure.)
lintian --info --display-info --pedantic "$deb" "$dsc" 2>&1 | { grep -v 'running with root privileges' || true; } \
    | tee "$tree/lintian.txt"
! grep -qE '^[EW]: ' "$tree/lintian.txt" || fail "lintian reports errors or warnings"

dpkg-deb -x "$deb" "$tree/root"
root=$tree/root
for f in usr/games/tamakoro usr/share/doc/tamakoro/copyright usr/share/doc/tamakoro/changelog.gz \
    usr/share/man/man6/tamakoro.6.gz usr/share/tamakoro/BGM.mid \
    usr/share/applications/io.github.tamakoro.Tamakoro.desktop \
    usr/share/metainfo/io.github.tamakoro.Tamakoro.metainfo.xml; do
    [ -s "$root/$f" ] || fail "$f is not in the package"
done
module=$(find "$root" -name tamakoro-synth.so)
[ -n "$module" ] || fail "the synthesizer module is not in the package"
voice=$(find "$root" -name tamakoro-voice.so)
[ -n "$voice" ] || fail "the voice module is not in the package"
# The calls spoken aloud need the service and Qt's plugin for it; the game
# runs without them.
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in qt6-speech-speechd-plugin speech-dispatcher; do
    [[ ", $recommends," == *", $p,"* ]] || fail "the package does not recommend $p: $recommends"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/usr/share/doc/tamakoro/copyright" \
    || fail "the copyright file is not machine-readable"
grep -q 'Permission is hereby granted, free of charge' "$root/usr/share/doc/tamakoro/copyright" \
    || fail "the copyright file lacks the licence text"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/tamakoro.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
cmp -s "$root/usr/share/tamakoro/BGM.mid" "$(dirname "$0")/../../resources/BGM.mid" \
    || fail "the example music is not resources/BGM.mid"
# The menu's action with the example music starts the program in its folder.
grep -qx 'Exec=env --chdir=/usr/share/tamakoro tamakoro' "$root/usr/share/applications/io.github.tamakoro.Tamakoro.desktop" \
    || fail "the desktop entry has no action that starts the program in /usr/share/tamakoro"
desktop-file-validate "$root/usr/share/applications/io.github.tamakoro.Tamakoro.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.tamakoro.Tamakoro.metainfo.xml" >/dev/null

# PIE, a stack protector, full RELRO with immediate binding, fortified C
# library calls. The program's own calls into the C library (memcpy and the
# like, inlined from Qt) have sizes unknown at compile time, which leaves
# nothing to fortify, so only the module is held to that. Control-flow
# protection is not asked: Debian 12's C runtime objects lack its marking.
# Branch protection is arm64's (Debian 13's hardening-check asks for it on
# every architecture), so it is asked only there.
optional=(--nocfprotection)
options=$(hardening-check --help 2>&1 || true)
if [ "$(dpkg --print-architecture)" != arm64 ] && [[ $options == *--nobranchprotection* ]]; then
    optional+=(--nobranchprotection)
fi
report=$(hardening-check "${optional[@]}" --nofortify "$root/usr/games/tamakoro") || fail "not hardened: $report"
report=$(hardening-check "${optional[@]}" "$module") || fail "not hardened: $report"
report=$(hardening-check "${optional[@]}" --nofortify "$voice") || fail "not hardened: $report"
echo "PASS: package"
