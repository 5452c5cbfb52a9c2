#!/bin/sh
# Makes a fresh Debian root from this machine's own Debian mirror and installs the package into it
# the way a user does: apt from the package file.
#
#   make-fresh-root.sh <root folder, not yet there> <velmo_*.deb>
#
# Exits 77 after a line "SKIPPED: <why>" where that cannot be done here.
set -eu

root=$1
deb=$2

skip() {
    echo "SKIPPED: $*"
    exit 77
}

[ "$(id -u)" -eq 0 ] || skip "making a root with mmdebstrap needs root here"
command -v mmdebstrap >/dev/null 2>&1 || skip "mmdebstrap is not installed (./dev package installs it)"
[ -f "$deb" ] || { echo "no package at $deb" >&2; exit 1; }
. /etc/os-release
[ -n "${VERSION_CODENAME:-}" ] || skip "/etc/os-release names no release"

# The machine's Debian sources (mirror, suites, components); other vendors' are left out, as the
# new root has none of their keys.
sources=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Identifier: Packages' 'Origin: Debian' | sort -u |
    awk '{ key = $1 " " $2; parts[key] = parts[key] " " $3 }
         END { for (k in parts) print "deb " k parts[k] }')
[ -n "$sources" ] || skip "apt knows no Debian mirror here (apt-get update first)"

first=$(echo "$sources" | head -n 1)
mirror=$(echo "$first" | cut -d' ' -f2)
suite=$(echo "$first" | cut -d' ' -f3)
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
/usr/lib/apt/apt-helper download-file "${mirror%/}/dists/$suite/InRelease" "$probe" \
    >/dev/null 2>&1 || skip "the mirror $mirror cannot be reached"

# systemd joins the root so units can be asked about as on a desktop.
mmdebstrap --variant=apt --include=systemd \
    --customize-hook="copy-in $deb /tmp" \
    --customize-hook='chroot "$1" sh -c "cd /tmp && apt install -y ./velmo_*.deb"' \
    "$VERSION_CODENAME" "$root" "$sources"
