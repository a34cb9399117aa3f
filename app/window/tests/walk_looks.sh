#!/bin/sh
# Walks one simulated definition in each of the three looks at once (the walks mostly wait on the pages),
# each as a new user would start it: in a home of its own, emptied first, with the data folder, the user
# defaults and the Desktop inside it, offscreen, with no desktop to hand web addresses to, and on a session
# bus of its own where dbus-run-session is installed.
# usage: walk_looks.sh HOMES PROGRAM --walk FOLDER --simulate FILE
homes=$1
shift
bus=""
if command -v dbus-run-session >/dev/null 2>&1; then
    bus="dbus-run-session --"
fi
pids=""
for look in velmor qor standard; do
    home="$homes/$look"
    rm -rf "$home" && mkdir -p "$home/config" "$home/share" "$home/data" "$home/Desktop" || exit 1
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/share" \
        XDG_DESKTOP_DIR="$home/Desktop" LUMORA_DATA_DIR="$home/data" QT_QPA_PLATFORM=offscreen BROWSER=true \
        $bus "$@" --look "$look" &
    pids="$pids $look:$!"
done
status=0
for entry in $pids; do
    look=${entry%%:*}
    wait "${entry#*:}"
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "walk: the walk in the $look look ended with status $code (a status above 128 is the signal's number + 128)"
        status=1
    fi
done
exit $status
