#!/bin/sh
# The application shows the glasses' Gesture Tutorial page while Qt Multimedia has no back-end it can
# load (QT_MEDIA_BACKEND names none): the page is drawn with a player that shows nothing and says why,
# and the program ends as usual instead of aborting.
# usage: tutorial_without_media_backend.sh HOME PROGRAM DEFINITION PICTURE
home=$1
program=$2
definition=$3
picture=$4
rm -rf "$home" && mkdir -p "$home/config" "$home/share" "$home/data" "$home/Desktop" || exit 1
bus=""
if command -v dbus-run-session >/dev/null 2>&1; then
    bus="dbus-run-session --"
fi
output=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/share" XDG_DESKTOP_DIR="$home/Desktop" LUMORA_DATA_DIR="$home/data" \
    QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=nosuch BROWSER=true \
    $bus "$program" --simulate "$definition" --feature "Gesture Tutorial" --screenshot "$picture" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
    echo "tutorial: the program ended with status $status (a status above 128 is the signal's number + 128)"
    exit 1
fi
case "$output" in
    *"Warning: the tutorial's clips cannot play: no Qt Multimedia back-end \"nosuch\""*) ;;
    *) echo "tutorial: the program did not say why the clips cannot play"; exit 1 ;;
esac
if [ ! -s "$picture" ]; then
    echo "tutorial: no picture of the page at $picture"
    exit 1
fi
