# shellcheck shell=bash
# The namespace head's sandbox (heads/namespace.sh), where the updater runs:
# its apt and dpkg sandbox, its ssh access to the module, its services and
# its device files. Built on the host under $STATE/head, then put in place
# inside the head's namespaces.

HEAD_PACKAGES=(marlix4-dh marlix4-rh)

# $1: the head's directory, $STATE/head.
build_head_sandbox() {
    local head=$1
    mkdir -p "$head/bin" "$head/services" "$head/ssh" "$head/fonts" "$head/old-packages"
    write_apt_sandbox "$head"
    install_fake_services "$head"
    install_sandbox_dpkg "$head"
    write_device_files "$head"
    local package
    for package in "${HEAD_PACKAGES[@]}"; do
        build_head_package "$package" "$HEAD_INSTALLED" "$head/old-packages" "$STATE/build" \
            installable "$(planned_maintainer_scripts)"
    done
}

# apt and dpkg for real, with every directory they write in the sandbox:
# state, lists, cache, configuration, log, the dpkg database and the root
# that dpkg installs into. The only source is the update drive.
write_apt_sandbox() {
    local head=$1
    local apt=$head/apt root=$head/root
    mkdir -p "$apt/etc/apt.conf.d" "$apt/etc/preferences.d" "$apt/etc/sources.list.d" "$apt/etc/trusted.gpg.d" \
        "$apt/state/lists/partial" "$apt/cache/archives/partial" \
        "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$root/var/log/apt"
    touch "$root/var/lib/dpkg/status"
    echo "deb [trusted=yes] file:/root/USB_MOUNT/debs ./" >"$apt/etc/sources.list"
    cat >"$apt/apt.conf" <<CONF
Dir::Etc "$apt/etc/";
Dir::Etc::main "apt.conf";
Dir::Etc::parts "apt.conf.d/";
Dir::Etc::sourcelist "sources.list";
Dir::Etc::sourceparts "sources.list.d/";
Dir::Etc::preferences "preferences";
Dir::Etc::preferencesparts "preferences.d/";
Dir::Etc::trusted "trusted.gpg";
Dir::Etc::trustedparts "trusted.gpg.d/";
Dir::State "$apt/state/";
Dir::State::lists "lists/";
Dir::State::status "$root/var/lib/dpkg/status";
Dir::Cache "$apt/cache/";
Dir::Cache::archives "archives/";
Dir::Log "$root/var/log/apt/";
Dir::Bin::dpkg "$head/bin/dpkg";
APT::Update::Pre-Invoke { "$root/var/lib/instrument-points/announce apt-update"; };
DPkg::Options { "--root=$root"; "--admindir=$root/var/lib/dpkg"; "--log=$root/var/log/dpkg.log"; };
APT::Sandbox::User "root";
Acquire::Languages "none";
CONF
}

install_fake_services() {
    local head=$1
    local services=$head/services program
    for program in systemctl run-as-service; do
        sed "s|@SERVICES_DIR@|$services|" "$SIM_DIR/head/$program" >"$head/bin/$program"
        chmod 0755 "$head/bin/$program"
    done
    printf 'DRUV_STOP_SECONDS=%s\nDRUV_START_SECONDS=%s\n' "$DRUV_STOP_SECONDS" "$DRUV_START_SECONDS" >"$services/settings"
    : >"$services/journal"
    reset_services_after_boot "$head"
}

# After a boot the instrument application runs and the updater does not.
reset_services_after_boot() {
    local services=$1/services
    echo active >"$services/druv.state"
    echo inactive >"$services/druv-updater.state"
    rm -f "$services/druv-updater.pid"
}

# Plain dpkg and dpkg-query on the head (first on its PATH) act on the
# sandbox, as they act on the instrument's own database there.
install_sandbox_dpkg() {
    local head=$1 program
    for program in dpkg dpkg-query; do
        sed "s|@ROOT@|$head/root|" "$SIM_DIR/head/$program" >"$head/bin/$program"
        chmod 0755 "$head/bin/$program"
    done
}

write_device_files() {
    local head=$1
    printf '[General]\nQuarnLanguage=%s\n' "$LANGUAGE" >"$head/language.ini"
    local font
    for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf; do
        [[ -f $font ]] && cp "$font" "$head/fonts/"
    done
    return 0
}

# The head reaches the module with a key of its own and knows the module's
# host key, so ssh and scp never ask anything. $1: the head's directory,
# $2 the module's.
write_head_ssh_access() {
    local head=$1 module=$2
    ssh-keygen -q -t ed25519 -N '' -C head@instrument -f "$head/ssh/id_ed25519"
    printf '192.168.9.2 %s\n' "$(cut -d' ' -f1,2 "$module/ssh/ssh_host_ed25519_key.pub")" >"$head/ssh/known_hosts"
    cat >"$head/ssh/config" <<'CONF'
Host 192.168.9.2
    BatchMode yes
    StrictHostKeyChecking yes
    UserKnownHostsFile /root/.ssh/known_hosts
    GlobalKnownHostsFile /dev/null
    IdentityFile /root/.ssh/id_ed25519
    IdentitiesOnly yes
    LogLevel ERROR
CONF
    cp "$head/ssh/id_ed25519.pub" "$module/ssh/authorized_keys"
}

# Powers the head on: its own view of the file system (the drive mounted,
# /run empty) and its loopback. The link comes from link_units.
power_on_head_view() {
    local expose_args=() path
    for path in "${EXPOSE[@]}"; do
        expose_args+=(--expose "$path")
    done
    [[ -n $HOST_X_SOCKET ]] && expose_args+=(--host-x-socket "$HOST_X_SOCKET")
    in_unit head "$SIM_DIR/head/prepare-namespace" "$STATE" "${expose_args[@]}"
    in_unit head ip link set lo up
}

# An earlier refresh of this drive, whose index a power cut then tore: the
# InRelease naming it survived, the index kept its size, but the blocks the
# page cache held never reached the disk and read as zeros. apt takes the
# unchanged InRelease as the sign that its copy is current.
tear_sandbox_drive_lists() {
    local environment file size torn=0
    mapfile -t environment < <(sandbox_environment "$OUTPUT")
    in_unit head env -i "${environment[@]}" apt-get update >>"$STATE/log/head-setup.log" 2>&1 ||
        die "the head's earlier refresh of the drive failed; see $STATE/log/head-setup.log"
    for file in "$STATE/head/apt/state/lists/"_root_USB%5fMOUNT_debs_*_Packages; do
        [[ -f $file ]] || continue
        size=$(stat -c %s "$file")
        truncate -s 0 "$file" && truncate -s "$size" "$file" && torn=$((torn + 1))
    done
    ((torn > 0)) || die "the head's earlier refresh left no index of the drive to tear"
}

# The image's locale for its services, when it is not C.UTF-8 (which glibc
# has built in): compiled from the host's locale sources into $1/locales,
# which LOCPATH names.
build_head_locale() {
    [[ $HEAD_LOCALE != C.UTF-8 ]] || return 0
    local name=${HEAD_LOCALE%.UTF-8}
    [[ -f /usr/share/i18n/locales/$name ]] ||
        die "$SCENARIO: no locale source /usr/share/i18n/locales/$name (Debian's package locales has them)"
    mkdir -p "$1/locales"
    localedef -i "$name" -f UTF-8 "$1/locales/$HEAD_LOCALE" >>"$STATE/log/head-setup.log" 2>&1 ||
        die "localedef could not make $HEAD_LOCALE; see $STATE/log/head-setup.log"
}

# The environment the instrument gives the command: the fake service
# manager first on PATH, apt pointed at the sandbox, the image's locale and
# nothing of the caller's display. $1: where the front end leaves its files.
sandbox_environment() {
    local run_output=$1
    [[ ! -d $STATE/head/locales ]] || echo "LOCPATH=$STATE/head/locales"
    printf '%s\n' \
        "PATH=$STATE/head/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
        "APT_CONFIG=$STATE/head/apt/apt.conf" \
        "HOME=/root" \
        "USER=root" \
        "LANG=$HEAD_LOCALE" \
        "XDG_RUNTIME_DIR=/tmp/runtime-root" \
        "SIM_DIR=$SIM_DIR" \
        "SIM_HEAD=namespace" \
        "SIM_HEAD_ROOT=$STATE/head/root" \
        "SIM_OUTPUT=$run_output" \
        "SIM_HEAD_CLOCK=$HEAD_CLOCK" \
        "SIM_SCREEN=$HEAD_SCREEN" \
        "TERM=${TERM:-dumb}"
}
