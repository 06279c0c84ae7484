#!/bin/sh
# Runs one Windows program under Wine for the tests: the emulator of the Windows build.
#
# Very rarely, on a busy machine, Wine ends a program at once, with a failing status and nothing
# printed, before a line of it has run (seen twice in some thousands of test runs, each time in a
# prefix made minutes before). Such a start is tried once more. A program that printed anything
# fails as it is, and so does one that fails that way twice.
#
# The retry is written to $WINE_RUN_LOG (the Windows stage reports it), or to standard error
# without one: the program's own output stays exactly its own, for the tests that read it.
set -u
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2; do
    wine "$@" >"$out" 2>"$err" </dev/null
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$try" -eq 2 ]; then
        break
    fi
    note="wine-run.sh: $1 ended with status $status before printing anything; starting it again"
    if [ -n "${WINE_RUN_LOG:-}" ]; then
        echo "$note" >>"$WINE_RUN_LOG"
    else
        echo "$note" >&2
    fi
done
cat "$out"
cat "$err" >&2
exit "$status"
