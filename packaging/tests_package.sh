#!/usr/bin/env bash
# The Debian package made by CPack from a built tree: it builds, holds the program, its launchers,
# the desktop entry, the icons and the device access; lintian finds no error in it; its udev rules
# parse; unpacked into a scratch root, its program runs.
#   tests_package.sh BUILD-DIR
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../tools/shell_test_checks.sh"

# The install step of CPack only copies what the build made.
output=$(cd "$build" && cpack -G DEB -B "$work/out" 2>&1)
check "cpack builds the .deb" $? "$output"
deb=$(ls "$work"/out/lumora-center_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
    echo "no package was made"
    echo "$passed passed, $((failed + 1)) failed"
    exit 1
fi
echo "package: $(basename "$deb"), $(du -h "$deb" | cut -f1)"

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/lumora-center ./usr/bin/lumora-ddc \
    ./usr/lib/lumora-center/LumoraCenter.app/Contents/MacOS/lumora-center \
    ./usr/lib/lumora-center/LumoraCenter.app/Contents/MacOS/lumora-ddc \
    ./usr/lib/lumora-center/LumoraCenter.app/Contents/Frameworks/LumoraCenter-SDK.framework/libLumoraCenter-SDK.so \
    ./usr/share/applications/lumora-center.desktop \
    ./usr/share/icons/hicolor/scalable/apps/lumora-center.svg \
    ./usr/share/icons/hicolor/48x48/apps/lumora-center.png \
    ./usr/lib/udev/rules.d/70-lumora-center.rules \
    ./usr/lib/modules-load.d/lumora-center.conf \
    ./usr/share/doc/lumora-center/copyright; do
    grep -qE -- " $path( -> .*)?$" <<<"$listing"
    check "the package holds $path" $? "$(grep -c . <<<"$listing") entries"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libqt6widgets6" <<<"$depends" && grep -q "libc6" <<<"$depends"
check "dpkg-shlibdeps gave the dependencies" $? "Depends: $depends"

report=$(lintian --no-tag-display-limit "$deb" 2>&1)
echo "lintian:"
sed 's/^/  /' <<<"$report"
! grep -q "^E: " <<<"$report"
check "lintian reports no error" $? "$(grep '^E: ' <<<"$report")"

dpkg -x "$deb" "$work/root"
check "the package unpacks" $? ""
rules=$work/root/usr/lib/udev/rules.d/70-lumora-center.rules
# udevadm verify came with systemd 253; before it, each rule line is checked here.
if udevadm verify --help >/dev/null 2>&1; then
    output=$(udevadm verify "$rules" 2>&1)
    check "udevadm verify accepts the rules" $? "$output"
else
    output=$(python3 "$(dirname "$0")/check_udev_rules.py" "$rules" 2>&1)
    check "the rules parse" $? "$output"
fi
grep -q 'SUBSYSTEM=="hidraw".*TAG+="uaccess"' "$rules" && grep -q 'SUBSYSTEM=="i2c-dev".*TAG+="uaccess"' "$rules"
check "the rules give the seat's user the HID devices and the I2C buses" $? "$(cat "$rules")"
grep -qx "i2c-dev" "$work/root/usr/lib/modules-load.d/lumora-center.conf"
check "i2c-dev is loaded at boot" $? "$(cat "$work/root/usr/lib/modules-load.d/lumora-center.conf")"

output=$("$work/root/usr/bin/lumora-center" --version 2>&1)
check "the unpacked lumora-center runs" $? "$output"
grep -q "^Lumora Center " <<<"$output"
check "it says its version" $? "$output"
output=$("$work/root/usr/bin/lumora-ddc" --help 2>&1)
check "the unpacked lumora-ddc runs" $? "$output"

finish
