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

install_missing() {
    local wanted missing=()
    mapfile -t wanted < <(cat "$@" | grep -v -e '^#' -e '^[[:space:]]*$')
    for package in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
        echo "${0##*/}: these packages are missing and installing them needs root:" \
            "run 'apt-get install ${missing[*]}' as root, then run this again." >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    # A new machine's own updates may hold dpkg's lock for a while: wait for it, don't fail.
    local wait=(-o DPkg::Lock::Timeout=600)
    as_root apt-get "${wait[@]}" update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -y -q "${missing[@]}"
}
