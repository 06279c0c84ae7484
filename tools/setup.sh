#!/bin/bash
# Installs what this machine lacks and then: builds and runs the game (run); builds and runs the
# whole test suite (test); makes the Debian package and installs it (install); builds the browser
# page and serves it on this machine (web, tools/serve-site.py); or nothing more (packages: what
# the tests and the development builds use).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

usage() {
    cat <<'EOF'
usage: bash tools/setup.sh MODE
Installs the Debian packages this machine lacks (with sudo when not root), then:
  run       builds the release tree without its tests and starts the game
  test      builds and runs the whole test suite: release, sanitizer, Windows (under Wine) and
            browser stages, then one summary line a stage
  install   makes the Debian package (build/package/deb) and installs it with apt
  web       builds the browser page and serves it on http://127.0.0.1:8000/ to this machine
            (web --port N: on port N)
  packages  installs what the tests and the development builds use, and nothing more
EOF
}
case "${1:-}" in
-h | --help)
    usage
    exit 0
    ;;
web)
    port=8000
    if [ $# -eq 3 ] && [ "$2" = --port ] && [[ "$3" =~ ^[0-9]+$ ]] && [ "$3" -ge 1 ] && [ "$3" -le 65535 ]; then
        port="$3"
    elif [ $# -ne 1 ]; then
        echo "${0##*/}: web takes nothing or --port N (1 to 65535)" >&2
        usage >&2
        exit 2
    fi
    ;;
run | test | install | packages)
    if [ $# -ne 1 ]; then
        echo "${0##*/}: one mode, nothing after it" >&2
        usage >&2
        exit 2
    fi
    ;;
*)
    [ $# -eq 0 ] || echo "${0##*/}: unknown mode: $1" >&2
    usage >&2
    exit 2
    ;;
esac
mode="$1"

source "$root/tools/packages.sh"

# A preset's tree, with the settings given (passed every time, so that the other mode's do not
# stay behind in the cache).
build() {
    cmake --preset "$1" "${@:2}" >/dev/null
    # Two compilers more than processors, as ninja has it from three processors on (on two it
    # runs three): one that waits on the disk leaves no processor idle.
    cmake --build --preset "$1" -j "$(($(nproc) + 2))"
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
install)
    install_missing tools/packages.txt
    build package
    rm -rf build/package/deb
    cpack --config build/package/CPackConfig.cmake -B build/package/deb
    # --reinstall: a package rebuilt under the same version replaces the installed one.
    apt_get install -y -q --reinstall ./build/package/deb/vork-race_*.deb
    ;;
web)
    # The page alone, in one static folder, served to this machine only.
    install_missing tools/web-packages.txt
    # Node.js from elsewhere brings its own npm, which Debian's npm package would clash with.
    command -v npm >/dev/null || install_missing <(echo npm)
    # A port that is taken says so before anything is built.
    # Debian's Python, which has the Brotli module of tools/web-packages.txt.
    /usr/bin/python3 tools/serve-site.py build/web/ui/web/site --port "$port" --check
    build web -DBUILD_TESTING=OFF
    exec /usr/bin/python3 tools/serve-site.py build/web/ui/web/site --port "$port"
    ;;
packages)
    install_missing tools/packages.txt tools/test-packages.txt
    if [ "$packages_installed" -eq 0 ]; then
        echo "Nothing is missing: every package of tools/packages.txt and tools/test-packages.txt is installed."
    fi
    ;;
test)
    install_missing tools/packages.txt tools/test-packages.txt tools/web-packages.txt
    # Node.js from elsewhere brings its own npm, which Debian's npm package would clash with.
    command -v npm >/dev/null || install_missing <(echo npm)
    # Every stage runs whatever the one before it gave, so that one failure hides no other.
    stages=() results=()
    # Each stage's ctest and node --test runs leave their results in a folder of the stage's, where
    # the summary finds the tests that were skipped.
    results_dir="$root/build/test-results"
    rm -rf "$results_dir"
    ctest() {
        command ctest "$@" --output-junit "$(mktemp "$VORK_TEST_RESULTS/ctest-XXXXXX.xml")"
    }
    node() {
        if [ "${1:-}" != --test ]; then
            command node "$@"
            return
        fi
        command node "$@" | tee -a "$VORK_TEST_RESULTS/node.tap"
        return "${PIPESTATUS[0]}"
    }
    stage() {
        local name="$1" start=$SECONDS status=0
        shift
        echo "=== $name"
        export VORK_TEST_RESULTS="$results_dir/${#stages[@]}"
        mkdir -p "$VORK_TEST_RESULTS"
        set +e
        (
            set -e
            "$@"
        )
        status=$?
        set -e
        stages+=("$name") results+=("$status $((SECONDS - start))")
    }
    jobs="$(nproc)"
    # The end-to-end scenarios mostly wait on what their screens show, a tenth of a processor
    # each on two busy ones: six desktops a processor run side by side (those that must keep pace
    # with the screen run alone). The audio server's tests run side by side with each other and no
    # other test: each has a server of its own and mostly waits on its recordings. The other
    # tests take a processor each.
    release() {
        build release -DBUILD_TESTING=ON -DVORK_BENCH=ON
        local status=0
        ctest --preset release -j "$jobs" -LE 'e2e|audio' || status=$?
        ctest --preset release -j 5 -L audio || status=$?
        # The Debian package that the apt install reads was made and checked just before.
        ctest --preset release -j "$((6 * jobs))" -L e2e --fixture-exclude-setup deb || status=$?
        return "$status"
    }
    # The sanitizers watch the unit, widget and headless suites, and one whole race of the real
    # program to its quit button; the rest of the end-to-end suite plays the release program.
    sanitize() {
        build sanitize -DBUILD_TESTING=ON
        local status=0
        ctest --preset sanitize -j "$jobs" -LE 'e2e|audio' || status=$?
        ctest --preset sanitize -j 5 -L audio || status=$?
        return "$status"
    }
    # The page in a browser, all through ctest: its flow, rules and front end tests under
    # Node.js, and the page in Debian's Chromium driven through playwright-core, held to the
    # release tree's Qt first frame (written where the web tree's tests look for it).
    web() {
        cmake --build --preset release --target vork-qt-first-frame
        mkdir -p build/web
        build/release/tests/web/vork-qt-first-frame build/web/qt-first-frame.png
        build web -DBUILD_TESTING=ON
        ctest --preset web -j "$(nproc)"
    }
    stage "release build and tests" release
    stage "sanitizer build and tests" sanitize
    stage "Windows build and tests under Wine" bash tools/windows-test.sh test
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
        python3 tools/skipped-tests.py "$results_dir/$i" || true
    done
    exit "$failed"
    ;;
esac
