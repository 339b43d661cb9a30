#!/usr/bin/env bash
# The helpers that scripts/test counts with cannot take a failure or a skip
# for a pass, nor a skip for a failure: a check returns the status of what
# it ran, prints its verdict, and counts it as passed or failed; tests runs
# ctest and counts each test as passed, failed or skipped, printing a skip's
# reason; a QtTest program in which a case skipped is a skip, and under
# TAMAKORO_ALL_INSTALLED (everything installed) a failure, as is a missing
# tool. helpers.sh PATH-TO-outcomes (tests/scripts/outcomes.cpp, a QtTest
# program whose cases end as OUTCOMES says).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
outcomes=$(realpath "${1:?usage: $0 PATH-TO-outcomes}")
source "$here/../../scripts/lib.sh"
# The rows say where everything is installed; the run around them may.
unset TAMAKORO_ALL_INSTALLED
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log
out=$work/out

wrong=0
# command | status | verdict | passed, failed
while IFS='|' read -r command want verdict counts; do
    passed=0 failed=0 skipped=0
    check row "$log" bash -c "$command" >"$out" 2>/dev/null
    got=$?
    if [ "$got" -ne "$want" ] || [ "$(cat "$out")" != "  row $verdict" ] || [ "$passed,$failed,$skipped" != "$counts" ]; then
        echo "FAIL: check '$command': status $got, printed '$(cat "$out")', counted $passed,$failed,$skipped;" \
            "expected $want, '  row $verdict', $counts" >&2
        wrong=1
    fi
done <<'TABLE'
true|0|Passed|1,0,0
false|1|***Failed|0,1,0
exit 3|3|***Failed|0,1,0
exit 77|77|***Failed|0,1,0
TABLE

# A test as ctest runs it, registered as the tests' CMakeLists registers
# them (status 77 is a skip), and what tests prints and counts of it: its
# line without the time, and below it a skip's reason or what a failure
# printed (the lines that say what failed, else its last 25). In the commands,
# @QTEST@ is tests/scripts/qtest.sh, @OUTCOMES@ the QtTest program and
# @HARNESS@ tests/e2e/harness.sh.
# command | status | printed (lines separated by /) | passed, failed, skipped
while IFS='|' read -r command want printed counts; do
    rm -rf "$work/suite"
    mkdir "$work/suite"
    command=${command//@QTEST@/$here/qtest.sh}
    command=${command//@OUTCOMES@/$outcomes}
    command=${command//@HARNESS@/$here/../e2e/harness.sh}
    printf 'add_test(t bash -c "%s")\nset_tests_properties(t PROPERTIES SKIP_RETURN_CODE 77)\n' "$command" \
        >"$work/suite/CTestTestfile.cmake"
    passed=0 failed=0 skipped=0
    tests "$log" --test-dir "$work/suite" >"$out" 2>/dev/null
    got=$?
    shown=$(sed -E 's/ +[0-9.]+ sec$//; s/Loc: \[.*\/(tests\/scripts\/)/Loc: [\1/' "$out" | paste -sd /)
    if [ "$got" -ne "$want" ] || [ "$shown" != "$printed" ] || [ "$passed,$failed,$skipped" != "$counts" ]; then
        echo "FAIL: tests '$command': status $got, printed '$shown', counted $passed,$failed,$skipped;" \
            "expected $want, '$printed', $counts" >&2
        wrong=1
    fi
done <<'TABLE'
true|0|  t    Passed|1,0,0
false|1|  t ***Failed/    (it printed nothing)|0,1,0
seq 26; exit 1|1|  t ***Failed/    2/    3/    4/    5/    6/    7/    8/    9/    10/    11/    12/    13/    14/    15/    16/    17/    18/    19/    20/    21/    22/    23/    24/    25/    26|0,1,0
echo one; echo FAIL: two; echo '   under it'; echo three; exit 1|1|  t ***Failed/    FAIL: two/       under it|0,1,0
echo Xvfb is not installed: skipped; exit 77|0|  t ***Skipped/    Xvfb is not installed: skipped|0,0,1
exit 76|1|  t ***Failed/    (it printed nothing)|0,1,0
source @HARNESS@; needs tamakoro-no-such-tool|0|  t ***Skipped/    not installed: tamakoro-no-such-tool: skipped|0,0,1
export TAMAKORO_ALL_INSTALLED=1; source @HARNESS@; needs tamakoro-no-such-tool|1|  t ***Failed/    FAIL: not installed: tamakoro-no-such-tool|0,1,0
source @HARNESS@; skip not root|0|  t ***Skipped/    not root: skipped|0,0,1
export TAMAKORO_ALL_INSTALLED=1; source @HARNESS@; skip not root|0|  t ***Skipped/    not root: skipped|0,0,1
OUTCOMES=pass,pass bash @QTEST@ @OUTCOMES@|0|  t    Passed|1,0,0
OUTCOMES=pass,fail bash @QTEST@ @OUTCOMES@|1|  t ***Failed/    FAIL!  : Outcomes::cases(1 fail) Compared values are not the same/       Actual   (outcome)               : "fail"/       Expected (QStringLiteral("pass")): "pass"/       Loc: [tests/scripts/outcomes.cpp(30)]|0,1,0
OUTCOMES=skip,skip bash @QTEST@ @OUTCOMES@|0|  t ***Skipped/    2 of its cases skipped: no server to test against|0,0,1
OUTCOMES=pass,skip bash @QTEST@ @OUTCOMES@|0|  t ***Skipped/    1 of its cases skipped: no server to test against|0,0,1
OUTCOMES=skip-all bash @QTEST@ @OUTCOMES@|0|  t ***Skipped/    1 of its cases skipped: nothing to test with|0,0,1
OUTCOMES=skip,fail bash @QTEST@ @OUTCOMES@|1|  t ***Failed/    FAIL!  : Outcomes::cases(1 fail) Compared values are not the same/       Actual   (outcome)               : "fail"/       Expected (QStringLiteral("pass")): "pass"/       Loc: [tests/scripts/outcomes.cpp(30)]|0,1,0
OUTCOMES=pass,skip TAMAKORO_ALL_INSTALLED=1 bash @QTEST@ @OUTCOMES@|1|  t ***Failed/    FAIL: 1 of its cases skipped, though everything the tests use is installed: no server to test against|0,1,0
TABLE

# A ctest that finds no test at all counts as a failure.
rm -rf "$work/suite"
mkdir "$work/suite"
passed=0 failed=0 skipped=0
tests "$log" --test-dir "$work/suite" >/dev/null 2>&1
got=$?
if [ "$got" -eq 0 ] || [ "$passed,$failed,$skipped" != 0,1,0 ]; then
    echo "FAIL: tests with no test: status $got, counted $passed,$failed,$skipped; expected 1, 0,1,0" >&2
    wrong=1
fi

# The sound servers' CPU time, summed over their threads, passes 2^31 ns
# within minutes; its sum must not stop there.
source "$here/../e2e/harness.sh"
sum=$(printf '3000000000 12 7\n2000000001 3 1\n' | sum_first)
[ "$sum" = 5000000001 ] || { echo "FAIL: sum_first: $sum, not 5000000001" >&2; wrong=1; }

# The tests' one way to wait and one way to stop a process: within returns
# as soon as its command holds and gives up at its time; stop_process ends a
# process, one that ignores TERM with KILL after its grace, and with
# "session" what the session's leader started too; each is gone after it.
# In the commands, @WORK@ is a folder of the row's own.
# command | status | seconds, at least | at most
while IFS='|' read -r command want least most; do
    rm -rf "$work/row"
    mkdir "$work/row"
    command=${command//@WORK@/$work/row}
    start=${EPOCHREALTIME/./}
    (eval "$command") >"$out" 2>&1
    got=$?
    took=$(awk -v us="$((${EPOCHREALTIME/./} - start))" 'BEGIN { printf "%.2f", us / 1e6 }')
    if [ "$got" -ne "$want" ] || ! awk -v t="$took" -v a="$least" -v b="$most" 'BEGIN { exit !(t >= a && t <= b) }'; then
        echo "FAIL: '$command': status $got after $took s, printed '$(cat "$out")'; expected $want after $least to $most s" >&2
        wrong=1
    fi
done <<'TABLE'
within 3 true|0|0|0.5
within 0.4 false|1|0.35|1.5
(sleep 0.5; touch @WORK@/later) & within 5 test -e @WORK@/later|0|0.45|2
within 0.4 test -e @WORK@/never|1|0.35|1.5
wait_for "the thing" 0.4 false|1|0.35|1.5
sleep 30 & p=$!; stop_process $p; ! kill -0 $p|0|0|1.5
(trap '' TERM; touch @WORK@/ready; exec sleep 30) & p=$!; within 5 test -e @WORK@/ready; stop_process $p; ! kill -0 $p|0|4.5|8
setsid bash -c 'sleep 30 & echo $! >@WORK@/member; wait' & p=$!; within 5 test -s @WORK@/member; stop_process $p session; ended -p $(cat @WORK@/member)|0|0|1.5
setsid bash -c 'sleep 30 & echo $! >@WORK@/member; exit' & p=$!; within 5 test -s @WORK@/member; sleep 0.2; stop_process $p session; ended -p $(cat @WORK@/member)|0|0|1.5
TABLE

# What the tests install only where the archive builds it for Qt 6 is left
# out where its build is for another Qt, and where the archive's lists do
# not know it, as asked; anything else is never left out. apt-cache here
# answers as the archive would: with DEPENDS, or not at all where unset.
mkdir -p "$work/bin"
printf '#!/bin/sh\n[ -n "${DEPENDS:-}" ] || exit 100\necho "$2"; echo "  Depends: $DEPENDS"\n' >"$work/bin/apt-cache"
chmod +x "$work/bin/apt-cache"
# package | depends | if unknown | left out (0) or not (1)
while IFS='|' read -r package depends unknown want; do
    PATH=$work/bin:$PATH DEPENDS=$depends qt6_only_elsewhere "$package" "$unknown"
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL: qt6_only_elsewhere $package with '$depends', $unknown if unknown: status $got, expected $want" >&2
        wrong=1
    fi
done <<'TABLE'
plasma-integration|libqt5core5a|no|0
plasma-integration|libqt6core6t64|no|1
plasma-integration||no|1
plasma-integration||yes|0
xvfb|libqt5core5a|yes|1
TABLE

[ "$wrong" -eq 0 ] && echo "PASS: script helpers"
