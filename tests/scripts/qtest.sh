#!/usr/bin/env bash
# qtest.sh TEST [ARGUMENTS...]: runs a QtTest program and ends as it does,
# but for a run in which no case failed and some were skipped (QSKIP), which
# QtTest ends with status 0, as if all had passed: that one ends with status
# 77, which ctest counts as a skip, and says which cases were skipped and
# why. Where everything the tests use has been installed (scripts/test sets
# TAMAKORO_ALL_INSTALLED then), such a run fails instead.
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$@" | tee "$out"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
skipped=$(sed -n 's/^Totals: .*, \([0-9]*\) skipped,.*/\1/p' "$out" | tail -n 1)
[ "${skipped:-0}" -gt 0 ] || exit 0

# "SKIP   : Class::case(row) reason" and the reason's location below it.
reasons=$(sed -n 's/^SKIP *: [^ (]*([^)]*) //p' "$out" | sort -u | paste -sd ';' | sed 's/;/; /g')
if [ -n "${TAMAKORO_ALL_INSTALLED:-}" ]; then
    echo "FAIL: $skipped of its cases skipped, though everything the tests use is installed: $reasons"
    exit 1
fi
echo "$skipped of its cases skipped: $reasons"
exit 77
