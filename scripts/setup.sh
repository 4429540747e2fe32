# Shared by scripts/run and scripts/test: installs what a fresh Debian 12 machine lacks and
# builds into a folder. Sourced, not run.

VELMORA_PACKAGES=(cmake ninja-build g++ qt6-base-dev libqt6opengl6-dev qt6-serialport-dev qt6-charts-dev
    libbenchmark-dev fonts-dejavu-core fonts-liberation2)

velmora_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

velmora_install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# velmora_configure DIR [cmake options...]
velmora_configure() {
    local dir="$1"
    shift
    cmake -S "$velmora_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# velmora_build DIR [cmake options...]
velmora_build() {
    velmora_configure "$@"
    cmake --build "$1" --parallel
}
