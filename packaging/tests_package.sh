#!/usr/bin/env bash
# The Debian package made by CPack from a built tree: it builds, holds the program, its launchers,
# the desktop entry, the icons, the manual pages, the metainfo and the device access; it depends on
# every program, font, GStreamer plug-in and Qt platform plug-in of runtime_needs.txt, which the code is held against;
# its maintainer scripts load i2c-dev and replay udev's events; lintian finds no warning in it; its
# udev rules parse; unpacked into a scratch root, its program runs and its pages render.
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
    ./usr/share/applications/com.kavo.LumoraCenter.desktop \
    ./usr/share/applications/com.kavo.LumoraCenter.KWinHelper.desktop \
    ./usr/lib/lumora-center/LumoraCenter.app/Contents/Resources/KWin/lumora-kwin-helper \
    ./usr/share/icons/hicolor/scalable/apps/lumora-center.svg \
    ./usr/share/icons/hicolor/48x48/apps/lumora-center.png \
    ./usr/lib/udev/rules.d/70-lumora-center.rules \
    ./usr/lib/modules-load.d/lumora-center.conf \
    ./usr/share/doc/lumora-center/copyright \
    ./usr/share/man/man1/lumora-center.1.gz ./usr/share/man/man1/lumora-ddc.1.gz \
    ./usr/share/metainfo/com.kavo.LumoraCenter.metainfo.xml \
    ./usr/share/gnome-shell/extensions/lumora-center@kavo.com/metadata.json \
    ./usr/share/gnome-shell/extensions/lumora-center@kavo.com/extension.js; do
    grep -qE -- " $path( -> .*)?$" <<<"$listing"
    check "the package holds $path" $? "$(grep -c . <<<"$listing") entries"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libqt6widgets6" <<<"$depends" && grep -q "libc6" <<<"$depends"
check "dpkg-shlibdeps gave the dependencies" $? "Depends: $depends"

# Every row of the table is a need of the code and is in the package's relations.
source=$(cd "$(dirname "$0")/.." && pwd)
needs=$source/packaging/runtime_needs.txt
recommends=$(dpkg-deb -f "$deb" Recommends)
while read -r relation package kind named; do
    relations=$depends
    [ "$relation" == Recommends ] && relations=$recommends
    grep -qE "(^|, )$package( |,|$)" <<<"$relations"
    check "$relation holds $package ($kind $named)" $? "$relation: $relations"
    if [ "$kind" == element ]; then
        # The element is the package's: GStreamer names the plug-in file, dpkg its package.
        if command -v gst-inspect-1.0 >/dev/null; then
            file=$(gst-inspect-1.0 "$named" 2>/dev/null | sed -n 's/^ *Filename *//p')
            # dpkg knows the file under /usr, where /lib leads on a merged system.
            owner=$(dpkg -S "$file" 2>/dev/null || dpkg -S "$(realpath "$file")" 2>/dev/null)
            owner=${owner%%:*}
            [ "$owner" == "$package" ]
            check "$package ships the GStreamer element $named" $? "file: $file, package: $owner"
        fi
    elif [ "$kind" == plugin ]; then
        # Qt's platform plug-in of that name is the package's file, and the code asks for that platform.
        file=$(ls /usr/lib/*/qt6/plugins/platforms/libq"$named"*.so 2>/dev/null | head -n 1)
        owner=$(dpkg -S "$file" 2>/dev/null || dpkg -S "$(realpath "$file")" 2>/dev/null)
        owner=${owner%%:*}
        [ -n "$file" ] && [ "$owner" == "$package" ] &&
            grep -rqF --include='*.cpp' --exclude-dir=tests -- "\"$named\"" "$source/app" "$source/platform"
        check "$package ships Qt's platform plug-in $named, which the program asks for" $? \
            "file: $file, package: $owner"
    else
        grep -rqF --include='*.cpp' --include='*.h' --exclude-dir=tests -- "$named" \
            "$source/app" "$source/sdk" "$source/platform" "$source/plugins"
        check "the code names the $kind $named" $? "not found in the sources"
    fi
done < <(grep -E '^(Depends|Recommends) ' "$needs")
# And the other way: every program the code starts by path and every font family it draws with has
# its row. Each desktop's own settings program is the desktop's, there where it runs.
for named in $(grep -rhoE --include='*.cpp' --include='*.h' --exclude-dir=tests --exclude=display_settings_pane.cpp \
    '"/usr/bin/[A-Za-z0-9._-]+"' "$source/app" "$source/sdk" "$source/platform" "$source/plugins" | tr -d '"' | sort -u); do
    grep -qE " program +$named$" "$needs"
    check "runtime_needs.txt has the program $named" $? "the code starts it"
done
while read -r family; do
    grep -qE " font +$family$" "$needs"
    check "runtime_needs.txt has the font $family" $? "the code draws with it"
done < <(grep -rhoE --include='*.cpp' --include='*.h' --exclude-dir=tests --exclude-dir=tools \
    '(QFont\(|FontFamily = )"[^"]+"' "$source/app" "$source/sdk" "$source/plugins" | sed 's/.*"\(.*\)"/\1/' | sort -u)

# The maintainer scripts: device access at install, given back at removal.
dpkg-deb -e "$deb" "$work/control"
grep -q "modprobe i2c-dev" "$work/control/postinst" && grep -q "udevadm trigger" "$work/control/postinst" &&
    grep -q "subsystem-match=i2c-dev" "$work/control/postinst" && grep -q "subsystem-match=hidraw" "$work/control/postinst"
check "the postinst loads i2c-dev and replays udev's events for the buses and HID devices" $? \
    "$(cat "$work/control/postinst" 2>&1)"
for script in postinst postrm; do
    [ -x "$work/control/$script" ] && output=$(sh -n "$work/control/$script" 2>&1)
    check "sh accepts the $script" $? "$output"
done
! grep -q "rmmod\|modprobe -r" "$work/control/postrm"
check "the postrm leaves i2c-dev loaded" $? "$(cat "$work/control/postrm")"

report=$(lintian --no-tag-display-limit "$deb" 2>&1)
echo "lintian:"
sed 's/^/  /' <<<"$report"
! grep -q "^E: " <<<"$report"
check "lintian reports no error" $? "$(grep '^E: ' <<<"$report")"
# Debian's hardening flags come from scripts/package (dpkg-buildflags); a tree built without them
# may lack only those.
warnings=$(grep "^W: " <<<"$report")
if ! grep -q "_FORTIFY_SOURCE" "$build/CMakeCache.txt"; then
    warnings=$(grep -vE " (hardening-no-bindnow|hardening-no-fortify-functions|hardening-no-relro) " <<<"$warnings")
fi
[ -z "$warnings" ]
check "lintian reports no warning" $? "$warnings"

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
for page in lumora-center lumora-ddc; do
    output=$(MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >"$work/$page.txt")
    [ -z "$output" ] && grep -q "^NAME" "$work/$page.txt" && grep -q -- "--version" "$work/$page.txt"
    check "man renders $page(1) without a warning" $? "$output"
done
if command -v appstreamcli >/dev/null; then
    output=$(appstreamcli validate --no-net --explain \
        "$work/root/usr/share/metainfo/com.kavo.LumoraCenter.metainfo.xml" 2>&1)
    check "appstreamcli accepts the metainfo" $? "$output"
fi

finish
