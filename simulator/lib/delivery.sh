# shellcheck shell=bash
# The real pieces of a delivery (instrument --package DEB --signing-home DIR):
# the head's sandbox carries the updater package built by this project (its
# unit, its apt source entry, its keyring), the updater is started the way
# the unit says, and the drive is made by scripts/make-update-drive from the
# simulator's head packages and module releases, signed with the run's key
# (the one the package's keyring holds), then changed as the scenario says.

PACKAGE_DEB=""
SIGNING_HOME=""

check_delivery_options() {
    one_of NEEDS_PACKAGE yes no
    one_of DRIVE_CHANGE none unsigned index-changed package-changed archive-changed manifest-by-stranger
    one_of HEAD_KEYRING installed absent
    if [[ -z $PACKAGE_DEB ]]; then
        [[ $NEEDS_PACKAGE != yes ]] || die "scenario $SCENARIO needs --package and --signing-home"
        return 0
    fi
    [[ -f $PACKAGE_DEB ]] || die "--package: no file $PACKAGE_DEB"
    [[ -d $SIGNING_HOME ]] || die "--package needs --signing-home, the GNUPGHOME with the key the package trusts"
    PACKAGE_DEB=$(readlink -f "$PACKAGE_DEB")
    SIGNING_HOME=$(readlink -f "$SIGNING_HOME")
}

# The package DEB and the GNUPGHOME of its drive key that the head kind
# brings along (the VM image's), as --package and --signing-home would.
use_delivery() {
    PACKAGE_DEB=$1
    SIGNING_HOME=$2
}

signing_key_of() {
    GNUPGHOME=$1 gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}

compose_signed_drive() {
    local files=$STATE/maker-files arguments=() deb version
    mkdir -p "$files" "$STATE/drive"
    build_drive_head_packages "$files"
    for deb in "$files"/*.deb; do
        arguments+=(--deb "$deb")
    done
    for version in $MODULE_ON_DRIVE; do
        build_module_release "$version" "$MODULE_INSTALL_SCRIPT" "$files/vexa/$version" "$STATE/build"
        arguments+=(--module "$version" "$files/vexa/$version")
    done
    GNUPGHOME=$SIGNING_HOME "$PROJECT_DIR/scripts/make-update-drive" --key "$(signing_key_of "$SIGNING_HOME")" \
        "${arguments[@]}" "$STATE/drive" >>"$STATE/log/drive.log" 2>&1 ||
        die "the drive builder failed; see $STATE/log/drive.log"
    change_drive_after_signing "$STATE/drive/debs"
    # A tool that crashed half-way after signing: apt finds the index changed.
    if [[ $DRIVE_INDEX == garbled ]]; then
        printf 'this drive was written by a tool that crashed half-way\n' >"$STATE/drive/debs/Packages"
        rm -f "$STATE/drive/debs/Packages.gz"
    fi
}

# What an attacker (or a careless hand) did to the drive after the maker
# signed it.
change_drive_after_signing() {
    local repository=$1 file
    case $DRIVE_CHANGE in
    none) ;;
    unsigned) rm -f "$repository/InRelease" "$repository/Release.gpg" "$repository"/VEXA/armhf/*/Manifest.sig ;;
    index-changed)
        printf '\nPackage: marlix4-dh\nVersion: 9.9.9\nArchitecture: all\nFilename: ./marlix4-dh_4.2.0_all.deb\n' \
            >>"$repository/Packages"
        rm -f "$repository/Packages.gz"
        ;;
    package-changed)
        for file in "$repository"/marlix4-*.deb; do
            printf 'x' >>"$file"
        done
        ;;
    archive-changed) printf 'x' >>"$(first_module_directory_on_drive)/OSUpgrade.zip" ;;
    manifest-by-stranger)
        local stranger=$STATE/stranger-gnupg
        install -d -m 0700 "$stranger"
        GNUPGHOME=$stranger gpg --batch --quiet --passphrase '' \
            --quick-gen-key 'Stranger <stranger@quarn.invalid>' ed25519 sign never 2>/dev/null
        for file in "$repository"/VEXA/armhf/*/Manifest; do
            GNUPGHOME=$stranger gpg --batch --yes --quiet --armor --detach-sign -o "$file.sig" "$file"
        done
        GNUPGHOME=$stranger gpgconf --kill all
        ;;
    esac
}

# The head's image brings what the package needs (apt, gpgv, ssh, Qt): the
# host's own, which the sandbox's database does not list. One stand-in
# package provides each dependency at the host's version, so that dpkg and
# apt find the package's dependencies met, as on an instrument. $1: the
# stand-in package to make, $2: the updater package.
build_image_base() {
    local into=$1 deb=$2 tree=$STATE/build/instrument-image provides=() dependency name version
    while read -r dependency; do
        name=${dependency%% *}
        name=${name%%:*}
        version=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || die "the host lacks $name, which the package needs"
        provides+=("$name (= $version)")
    done < <(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/^ *//; s/ *$//' | grep .)
    mkdir -p "$tree/DEBIAN"
    local IFS=,
    printf 'Package: instrument-image\nVersion: 1\nArchitecture: all\nMaintainer: Instrument simulator <simulator@quarn.invalid>\nProvides: %s\nDescription: the libraries and tools of the head image (simulated)\n' \
        "${provides[*]}" >"$tree/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$tree" "$into" >/dev/null
}

# The package $1 by dpkg into the namespace head's sandbox root, as the
# image's maker would install it (the package has no postinst). An
# instrument without the keyring is an image without it and without the
# source entry that names it: apt keeps the image's own source (the
# sandbox's sources.list).
install_package_in_sandbox() {
    local deb=$1 root=$STATE/head/root apt=$STATE/head/apt exclusions=()
    if [[ $HEAD_KEYRING == absent ]]; then
        exclusions=(--path-exclude=/usr/share/keyrings/* --path-exclude=/etc/apt/sources.list.d/*)
    fi
    build_image_base "$STATE/build/instrument-image.deb" "$deb"
    in_unit head dpkg --root="$root" --admindir="$root/var/lib/dpkg" --log="$root/var/log/dpkg.log" \
        "${exclusions[@]}" --install "$STATE/build/instrument-image.deb" "$deb" >>"$STATE/log/head-setup.log" 2>&1 ||
        die "installing $deb into the head's sandbox failed; see $STATE/log/head-setup.log"
    if [[ $HEAD_KEYRING == installed ]]; then
        : >"$apt/etc/sources.list"
        printf 'Dir::Etc::sourceparts "%s/etc/apt/sources.list.d/";\n' "$root" >>"$apt/apt.conf"
    fi
    # The head sees the package's keyrings where the source entry and the
    # updater look for them; the host's stay out of its sight.
    mkdir -p "$root/usr/share/keyrings"
    in_unit head mount --bind -o ro "$root/usr/share/keyrings" /usr/share/keyrings
}
