#!/usr/bin/env bash
# The package's own tests (debian/tests), run by Debian's autopkgtest on the
# source package and the .deb that scripts/package made in PACKAGE-DIR, with
# the null virtualisation server: the package is installed on this machine
# (or Debian root) for the tests, which needs root, and purged after them.
# The tests themselves run as a user that is not root, as on Debian's CI:
# nobody, with a home folder of the run's own. Their other dependencies are
# among what scripts/test installs, so the machine keeps the packages it had.
# A tamakoro package installed by someone else is not replaced: the tests are
# refused until it is removed. Prints each test's result and time.
set -euo pipefail
dir=$(realpath "${1:?usage: $0 PACKAGE-DIR}")
dsc=$(ls "$dir"/tamakoro_*.dsc)
deb=$(ls "$dir"/tamakoro_*_*.deb)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "autopkgtest installs the package for its tests: run this as root"

# One run at a time: two would install their packages over each other.
exec 9>"${TMPDIR:-/tmp}/tamakoro-autopkgtest.lock"
flock 9

# A test build left installed by a run that was killed is ours to remove.
test_build=$(dpkg-deb -f "$deb" Maintainer)
installed=$(dpkg-query -W -f='${db:Status-Status} ${Maintainer}' tamakoro 2>/dev/null || true)
case $installed in
"" | not-installed* | config-files*) ;;
"installed $test_build") dpkg --purge tamakoro >/dev/null ;;
*) fail "a tamakoro package of $(dpkg-query -W -f='${Maintainer}' tamakoro) is installed, which the tests would replace: remove it first (apt purge tamakoro)" ;;
esac

work=$(mktemp -d)
trap 'dpkg --purge tamakoro >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
chmod 755 "$work"
install -d -o nobody -g nogroup "$work/home"
started=$SECONDS
# autopkgtest runs dpkg itself, which fails at once where another apt or dpkg
# holds its lock (an update manager, another build's installs): such a run
# is tried again.
for attempt in 1 2 3 4 5; do
    rm -rf "$work/out" "$work/summary"
    status=0
    autopkgtest --output-dir "$work/out" --summary="$work/summary" --user nobody --env HOME="$work/home" \
        "$dsc" "$deb" -- null || status=$?
    [ "$status" -ne 0 ] && grep -qE 'lock was locked by another process|database is locked|Could not get lock' \
        "$work/out/log" 2>/dev/null || break
    echo "dpkg or apt was locked by another process: trying again in 30 s"
    sleep 30
done
mkdir -p "$work/out"
touch "$work/out/log" "$work/summary"

# Each test's time, from the lines of autopkgtest's log that start and end it
# (Debian 13's autopkgtest puts the seconds since its start before them).
sed -n 's/^[ 0-9s]*autopkgtest \[\([0-9:]*\)\]: test \([^:]*\): \(\[-\|-*\]$\).*/\2 \1 \3/p' "$work/out/log" \
    | awk '{ split($2, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3] }
        $3 == "[-" { start[$1] = s } $3 != "[-" { print $1, s - start[$1] }' >"$work/times"
echo "autopkgtest, $((SECONDS - started)) s in all:"
while read -r test result rest; do
    echo "  $test $result${rest:+ $rest} ($(awk -v t="$test" '$1 == t { print $2 }' "$work/times") s)"
done <"$work/summary"
[ "$status" -eq 0 ] || fail "autopkgtest ended with status $status"
echo "PASS: autopkgtest"
