#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the desktop
# integration the way desktop environments and software centres read it.
set -euo pipefail
build=${1:?usage: $0 BUILD-DIR APP-ID}
id=${2:?usage: $0 BUILD-DIR APP-ID}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/tamakoro share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/scalable/apps/$id.svg; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/tamakoro" ] || fail "bin/tamakoro is not executable"
for kind in synth voice; do
    module=$(find "$prefix" -path "*/tamakoro/tamakoro-$kind.so")
    [ -n "$module" ] || fail "the $kind module is not installed"
    exported=$(nm -D --defined-only "$module" | awk '{ print $3 }' | grep -v '^_' | sort | paste -sd' ')
    [ "$exported" = "qt_plugin_instance qt_plugin_query_metadata_v2" ] || fail "the $kind module exports: $exported"
done
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
size=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/32x32/apps/$id.png")
[ "$size" = 32x32 ] || fail "the 32x32 icon is $size"
colours=$(identify -format '%k' "$prefix/share/icons/hicolor/32x32/apps/$id.png")
[ "$colours" -le 16 ] || fail "the icon has $colours colours, not 16 at most"
grep -q "^Icon=$id\$" "$prefix/share/applications/$id.desktop" || fail "the desktop file names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" \
    || fail "the metainfo launches another desktop file"
[ -s "$prefix/share/man/man6/tamakoro.6" ] || fail "the manual page is not installed"
# The example music is what its script composes, in the folder that the
# desktop entry's action for it starts the program in (a folder under the
# prefix the build was configured with, which the install here replaces).
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
folder=$(sed -n 's/^Exec=env --chdir=\([^ ]*\) tamakoro$/\1/p' "$prefix/share/applications/$id.desktop")
[[ $folder == "$configured"/* ]] || fail "the desktop entry's action with the example music starts in '$folder'"
example=$prefix/${folder#"$configured"/}/BGM.mid
[ -s "$example" ] || fail "the example music is not installed in the action's folder, $folder"
python3 "$(dirname "$0")/../../resources/make-bgm.py" "$prefix/composed.mid"
cmp -s "$prefix/composed.mid" "$example" \
    || fail "resources/BGM.mid is not what resources/make-bgm.py composes: run it again"
echo "PASS: install tree"
