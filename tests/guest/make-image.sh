#!/bin/bash
# Builds the guest that the device tests boot: Debian's own kernel (the one linux-image-amd64
# depends on) with its parport, ppdev, 9p and USB serial (xHCI, ftdi_sio) modules, and a busybox
# initramfs. Everything comes from Debian's packages at test time and is kept in the cache
# directory, never in the tree.
#
# Usage: make-image.sh CACHE_DIR
# Leaves CACHE_DIR/vmlinux and CACHE_DIR/initramfs.cpio. Exit 77 when the kernel package cannot
# be had (no apt, no network) and no earlier image is cached; any other failure exits 1.
set -euo pipefail

cache=${1:?usage: make-image.sh CACHE_DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# Modules the guest loads; their own dependencies are added from each module's depends= field.
wanted="parport parport_pc ppdev virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev
virtio_pci netfs fscache 9pnet 9pnet_virtio 9p usb-common usbcore xhci-hcd xhci-pci usbserial
ftdi_sio"
# Modules the guest has but does not load: the tests load them (lp, the printer driver that
# shares the parallel port). They depend only on modules in the list above.
spare="lp"

skip() {
    echo "guest image: $*" >&2
    exit 77
}
die() {
    echo "guest image: $*" >&2
    exit 1
}

# Two tests may ask for the image at once; the second waits and then finds it ready.
exec 9>"$cache/.lock"
flock 9

have_image() { [ -s "$cache/vmlinux" ] && [ -s "$cache/initramfs.cpio" ]; }

command -v apt-cache >/dev/null || {
    have_image && exit 0
    skip "apt-cache not found: the guest kernel comes from Debian's packages, so this needs Debian"
}
pkg=$( (apt-cache depends linux-image-amd64 2>/dev/null || true) |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n1)
if [ -z "$pkg" ]; then
    have_image && exit 0
    skip "apt-cache does not know linux-image-amd64; run 'apt-get update' and try again"
fi
stamp="$pkg $(cat "$here/init" "$0" | sha256sum | cut -d' ' -f1)"
if have_image && [ "$(cat "$cache/stamp" 2>/dev/null)" = "$stamp" ]; then
    exit 0
fi

bb=$(command -v busybox || true)
[ -n "$bb" ] || die "busybox not found: install busybox-static (tools/install-deps.sh test)"
# A dynamically linked busybox cannot run in an initramfs that has no C library.
if readelf -l "$bb" | grep -q 'program interpreter'; then
    die "$bb is dynamically linked: install busybox-static (tools/install-deps.sh test)"
fi

work="$cache/build.$$"
rm -rf "$work"
mkdir -p "$work/deb" "$work/fs"
trap 'rm -rf "$work"' EXIT

debs=("$cache/${pkg}"_*.deb)
deb=""
[ -e "${debs[0]}" ] && deb=${debs[0]}
if [ -z "$deb" ]; then
    echo "guest image: downloading $pkg" >&2
    if ! (cd "$work/deb" && apt-get download -q "$pkg" >/dev/null 2>"$work/apt.log"); then
        cat "$work/apt.log" >&2
        have_image && {
            echo "guest image: download failed, using the cached image" >&2
            exit 0
        }
        skip "could not download $pkg from the Debian mirror (no network?)"
    fi
    rm -f "$cache"/linux-image-*.deb
    mv "$work"/deb/*.deb "$cache/"
    debs=("$cache/${pkg}"_*.deb)
    deb=${debs[0]}
fi

kver=${pkg#linux-image-}
moddir="lib/modules/$kver/kernel"
# Each pass through the package decompresses all of it, so take every missing module in one go:
# the wanted ones first, then whatever they depend on, until nothing is missing.
extract() { dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work/fs" --wildcards "$@"; }
find_module() { find "$work/fs/$moddir" -name "$1.ko" 2>/dev/null | head -n1; }
declare -A seen=()
missing="$wanted $spare"
first=("./boot/vmlinuz-$kver")
while [ -n "$missing" ]; do
    patterns=()
    for m in $missing; do
        seen[$m]=1
        patterns+=("./$moddir/*/$m.ko" "./$moddir/*/$m.ko.xz" "./$moddir/*/$m.ko.zst")
    done
    extract "${first[@]}" "${patterns[@]}" 2>/dev/null || true
    first=()
    find "$work/fs" -name '*.ko.xz' -exec xz -d {} +
    find "$work/fs" -name '*.ko.zst' -exec zstd -q -d --rm {} +
    next=""
    for m in $missing; do
        p=$(find_module "$m")
        [ -n "$p" ] || die "module $m is not in $pkg"
        for dep in $(tr '\0' '\n' <"$p" | sed -n 's/^depends=//p' | tr ',' ' '); do
            [ -n "${seen[$dep]:-}" ] || next="$next $dep"
        done
    done
    missing=$(echo "$next" | tr ' ' '\n' | sort -u | tr '\n' ' ' | sed 's/^ *//; s/ *$//')
done

# Load order: every module after the ones it depends on.
order=()
declare -A placed=()
place() {
    local m=$1 dep
    [ -n "${placed[$m]:-}" ] && return 0
    placed[$m]=1
    for dep in $(tr '\0' '\n' <"$(find_module "$m")" | sed -n 's/^depends=//p' | tr ',' ' '); do
        place "$dep"
    done
    order+=("$m.ko")
}
for m in $wanted; do
    place "$m"
done

# A plain vmlinux boots without the decompressor, seconds sooner under emulation.
vmlinuz="$work/fs/boot/vmlinuz-$kver"
decompress() {
    local magic=$1 tool=$2 off
    for off in $(LC_ALL=C grep -obUaP "$magic" "$vmlinuz" | cut -d: -f1); do
        tail -c +$((off + 1)) "$vmlinuz" | $tool >"$work/vmlinux" 2>/dev/null || true
        if [ "$(head -c 4 "$work/vmlinux" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; then
            return 0
        fi
    done
    return 1
}
decompress '\xfd7zXZ\x00' 'xz -dc' || decompress '\x28\xb5\x2f\xfd' 'zstd -dc' ||
    decompress '\x1f\x8b\x08' 'gzip -dc' || die "cannot decompress vmlinuz-$kver"

# The initramfs: busybox, the modules in load order, and /init.
root="$work/root"
mkdir -p "$root/bin" "$root/lib/modules" "$root/proc" "$root/sys" "$root/dev" "$root/host" \
    "$root/results"
cp "$bb" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
cp "$here/init" "$root/init"
chmod 755 "$root/init"
for m in "${order[@]}"; do
    cp "$(find_module "${m%.ko}")" "$root/lib/modules/"
    echo "$m" >>"$root/lib/modules/order"
done
mkdir -p "$root/lib/modules/spare"
for m in $spare; do
    cp "$(find_module "$m")" "$root/lib/modules/spare/"
done
(cd "$root" && find . | LC_ALL=C sort | "$bb" cpio -o -H newc 2>/dev/null) >"$work/initramfs.cpio"

mv "$work/vmlinux" "$cache/vmlinux"
mv "$work/initramfs.cpio" "$cache/initramfs.cpio"
echo "$stamp" >"$cache/stamp"
echo "guest image: $pkg ready in $cache" >&2
