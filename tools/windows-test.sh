#!/bin/bash
# The Windows stage: cross-builds the windows preset with mingw-w64 and runs its tests under Wine,
# in a private Wine prefix inside the build tree. Needs no display; works as root or as a user.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bash tools/windows-test.sh MODE
Installs the Debian packages this machine lacks (with sudo when not root), then:
  test   cross-builds the windows preset (build/windows) with mingw-w64 and runs its tests,
         the end-to-end scenarios included, under Wine in a prefix of its own in that tree
  build  cross-builds the windows preset only, for cpack there (no Wine, no tests)
EOF
}
case "${1:-}" in
-h | --help)
    usage
    exit 0
    ;;
test | build)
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

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$root/build/windows"
jobs="${VORK_JOBS:-$(nproc)}"
[ "$jobs" -le 8 ] || jobs=8
# The build's compilers two more than that, as ninja has it for the other trees.
build_jobs=$((jobs + 2))

source "$root/tools/packages.sh"
install_missing tools/packages.txt tools/test-packages.txt

if [ "$mode" = build ]; then
    cmake --preset windows >/dev/null
    exec cmake --build --preset windows -j "$build_jobs"
fi

# Wine of our own: its prefix under the build tree, quiet, without menus or desktop files, no
# Mono or Gecko to offer, no sound driver (nothing is heard here, and ALSA's driver only prints
# its complaints), and no window on whatever display the caller has.
export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
log="$build/wine.log"
: >"$log"
# The starts that tools/wine-run.sh had to try again, said at the stage's end.
export WINE_RUN_LOG="$build/wine-retries.log"
: >"$WINE_RUN_LOG"

# However the stage ends, the prefix's server and services go with it.
stop_wine() {
    [ -z "${making_prefixes:-}" ] || kill "$making_prefixes" 2>/dev/null || true
    wineserver -k >/dev/null 2>&1 || true
    if [ -s "$WINE_RUN_LOG" ]; then
        cat "$WINE_RUN_LOG" >&2
    fi
}
trap stop_wine EXIT

# The end-to-end scenarios' prefixes: each scenario runs its own server on one, with its own display
# (a server's desktop keeps the display it first met), so they are prefixes of their own beside
# the stage's. Made from this one once its server has written the registry out: the program files
# that wineboot put there (nine tenths of the prefix) are hard links to this prefix's, which
# nothing here writes; every other file is a copy, for Wine writes its registry and its .ini files
# in place.
derive_prefix() {
    local from="$1" to="$2" file start
    wineserver -k </dev/null >>"$log" 2>&1 || true
    wineserver -w </dev/null >>"$log" 2>&1 || true
    rm -rf "$to" "$to.part"
    cp -al "$from" "$to.part"
    rm -f "$to.part/wineserver" # the name of its server's folder: the copy makes its own
    while IFS= read -r -d '' file; do
        start="$(head -c 2 "$file")"
        if [ "$start" != MZ ]; then
            cp -p "$file" "$file.copy"
            mv -f "$file.copy" "$file"
        fi
    done < <(find "$to.part" -type f -print0)
}
# Four of them, so that four scenarios run at once: they mostly wait on what their screens show
# (cmake/windows-tests.cmake shares the scenarios out between the prefixes it is given).
e2e_prefixes=()
for n in 1 2 3 4; do
    e2e_prefixes+=("$build/e2e-wineprefix-$n")
done
# A plain prefix as well, as Wine makes one, with no face standing in for the design's: the front
# end's faces are tested there too.
plain_prefix="$build/plain-wineprefix"
# All of them made while the programs build: making them mostly waits on Wine and the disk, and
# nothing in the build runs under Wine (the test lists are read when ctest runs).
make_prefixes() {
    # Started first and kept up, with nothing of ours open: the services it starts would otherwise
    # hold the first caller's output open (and ctest waits for it to close).
    wineserver -p </dev/null >>"$log" 2>&1
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Making the Wine prefix in $WINEPREFIX"
        wineboot -i </dev/null >>"$log" 2>&1
    fi
    # The game's face, as Windows would have it.
    LC_ALL=C.UTF-8 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' \
        /t REG_SZ /d IPAPGothic /f </dev/null >>"$log" 2>&1
    for e2e_prefix in "${e2e_prefixes[@]}"; do
        if [ ! -f "$e2e_prefix/system.reg" ]; then
            derive_prefix "$WINEPREFIX" "$e2e_prefix"
            mv "$e2e_prefix.part" "$e2e_prefix"
            wineserver -p </dev/null >>"$log" 2>&1
        fi
    done
    if [ ! -f "$plain_prefix/system.reg" ]; then
        derive_prefix "$WINEPREFIX" "$plain_prefix"
        (
            export WINEPREFIX="$plain_prefix.part"
            LC_ALL=C.UTF-8 wine reg delete 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /f \
                </dev/null >>"$log" 2>&1
            wineserver -k </dev/null >>"$log" 2>&1 || true
            wineserver -w </dev/null >>"$log" 2>&1 || true
        )
        mv "$plain_prefix.part" "$plain_prefix"
        wineserver -p </dev/null >>"$log" 2>&1
    fi
    wine cmd /c exit </dev/null >>"$log" 2>&1
}
make_prefixes &
making_prefixes=$!

# A Linux race-sim from the same sources, for the Windows one to agree with.
native="$build/native"
mkdir -p "$native"
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I . race/*.cpp tools/racesim.cpp \
    -o "$native/race-sim"
# And the windows' design as JSON, which the end-to-end scenarios hold the Windows windows to.
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I . tools/design/designdump.cpp ui/designjson.cpp \
    -o "$native/design-dump"
"$native/design-dump" "$native/design.json"

e2e_prefix_list="$(IFS=';' && echo "${e2e_prefixes[*]}")"
cmake --preset windows -DVORK_NATIVE_RACE_SIM="$native/race-sim" \
    -DVORK_DESIGN_JSON="$native/design.json" -DVORK_E2E_WINE_PREFIXES="$e2e_prefix_list" \
    -DVORK_PLAIN_WINE_PREFIX="$plain_prefix" >/dev/null
cmake --build --preset windows -j "$build_jobs"
if ! wait "$making_prefixes"; then
    echo "Making the Wine prefixes failed; Wine's own words are in $log" >&2
    exit 1
fi
making_prefixes=
# Twice as many tests as processors: the scenarios and the test programs under Wine mostly wait, on
# their screens and on Wine's server. Under tools/setup.sh test, the results go where its summary
# looks for skipped tests.
ctest --preset windows -j "$((2 * jobs))" ${VORK_TEST_RESULTS:+--output-junit "$VORK_TEST_RESULTS/windows.xml"}
