# shellcheck shell=bash disable=SC2034
# Shared by scripts/run and scripts/test: installs what a fresh Debian 12 machine lacks and
# builds into a folder with the matching preset of CMakePresets.json. Sourced, not run.
# On a machine without apt-get nothing is installed: what is missing is named, and the
# scripts stop.

# What building and running the programs need: the compiler, CMake, Qt (whose CMake files ask
# pkg-config for xkbcommon), the fonts the windows are drawn with and the X11 platform plugin
# (scripts/run installs these only).
VELMORA_BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev libqt6opengl6-dev qt6-serialport-dev
    qt6-charts-dev pkgconf fonts-dejavu-core fonts-liberation2 qt6-qpa-plugins)
# And what the suite needs besides (the benchmarks Google Benchmark, the memory test's
# benchmark memtester beside ours; the window-manager test xvfb, openbox and x11-utils; the
# install and package checks desktop-file-utils to fontconfig; the walk over the accessibility
# bus at-spi2-core to python3-pyatspi; the farm's and the line's glue labgrid, pytest, ssh and
# LAVA's common tools; the package is built with dpkg-buildpackage on debhelper, which wants
# build-essential and dpkg's file locking, and served from a flat apt repository made with
# apt-utils and signed with gpg; the yield report's test reads its page in headless chromium).
VELMORA_TEST_PACKAGES=(libbenchmark-dev memtester libxml2-utils strace xvfb openbox x11-utils
    desktop-file-utils appstream man-db dpkg-dev file lintian fontconfig at-spi2-core
    dbus-daemon python3-pyatspi python3-labgrid python3-pytest openssh-client openssh-server
    lava-common build-essential debhelper libfile-fcntllock-perl apt-utils gpg chromium)
VELMORA_PACKAGES=("${VELMORA_BUILD_PACKAGES[@]}" "${VELMORA_TEST_PACKAGES[@]}")

velmora_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The command by which a package shows itself on a machine without dpkg; libraries and fonts
# show themselves only when CMake looks for them.
declare -A velmora_command_of=([cmake]=cmake [ninja-build]=ninja [g++]=c++
    [desktop-file-utils]=desktop-file-validate [appstream]=appstreamcli [man-db]=man
    [dpkg-dev]=dpkg-buildpackage [debhelper]=dh [apt-utils]=apt-ftparchive [gpg]=gpg [file]=file
    [xvfb]=Xvfb [xauth]=xauth [imagemagick]=convert
    [xdotool]=xdotool [x11-utils]=xwininfo [openbox]=openbox [strace]=strace [lintian]=lintian
    [fontconfig]=fc-match [dbus-daemon]=dbus-run-session [memtester]=memtester
    [chromium]=chromium)

velmora_has_apt() {
    command -v apt-get >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1
}

# What to install on the distributions without apt-get (see README.md, "Other distributions").
velmora_package_hint() {
    local id=""
    [ -r /etc/os-release ] && id="$(. /etc/os-release && echo "${ID:-} ${ID_LIKE:-}")"
    echo "Install the build's packages with your package manager, then run this again:"
    case "$id" in
    *fedora* | *rhel*)
        echo "  sudo dnf install cmake ninja-build gcc-c++ qt6-qtbase-devel qt6-qtserialport-devel qt6-qtcharts-devel google-benchmark-devel dejavu-sans-fonts desktop-file-utils appstream man-db dpkg file" ;;
    *arch*)
        echo "  sudo pacman -S --needed cmake ninja gcc qt6-base qt6-serialport qt6-charts benchmark ttf-dejavu desktop-file-utils appstream man-db dpkg file" ;;
    *suse*)
        echo "  sudo zypper install cmake ninja gcc-c++ qt6-base-devel qt6-serialport-devel qt6-charts-devel benchmark-devel dejavu-fonts desktop-file-utils AppStream man dpkg file" ;;
    *)
        echo "  CMake 3.25 or later, Ninja, a C++20 compiler (GCC 12 or Clang 15), Qt 6.4 or later"
        echo "  with its Widgets, SerialPort, Charts and Test modules; for the tests also Google"
        echo "  Benchmark, desktop-file-utils, AppStream, man-db, dpkg and file." ;;
    esac
}

# velmora_install_missing DEBIAN-PACKAGE...
velmora_install_missing() {
    if ! velmora_has_apt; then
        local missing=() pkg
        for pkg in "$@"; do
            local command="${velmora_command_of[$pkg]:-}"
            if [ -n "$command" ] && ! command -v "$command" >/dev/null 2>&1; then
                missing+=("$command")
            fi
        done
        if [ ${#missing[@]} -gt 0 ]; then
            echo "This machine has no apt-get, so nothing can be installed for you. Missing: ${missing[*]}" >&2
            velmora_package_hint >&2
            exit 1
        fi
        return 0
    fi
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    # On standard error, as all the set-up says: standard output is the program's.
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# velmora_real_path PATH: PATH with its links resolved, or PATH itself where it is gone.
velmora_real_path() {
    realpath -m -- "$1" 2>/dev/null || echo "$1"
}

# velmora_cached DIR NAME: the value of the internal entry NAME in DIR's CMake cache.
velmora_cached() {
    sed -n "s/^$2:INTERNAL=//p" "$1/CMakeCache.txt" 2>/dev/null
}

# velmora_configured_here DIR: DIR holds a CMake cache made for these sources in DIR itself,
# not one that a moved or copied clone brought along.
velmora_configured_here() {
    [ -f "$1/CMakeCache.txt" ] &&
        [ "$(velmora_real_path "$(velmora_cached "$1" CMAKE_HOME_DIRECTORY)")" = "$(velmora_real_path "$velmora_root")" ] &&
        [ "$(velmora_real_path "$(velmora_cached "$1" CMAKE_CACHEFILE_DIR)")" = "$(velmora_real_path "$1")" ]
}

# velmora_configure DIR [cmake options...]: build/ takes the developer preset, build-sanitize/
# the sanitizer preset, build-release/ the release preset; any other folder the developer's.
velmora_configure() {
    local dir="$1"
    shift
    local preset=developer
    case "$(basename "$dir")" in
    build-sanitize) preset=sanitize ;;
    build-release) preset=release ;;
    esac
    # A clone that was moved or copied keeps build folders whose cache names the old folders,
    # and CMake refuses to use such a cache: start it afresh instead.
    local fresh=()
    if [ -f "$dir/CMakeCache.txt" ] && ! velmora_configured_here "$dir"; then
        echo "$dir was configured for the sources in $(velmora_cached "$dir" CMAKE_HOME_DIRECTORY); configuring it afresh for $velmora_root" >&2
        fresh=(--fresh)
    fi
    if ! cmake "${fresh[@]}" -S "$velmora_root" -B "$dir" --preset "$preset" "$@" >/dev/null; then
        velmora_has_apt || velmora_package_hint >&2
        return 1
    fi
}

# velmora_build DIR [cmake options...]
velmora_build() {
    velmora_configure "$@"
    cmake --build "$1" --parallel
}
