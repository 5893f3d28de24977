#!/bin/sh
# The Debian package from outside: made from this build, checked by Debian's validators and
# lintian, unpacked into a scratch root, and the program it installs run as an unprivileged
# user under Xvfb, saving from its settings window into ~/.config/vadazu/Paramet.ini.
# Usage: check.sh BUILD_DIR PROGRAM_TESTS
set -eu
build=$1
program_tests=$2

work=$(mktemp -d /tmp/vadazu-package-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# The unprivileged user runs the program from here.
chmod 755 "$work"
fail() {
    echo "package: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/vadazu_*.deb)
echo "package: $(basename "$deb")"

# Errors fail; warnings are shown.
status=0
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v "running with root privileges" "$work/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libpulse0 libsystemd0; do
    case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/vadazu usr/share/applications/vadazu.desktop \
    usr/share/metainfo/org.vadazu.vadazu.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/vadazu.svg usr/share/man/man1/vadazu.1.gz \
    usr/share/doc/vadazu/copyright usr/share/doc/vadazu/changelog.gz; do
    [ -f "$root/$f" ] || fail "missing /$f"
done

# The version is written in four places; they agree with the package's.
version=$(dpkg-deb -f "$deb" Version)
zcat "$root/usr/share/doc/vadazu/changelog.gz" | head -n 1 | grep -qF "vadazu ($version)" ||
    fail "the changelog's last entry is not $version"
grep -qF "<release version=\"$version\"" \
    "$root/usr/share/metainfo/org.vadazu.vadazu.metainfo.xml" ||
    fail "the AppStream metadata has no release $version"
zcat "$root/usr/share/man/man1/vadazu.1.gz" | head -n 1 | grep -qF "\"vadazu $version\"" ||
    fail "the manual page is not of version $version"

desktop-file-validate "$root/usr/share/applications/vadazu.desktop" ||
    fail "desktop entry not valid"
grep -q '^Categories=.*HamRadio;' "$root/usr/share/applications/vadazu.desktop" ||
    fail "desktop entry not in HamRadio"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.vadazu.vadazu.metainfo.xml" ||
    fail "AppStream metadata not valid"

# Each PNG is as big as its folder says: the width and height in its header.
for size in 16 22 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/vadazu.png"
    [ -f "$png" ] || fail "missing the ${size}x${size} icon"
    # shellcheck disable=SC2046 # eight numbers, split on purpose
    set -- $(od -An -tu1 -j16 -N8 "$png")
    width=$(($3 * 256 + $4))
    height=$(($7 * 256 + $8))
    if [ "$width" -ne "$size" ] || [ "$height" -ne "$size" ]; then
        fail "the ${size}x${size} icon is ${width}x${height}"
    fi
done

# The manual page renders without a warning and tells what an operator looks for.
MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/vadazu.1.gz" >"$work/man.txt" \
    2>"$work/man.err" || fail "man failed"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "the manual page has warnings"; }
# shellcheck disable=SC2088 # the page's own words
for says in "--settings" "~/.config/vadazu/Paramet.ini" "DEVICES AND GROUPS" "dialout" \
    "sudo adduser" "Mreza" "127.0.0.1:6789"; do
    grep -qF -- "$says" "$work/man.txt" || fail "the manual page does not say $says"
done

# The installed program, run by a user who cannot write /usr/bin.
if [ "$(id -u)" -ne 0 ]; then
    chmod a-w "$root/usr/bin"
elif ! id nobody >/dev/null 2>&1; then
    fail "running as root and there is no user nobody to run the program as"
fi
VADAZU_TEST_PROGRAM="$root/usr/bin/vadazu" "$program_tests" --gtest_color=no \
    --gtest_filter='ConfigFolderTest.*' >"$work/program.log" 2>&1 ||
    { cat "$work/program.log" >&2; fail "the installed program failed"; }
if ! grep -q '^\[  PASSED  \] 1 test' "$work/program.log" ||
    grep -q SKIPPED "$work/program.log"; then
    cat "$work/program.log" >&2
    fail "the installed program was not tested"
fi
echo "package: all checks passed"
