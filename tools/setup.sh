#!/bin/bash
# Installs what this machine lacks, builds, and then runs the game (run) or the whole test suite (test).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

usage() {
    echo "usage: tools/setup.sh run|test" >&2
    exit 2
}
[ $# -eq 1 ] || usage
mode="$1"
case "$mode" in run | test) ;; *) usage ;; esac

source "$root/tools/packages.sh"

# A preset's tree, with the settings given (passed every time, so that the other mode's do not
# stay behind in the cache).
build() {
    cmake --preset "$1" "${@:2}" >/dev/null
    cmake --build --preset "$1"
}

case "$mode" in
run)
    # Only what the game needs: the test tools include an audio server, which a desktop with
    # its own (PipeWire, say) is better off without.
    install_missing tools/packages.txt
    build release -DBUILD_TESTING=OFF -DVORK_BENCH=OFF
    cd build/release/ui/qt
    exec ./vork-race
    ;;
test)
    install_missing tools/packages.txt tools/test-packages.txt tools/web-packages.txt
    # Node.js from elsewhere brings its own npm, which Debian's npm package would clash with.
    command -v npm >/dev/null || install_missing <(echo npm)
    # Every stage runs whatever the one before it gave, so that one failure hides no other.
    stages=() results=()
    stage() {
        local name="$1" start=$SECONDS status=0
        shift
        echo "=== $name"
        set +e
        (
            set -e
            "$@"
        )
        status=$?
        set -e
        stages+=("$name") results+=("$status $((SECONDS - start))")
    }
    release() {
        build release -DBUILD_TESTING=ON -DVORK_BENCH=ON
        ctest --preset release -j "$(nproc)"
    }
    # The sanitizers watch the unit, widget and headless suites, and one whole race of the real
    # program to its quit button; the rest of the end-to-end suite plays the release program.
    sanitize() {
        build sanitize -DBUILD_TESTING=ON
        ctest --preset sanitize -j "$(nproc)" -LE e2e
    }
    # The page in a browser: its flow and rules tests under Node.js, then Debian's Chromium
    # driven through playwright-core, against the release tree's Qt first frame.
    web() {
        build web
        ctest --preset web -j "$(nproc)"
        cmake --build --preset release --target vork-qt-first-frame
        build/release/tests/web/vork-qt-first-frame build/web/qt-first-frame.png
        VORK_QT_FIRST_FRAME="$root/build/web/qt-first-frame.png" node --test tests/web/page.test.js
    }
    stage "release build and tests" release
    stage "sanitizer build and tests" sanitize
    stage "Windows build and tests under Wine" bash tools/windows-test.sh
    stage "browser build and tests" web
    failed=0
    echo "=== summary"
    for i in "${!stages[@]}"; do
        read -r status seconds <<<"${results[$i]}"
        if [ "$status" -eq 0 ]; then
            printf '  passed  %-36s %4d s\n' "${stages[$i]}" "$seconds"
        else
            printf '  FAILED  %-36s %4d s (exit %d)\n' "${stages[$i]}" "$seconds" "$status"
            failed=1
        fi
    done
    exit "$failed"
    ;;
esac
