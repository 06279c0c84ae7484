#!/bin/bash
# Installs the Debian package with apt into a throw-away Debian 12, starts the game from its menu
# entry under Xvfb, and checks that it opens f1.mid with nothing on stderr and that a purge leaves
# no file behind. It also checks that every stand-in face is what its package provides.
# usage: check_apt_install.sh PACKAGE_DIR FACES.txt WORKDIR (PACKAGE_DIR holds one .deb)
# Exit status: 0 passed, 1 failed, 77 skipped (the reason printed).
set -euo pipefail

shopt -s nullglob
debs=("$1"/*.deb)
faces=$(realpath "$2")
work=$3
skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "a chroot needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
[ ${#debs[@]} -eq 1 ] || fail "expected one package in $1, found: ${debs[*]}"
deb=$(realpath "${debs[0]}")

mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || skip "no Debian mirror in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"

# The base system is made once and kept, with the packages downloaded, where this machine keeps
# caches; the test makes them whenever they are not there.
cache=/var/cache/vork-race-apt-test
mkdir -p "$cache/archives/partial"
exec 9>"$cache/lock"
flock 9
if [ ! -f "$cache/bookworm-minbase.tar" ]; then
    echo "making a Debian 12 base system (once) from $mirror"
    rm -rf "$cache/base"
    debootstrap --variant=minbase bookworm "$cache/base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        skip "debootstrap could not make a base system (network?), see $cache/debootstrap.log"
    tar -C "$cache/base" -cf "$cache/bookworm-minbase.tar.part" . && rm -rf "$cache/base"
    mv "$cache/bookworm-minbase.tar.part" "$cache/bookworm-minbase.tar"
fi

mkdir -p "$work"
root=$(mktemp -d "$work/root.XXXX")
before=$root.before
# The processes that run inside the new system, by their root directory.
inside_processes() {
    local proc
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && echo "${proc#/proc/}"
    done
    return 0
}
cleanup() {
    rm -f "$before"
    # What the game's X server left behind would hold the mounts.
    local pids signal
    for signal in TERM KILL; do
        pids=$(inside_processes)
        [ -z "$pids" ] && break
        kill -s "$signal" $pids 2>/dev/null || true
        for _ in $(seq 1 50); do
            [ -z "$(inside_processes)" ] && break
            sleep 0.1
        done
    done
    umount "$root/var/cache/apt/archives" 2>/dev/null || true
    umount -R "$root/dev" 2>/dev/null || true
    umount "$root/proc" 2>/dev/null || true
    # Never remove through a mount that is still there (the host's /dev, say).
    if grep -q " $root/" /proc/self/mounts; then
        echo "left $root in place: still mounted"
    else
        rm -rf "$root"
    fi
}
trap cleanup EXIT
tar -C "$root" -xf "$cache/bookworm-minbase.tar"
cp /etc/resolv.conf "$root/etc/resolv.conf"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    rm -f "$root/etc/apt/sources.list"
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
fi
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp "$deb" "$root/root/"
cp "$faces" "$root/root/faces.txt"
package=/root/$(basename "$deb")

inside() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive bash -c "$1"
}
apt_get() { inside "apt-get -q -y -o Dpkg::Use-Pty=0 $*"; }

apt_get update >/dev/null || skip "apt-get update failed in the new system (network?)"

# What apt picks for a user: FluidR3 (the SoundFont the figures are measured with) and the
# closest face, also without the recommended packages.
first_face=$(awk -F'\t' '!/^#/ && NF == 2 {print $2; exit}' "$faces")
for options in "" "--no-install-recommends"; do
    plan=$(inside "apt-get install -s $options $package")
    for wanted in fluid-soundfont-gm "$first_face"; do
        grep -q "^Inst $wanted " <<<"$plan" || fail "apt-get install ${options:-(with recommends)} does not bring $wanted:
$plan"
    done
    if grep -q "^Inst timgm6mb-soundfont " <<<"$plan"; then
        fail "apt-get install ${options:-(with recommends)} brings a second SoundFont, TimGM6mb"
    fi
done

# The test's own tools, a user, and what the package depends on: the system as it stands before
# the package comes and must stand again after its purge.
inside "apt-get install -q -y -o Dpkg::Use-Pty=0 --download-only --no-install-recommends xvfb xauth strace $package" \
    >/dev/null || skip "the packages could not be downloaded (network?)"
apt_get install --no-install-recommends xvfb xauth strace >/dev/null
depends=$(dpkg-deb --field "$deb" Depends)
apt_get satisfy --no-install-recommends "'$depends'" >/dev/null
inside "useradd --create-home --shell /bin/bash player"
snapshot() {
    # Every path but the file systems of the kernel, scratch space and apt's and dpkg's own
    # records and logs.
    inside "find / -xdev \\( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
        -o -path /var/tmp -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache/apt \
        -o -path /var/cache/debconf -o -path /var/log \\) -prune -o -print" | LC_ALL=C sort
}
snapshot >"$before"

# Only the package is left to install, with nothing it recommends: what it depends on must be
# enough to run.
apt_get install --no-install-recommends "$package" >/dev/null || fail "apt-get install $package failed"

# The menu entry: its Exec, started in its Path, by a user of a desktop session.
entry=$(inside "cat /usr/share/applications/net.vork.VorkRace.desktop") ||
    fail "the package installed no menu entry"
exec_line=$(sed -n 's/^Exec=//p' <<<"$entry")
path_line=$(sed -n 's/^Path=//p' <<<"$entry")
[ -n "$exec_line" ] && [ -n "$path_line" ] || fail "the menu entry lacks Exec or Path:
$entry"
inside "install -d -m 0700 -o player -g player /run/user/1000"
inside "cd '$path_line' && runuser -u player -- env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games \
    HOME=/home/player USER=player LANG=C.UTF-8 XDG_RUNTIME_DIR=/run/user/1000 \
    xvfb-run -a -s '-screen 0 1280x1024x24' \
    strace -f -ff -qq -o /tmp/trace -e trace=openat,close \
    sh -c 'echo \$\$ >/tmp/game.pid; exec $exec_line 2>/tmp/stderr' 2>/tmp/xvfb-run.stderr" &
runner=$!

# The music opens f1.mid at the first tick, reads it whole and closes it, all on one thread (one
# trace file each, so that no other thread's calls split its lines).
read_whole() {
    awk 'FNR == 1 { opened = 0 }
         match($0, /^openat\(AT_FDCWD, "f1\.mid", [^)]*\) += [0-9]+$/) {
             fd = $0; sub(/.* = /, "", fd); opened = 1; next }
         opened && $0 ~ ("^close\\(" fd "\\) += 0") { print FILENAME; exit }' "$root"/tmp/trace.* 2>/dev/null
}
for _ in $(seq 1 1200); do
    [ -n "$(read_whole)" ] && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
done
[ -f "$root/tmp/game.pid" ] || fail "the game did not start: $(cat "$root"/tmp/*stderr 2>/dev/null)"
game=$(cat "$root/tmp/game.pid")
kill -0 "$game" 2>/dev/null || fail "the game ended by itself: $(cat "$root/tmp/stderr")"
[ -n "$(read_whole)" ] || fail "the game did not open and close f1.mid in 120 s; its calls on it:
$(grep -hF f1.mid "$root"/tmp/trace.* | head -n 5)"
echo "started from the menu entry: $exec_line in $path_line; opened and closed f1.mid"

# Ended as a session's end ends it.
kill -TERM "$game"
wait "$runner" || true
[ -s "$root/tmp/stderr" ] && fail "the game wrote on stderr:
$(cat "$root/tmp/stderr")"
echo "nothing on stderr"

apt_get purge vork-race >/dev/null || fail "apt-get purge vork-race failed"
if ! left=$(snapshot | LC_ALL=C comm -13 "$before" -) || [ -n "$left" ]; then
    fail "left after the purge:
$left"
fi
echo "the purge left no file"

# Each stand-in face is a family of the font files its package ships.
while IFS=$'\t' read -r family face_package; do
    case "$family" in '#'* | '') continue ;; esac
    found=$(inside "mkdir -p /tmp/faces && chown _apt /tmp/faces && cd /tmp/faces && apt-get download -q '$face_package' >/dev/null \
        && dpkg-deb -x ${face_package}_*.deb '$face_package' \
        && find '$face_package' -name '*.tt[fc]' -o -name '*.otf' -o -name '*.otc' | xargs -r fc-scan --format '%{family}\n'") ||
        fail "could not read the fonts of $face_package"
    tr ',' '\n' <<<"$found" | grep -qxF "$family" || fail "$face_package provides no family \"$family\", only:
$(sort -u <<<"$found")"
    echo "$face_package provides \"$family\""
done <"$faces"
echo "passed"
