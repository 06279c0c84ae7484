# Sourced by the set-up scripts: installs the packages of the lists named that are not installed
# yet, with sudo when not root.
install_missing() {
    local wanted missing=()
    mapfile -t wanted < <(cat "$@" | grep -v -e '^#' -e '^[[:space:]]*$')
    for package in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "${0##*/}: these packages are missing and installing them needs root:" \
                "run 'apt-get install ${missing[*]}' as root, then run this again." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # A new machine's own updates may hold dpkg's lock for a while: wait for it, don't fail.
    local wait=(-o DPkg::Lock::Timeout=600)
    "${sudo[@]}" apt-get "${wait[@]}" update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -q "${missing[@]}"
}
