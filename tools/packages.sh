# Sourced by the set-up scripts: installs the packages of the lists named that are not installed
# yet, with sudo when not root.

# Runs a command as root: as it is for root, through sudo for anyone else.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "${0##*/}: this needs root: run '$*' as root, then run this again." >&2
        exit 1
    fi
}

# The locks that apt and dpkg take: the package lists' (apt-get update), the downloads' and
# dpkg's. DPkg::Lock::Timeout waits for dpkg's alone, so a desktop's own update service, which
# holds the lists' lock in the first minutes after boot, would fail apt-get update at once.
package_locks=(/var/lib/apt/lists/lock /var/cache/apt/archives/lock /var/lib/dpkg/lock-frontend
    /var/lib/dpkg/lock)

# The first of those locks that a process holds, as "PATH PID", from the kernel's list of locks
# (readable by anyone, unlike the lock files): apt and dpkg take fcntl locks, which flock cannot see.
held_package_lock() {
    local lock id
    for lock in "${package_locks[@]}"; do
        [ -e "$lock" ] || continue
        # /proc/locks names a file by its device's major:minor in hex and its inode.
        id="$(stat -c '%Hd %Ld %i' "$lock")" || continue
        local want pid
        # shellcheck disable=SC2086 # three numbers
        want="$(printf '%02x:%02x:%s' $id)"
        pid="$(awk -v want="$want" '$2 == "POSIX" || $2 == "OFDLCK" || $2 == "FLOCK" {
                if ($6 == want) { print $5; exit } }' /proc/locks)"
        if [ -n "$pid" ]; then
            echo "$lock $pid"
            return 0
        fi
    done
    return 1
}

# Waits until no process holds a package lock, saying once what it waits for.
wait_for_package_locks() {
    local held said=""
    while held="$(held_package_lock)"; do
        if [ -z "$said" ]; then
            local pid="${held#* }" name
            name="$(cat "/proc/$pid/comm" 2>/dev/null || echo "a process")"
            echo "Waiting for $name (pid $pid) to free ${held% *}, the package manager's lock."
            said=1
        fi
        sleep 2
    done
}

# apt-get as root once the locks are free; taken again if another apt took them first.
apt_get() {
    local status
    for _ in 1 2 3 4 5; do
        wait_for_package_locks
        status=0
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" || status=$?
        if [ "$status" -eq 0 ] || ! held_package_lock >/dev/null; then
            return "$status"
        fi
    done
    return "$status"
}

# The packages of the lists named (one a line, # for comments) that are not installed.
missing_packages() {
    local package
    while read -r package; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package"
        fi
    done < <(cat "$@" | grep -v -e '^#' -e '^[[:space:]]*$')
}

# Installs the missing packages of the lists named, without the packages that they merely
# recommend: the lists name everything the game and its tests use. Leaves in packages_installed
# how many it installed.
packages_installed=0
install_missing() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    packages_installed=${#missing[@]}
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
        echo "${0##*/}: these packages are missing and installing them needs root:" \
            "run 'apt-get install --no-install-recommends ${missing[*]}' as root, then run this again." >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt_get update -q
    # The downloaded .debs go once installed, as apt's own front end does it (apt-get keeps them).
    apt_get install -y -q --no-install-recommends -o APT::Keep-Downloaded-Packages=false "${missing[@]}"
}
