#!/bin/sh
# Install script of a Vexa module release that rewrites the module's files in
# place: the old software is erased before the new one is unpacked, so a
# module that loses power in between comes back with an empty version file.
set -e
: >/root/App/AppExe/version.txt
/var/lib/instrument-points/announce install-script
unzip -o -q /root/OSUpgrade.zip -d /
sync
: >/run/vexa/restart-request
echo "Vexa module software installed; the module restarts"
