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
    # A stage's parts run one after the other, each in a shell of its own that stops at its first
    # failure; the stage's status is that of its last part that failed. Its time counts from its
    # start, or from its build's where that was started before it.
    begin() {
        stage_name="$1" stage_start="${2:-$SECONDS}" stage_status=0
        echo "=== $stage_name"
        export VORK_TEST_RESULTS="$results_dir/${#stages[@]}"
        mkdir -p "$VORK_TEST_RESULTS"
    }
    part() {
        local status=0
        set +e
        (
            set -e
            "$@"
        )
        status=$?
        set -e
        [ "$status" -eq 0 ] || stage_status=$status
    }
    end_stage() {
        stages+=("$stage_name") results+=("$stage_status $((SECONDS - stage_start))")
    }
    # A stage's build (or the whole Windows stage), started beside the tests of the stage before it
    # that mostly wait (on their screens, on Wine): its output goes to a log, which its stage
    # prints whole when it begins.
    declare -A early_pid early_start
    early() {
        local name="$1"
        shift
        (
            set -e
            "$@"
        ) >"$results_dir/$name.log" 2>&1 &
        early_pid[$name]=$! early_start[$name]=$SECONDS
    }
    joined() {
        local status=0
        wait "${early_pid[$1]}" || status=$?
        cat "$results_dir/$1.log"
        [ "$status" -eq 0 ] || stage_status=$status
    }
    jobs="$(nproc)"
    # The audio server's tests run side by side with each other and nothing else: each has a
    # server of its own and mostly waits on its recordings. The end-to-end scenarios that must
    # keep pace with the screen run alone, with nothing else of ours running either. Then the
    # sanitizer tree builds beside the rest: the other tests, a processor each, and the other
    # scenarios, which mostly wait on what their screens show, a tenth of a processor each on two
    # busy ones: six desktops a processor side by side.
    begin "release build and tests"
    part build release -DBUILD_TESTING=ON -DVORK_BENCH=ON
    built=$stage_status
    if [ "$built" -eq 0 ]; then
        part ctest --preset release -j 5 -L audio
        part ctest --preset release -L alone
    fi
    early sanitize-build build sanitize -DBUILD_TESTING=ON
    if [ "$built" -eq 0 ]; then
        part ctest --preset release -j "$jobs" -LE 'e2e|audio'
        # The Debian package that the apt install reads was made and checked just before.
        part ctest --preset release -j "$((6 * jobs))" -L e2e -LE alone --fixture-exclude-setup deb
    fi
    end_stage
    # The sanitizers watch the unit, widget and headless suites, and one whole race of the real
    # program to its quit button; the rest of the end-to-end suite plays the release program. The
    # Windows stage runs beside them (its results in its own folder), and the page builds beside
    # what is left of it: the release tree's Qt first frame, written where the web tree's tests
    # look for it, and the web tree.
    web_build() {
        cmake --build --preset release --target vork-qt-first-frame
        mkdir -p build/web
        build/release/tests/web/vork-qt-first-frame build/web/qt-first-frame.png
        build web -DBUILD_TESTING=ON
    }
    windows_stage() {
        export VORK_TEST_RESULTS="$1"
        mkdir -p "$VORK_TEST_RESULTS"
        bash tools/windows-test.sh test
    }
    begin "sanitizer build and tests" "${early_start[sanitize-build]}"
    joined sanitize-build
    built=$stage_status
    if [ "$built" -eq 0 ]; then
        part ctest --preset sanitize -j 5 -L audio
    fi
    early windows-stage windows_stage "$results_dir/$((${#stages[@]} + 1))"
    if [ "$built" -eq 0 ]; then
        part ctest --preset sanitize -j "$jobs" -LE 'e2e|audio'
    fi
    early web-build web_build
    end_stage
    begin "Windows build and tests under Wine" "${early_start[windows-stage]}"
    joined windows-stage
    end_stage
    # The page in a browser, all through ctest, with nothing else running: its flow, rules and
    # front end tests under Node.js, and the page in Debian's Chromium driven through
    # playwright-core, held to the Qt first frame.
    begin "browser build and tests" "${early_start[web-build]}"
    joined web-build
    if [ "$stage_status" -eq 0 ]; then
        part ctest --preset web -j "$jobs"
    fi
    end_stage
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
    # The stages' times overlap: each one's build ran beside the tests of the one before.
    printf '  in all  %-36s %4d s\n' "" "$SECONDS"
    exit "$failed"
    ;;
esac
