#!/bin/sh
# Runs one Windows program under Wine for the tests: the emulator of the Windows build.
#
# Very rarely, on a busy machine, Wine ends a program at once, with a failing status and nothing
# printed, before a line of it has run (seen once in some thousands of test runs: 0.01 s, where
# Wine takes a quarter of a second to start anything). Such a start is tried once more, and the
# retry says so on standard error. A program that printed anything fails as it is, and so does
# one that fails that way twice.
set -u
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2; do
    wine "$@" >"$out" 2>"$err" </dev/null
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$try" -eq 2 ]; then
        break
    fi
    echo "wine-run.sh: $1 ended with status $status before printing anything; starting it again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
