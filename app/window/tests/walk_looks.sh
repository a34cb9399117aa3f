#!/bin/sh
# Runs a command as a new user would start it: in a home of its own, emptied first, with the data folder,
# the user defaults and the Desktop inside it, offscreen, with no desktop to hand web addresses to.
# usage: walk_fresh_home.sh HOME COMMAND [ARGUMENTS...]
home=$1
shift
rm -rf "$home" && mkdir -p "$home/config" "$home/share" "$home/data" "$home/Desktop" || exit 1
exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/share" \
    XDG_DESKTOP_DIR="$home/Desktop" LUMORA_DATA_DIR="$home/data" QT_QPA_PLATFORM=offscreen BROWSER=true "$@"
