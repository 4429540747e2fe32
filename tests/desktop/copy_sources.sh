# shellcheck shell=bash
# velmora_copy_sources SOURCE_DIR FOLDER: the clone's files as they are now into FOLDER, new
# ones included, deleted ones left out; outside git, all but what .gitignore names (the build
# folders and what a package build leaves in debian/, its own build tree among them). Sourced.
velmora_copy_sources() {
    mkdir -p "$2"
    if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$1" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
            xargs -0 cp --parents -t "$2")
    else
        (cd "$1" && tar --exclude='./build' --exclude='./build-*' --exclude=./debian/build \
            --exclude=./debian/.debhelper --exclude=./debian/debhelper-build-stamp \
            --exclude=./debian/files --exclude='./debian/*.substvars' \
            --exclude='./debian/velmora-bench-tools*' --exclude=./debian/tmp -cf - .) |
            tar -C "$2" -xf -
    fi
}
