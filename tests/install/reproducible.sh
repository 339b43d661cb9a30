#!/usr/bin/env bash
# The package builds reproducibly: built a second time from the source
# package that scripts/package made in PACKAGE-DIR (whose own build is the
# first), in another folder, time zone and locale, with another umask and
# with the clock more than a year ahead, it gives the same .deb files, byte
# for byte. Where they differ, diffoscope shows how; its whole report is kept
# beside the second build. Needs faketime, diffoscope and the locales'
# sources (locales). reproducible.sh PACKAGE-DIR
set -euo pipefail
dir=$(realpath "${1:?usage: $0 PACKAGE-DIR}")
dsc=$(ls "$dir"/tamakoro_*.dsc)
fail() { echo "FAIL: $*" >&2; exit 1; }
started=$SECONDS

# Another folder, of another depth and name.
second=$(dirname "$dir")/reproducible
rm -rf "$second"
mkdir -p "$second/built/again" "$second/locales"
source_dir=$second/built/again/tamakoro-rebuilt
dpkg-source -x "$dsc" "$source_dir" >/dev/null

# A locale whose collation is not C's: Estonian sorts z between s and t.
localedef -i et_EE -f UTF-8 -c "$second/locales/et_EE.UTF-8" 2>/dev/null || [ -e "$second/locales/et_EE.UTF-8" ] \
    || fail "cannot make the et_EE.UTF-8 locale (is the package locales installed?)"
variations=(env LOCPATH="$second/locales" LC_ALL=et_EE.UTF-8 LANG=et_EE.UTF-8 LANGUAGE=et
    TZ=KIT-14 faketime -f +400d)

# The variations are really there.
[ "$("${variations[@]}" sh -c 'printf "t\nz\ns\n" | sort | paste -sd" "')" = "s z t" ] \
    || fail "the second build's locale does not sort as Estonian does"
[ "$("${variations[@]}" date +%Y)" -gt "$(date +%Y)" ] || fail "the second build's clock is not ahead"
[ "$("${variations[@]}" date +%z)" = +1400 ] || fail "the second build's time zone is not 14 hours ahead of UTC"
echo "The first build: scripts/package's, in $dir. The second: in $source_dir, with umask 002," \
    "TZ=KIT-14 (UTC+14), LC_ALL=et_EE.UTF-8 and the clock 400 days ahead: $("${variations[@]}" date -R)"
(umask 002 && cd "$source_dir" && "${variations[@]}" dpkg-buildpackage -us -uc -b)
echo "The second build took $((SECONDS - started)) s"

different=()
for deb in "$dir"/*.deb; do
    name=$(basename "$deb")
    again=$second/built/again/$name
    [ -e "$again" ] || fail "the second build made no $name"
    if cmp -s "$deb" "$again"; then
        echo "identical: $name"
    else
        different+=("$name")
        echo "DIFFERENT: $name; diffoscope's report, whole in $second/$name.diffoscope.txt:"
        diffoscope --text "$second/$name.diffoscope.txt" "$deb" "$again" >/dev/null 2>&1 || true
        head -n 60 "$second/$name.diffoscope.txt"
    fi
done
[ ${#different[@]} -eq 0 ] || fail "built twice, these differ: ${different[*]}"
echo "PASS: reproducible"
