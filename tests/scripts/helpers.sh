#!/usr/bin/env bash
# The helpers that scripts/test counts with: a check returns the status of
# what it ran, prints its verdict, and counts it as passed or failed.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
log=$(mktemp)
out=$(mktemp)
trap 'rm -f "$log" "$out"' EXIT

wrong=0
# command | status | verdict | passed, failed
while IFS='|' read -r command want verdict counts; do
    passed=0 failed=0
    check row "$log" bash -c "$command" >"$out" 2>/dev/null
    got=$?
    if [ "$got" -ne "$want" ] || [ "$(cat "$out")" != "  row $verdict" ] || [ "$passed,$failed" != "$counts" ]; then
        echo "FAIL: '$command': status $got, printed '$(cat "$out")', counted $passed,$failed;" \
            "expected $want, '  row $verdict', $counts" >&2
        wrong=1
    fi
done <<'TABLE'
true|0|Passed|1,0
false|1|***Failed|0,1
exit 3|3|***Failed|0,1
TABLE
[ "$wrong" -eq 0 ] && echo "PASS: script helpers"
