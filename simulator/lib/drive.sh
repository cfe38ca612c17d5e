# shellcheck shell=bash
# The prepared USB drive: a flat Debian repository with both head packages
# in debs/, and one directory per module version in debs/VEXA/armhf/.

compose_drive() {
    local drive=$STATE/drive
    local repository=$drive/debs
    mkdir -p "$repository"
    build_drive_head_packages "$repository"
    write_package_index "$repository"

    local version
    for version in $MODULE_ON_DRIVE; do
        build_module_release "$version" "$MODULE_INSTALL_SCRIPT" "$repository/VEXA/armhf/$version" "$STATE/build"
    done
}

# Both head packages at the drive's version, as the scenario makes them,
# into directory $1.
build_drive_head_packages() {
    local into=$1 package scripts
    scripts=$(planned_maintainer_scripts)
    for package in marlix4-dh marlix4-rh; do
        build_head_package "$package" "$HEAD_ON_DRIVE" "$into" "$STATE/build" "$HEAD_PACKAGE" "$scripts" "$HEAD_PACKAGE_MB"
    done
}

write_package_index() {
    local repository=$1
    if [[ $DRIVE_INDEX == garbled ]]; then
        printf 'this drive was written by a tool that crashed half-way\n' >"$repository/Packages"
        return
    fi
    (cd "$repository" && dpkg-scanpackages . 2>/dev/null | gzip -9n >Packages.gz)
}

# The directory whose files the updater must upload: the first one that ls
# lists, as the updater's own listing of the drive does.
first_module_directory_on_drive() {
    local first
    first=$(ls "$STATE/drive/debs/VEXA/armhf/" 2>/dev/null | head -n 1)
    [[ -n $first ]] && printf '%s' "$STATE/drive/debs/VEXA/armhf/$first"
}
