#!/usr/bin/env bash
# Run by hand, as root, never in CI: the package installed with apt into a clean Debian 12 root and
# tried there as a new user meets it. apt pulls what the package names; then the user's own desktop
# (Xvfb, openbox, man, a browser) is added, and an ordinary user reads the manual page, runs the tool
# and drives the window through XTest: Help opens the desktop's browser (a stand-in, the default
# handler of web addresses, that records the address it is given) and the service log's Download
# leaves the zip on the desktop. Pictures of both go to OUT-FOLDER.
#   scripts/tests/clean_root.sh DEB ROOT-FOLDER [OUT-FOLDER]
# Needs debootstrap (apt install debootstrap) and the network. An empty ROOT-FOLDER is made with
# `debootstrap --variant=minbase bookworm`; the folder is kept afterwards, its mounts are not.
# LUMORA_APT_OPTIONS=--no-install-recommends tries the package with its Depends alone.
set -euo pipefail
if [[ $# -lt 2 || $(id -u) -ne 0 ]]; then
  echo "usage (as root): $0 DEB ROOT-FOLDER [OUT-FOLDER]" >&2
  exit 2
fi
deb=$(realpath "$1")
root=$(realpath -m "$2")
out=$(realpath -m "${3:-clean-root-out}")
mirror=${LUMORA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
mkdir -p "$out"

if [[ ! -x $root/usr/bin/apt ]]; then
  command -v debootstrap >/dev/null || { echo "needs debootstrap: apt install debootstrap" >&2; exit 2; }
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || umount -l "${mounted[i]}"; done
}
trap unmount_all EXIT
trap 'exit 1' INT TERM
mount_in() {  # TYPE SOURCE FOLDER-IN-ROOT
  mkdir -p "$root$3"
  mount -t "$1" "$2" "$root$3"
  mounted+=("$root$3")
}
# No bind of the host's /dev: the root sees no host device, so the tool meets no monitor.
mount_in proc proc /proc
mount_in sysfs sysfs /sys
mount_in devpts devpts /dev/pts
mount_in tmpfs tmpfs /dev/shm
mount_in tmpfs tmpfs /run
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# No service starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
as_user() {
  chroot "$root" /usr/sbin/runuser -u ann -- /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME=/home/ann USER=ann LOGNAME=ann LANG=C.UTF-8 XDG_RUNTIME_DIR=/tmp/runtime-ann "$@"
}
step() { printf '\n== %s\n' "$*"; }

step "the package, installed with apt"
rm -f "$root"/tmp/lumora-center_*.deb
install -m 644 "$deb" "$root/tmp/"
name=$(basename "$deb")
in_root apt-get update -q >/dev/null
used_before=$(in_root df -k --output=used / | tail -1)
in_root sh -c "cd /tmp && apt install -y ${LUMORA_APT_OPTIONS:-} --reinstall ./$name" 2>&1 | tee "$out/apt-install.txt" |
  sed -n -e '/NEW packages/,/^[0-9]* upgraded/p' -e '/^Setting up lumora-center/,$p'
used_after=$(in_root df -k --output=used / | tail -1)
echo "installed size of lumora-center: $(in_root dpkg-query -W -f '${Installed-Size}' lumora-center) KiB;" \
  "the root grew by $(((used_after - used_before) / 1024)) MiB with what apt pulled (its downloads included)"

step "what the program runs and draws with"
status=0
while read -r relation package kind named; do
  [[ $relation == Depends || $relation == Recommends ]] || continue
  if in_root dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "$relation $package ($kind $named): installed"
  else
    echo "$relation $package ($kind $named): MISSING"
    status=1
  fi
done <"$(dirname "$0")/../../packaging/runtime_needs.txt"
for program in /usr/bin/zip /usr/bin/xdg-open; do
  [[ -x $root$program ]] && echo "$program: present" || { echo "$program: MISSING"; status=1; }
done
in_root fc-list : family | grep -E 'DejaVu Sans|WenQuanYi Micro Hei' | sort -u

step "the user's own desktop, added by hand"
in_root apt-get install -y -q --no-install-recommends man-db xvfb openbox xdotool x11-apps x11-utils \
  netpbm dbus-daemon dbus-bin gstreamer1.0-tools >"$out/apt-desktop.txt" 2>&1
tail -1 "$out/apt-desktop.txt"
for element in playbin qtdemux avdec_h264; do
  in_root gst-inspect-1.0 "$element" >/dev/null 2>&1 && echo "GStreamer element $element: found" ||
    { echo "GStreamer element $element: MISSING"; status=1; }
done
in_root id ann >/dev/null 2>&1 || in_root useradd -m -s /bin/bash ann
rm -rf "$root"/tmp/[1-5]-*.png "$root/tmp/runtime-ann" "$root/home/ann/Desktop" "$root/home/ann/browser-calls.txt"
install -d -m 700 -o "$(in_root id -u ann)" -g "$(in_root id -g ann)" "$root/tmp/runtime-ann"
# The stand-in browser: records the address and shows it in a window of its own for the picture.
cat >"$root/usr/local/bin/standin-browser" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$*" >>"$HOME/browser-calls.txt"
exec xmessage -timeout 30 "browser stand-in opened: $*"
SCRIPT
chmod 755 "$root/usr/local/bin/standin-browser"
as_user mkdir -p /home/ann/.local/share/applications
as_user sh -c 'cat >/home/ann/.local/share/applications/standin-browser.desktop' <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Browser stand-in
Exec=standin-browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;
ENTRY
as_user xdg-mime default standin-browser.desktop x-scheme-handler/https x-scheme-handler/http text/html
echo "default handler of https: $(as_user xdg-mime query default x-scheme-handler/https)"

step "as the user: man lumora-ddc"
as_user sh -c 'MANWIDTH=80 man lumora-ddc 2>&1 | col -b' >"$out/man-lumora-ddc.txt" || status=1
head -12 "$out/man-lumora-ddc.txt"
echo "... ($(wc -l <"$out/man-lumora-ddc.txt") lines)"

step "as the user: lumora-ddc --version, detect"
as_user lumora-ddc --version && echo "exit 0" || echo "exit $?"
as_user lumora-ddc detect && echo "exit 0" || echo "exit $?"

step "as the user: the window under Xvfb and openbox"
cat >"$root/tmp/window-walk.sh" <<'SCRIPT'
#!/bin/bash
# Runs as the user inside the root, on a session bus of its own: the desktop, the window, two clicks and their pictures.
set -u
exec 3>/tmp/xvfb-display
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s /tmp/xvfb-display ] && break; sleep 0.1; done
export DISPLAY=:$(cat /tmp/xvfb-display)
shot() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"/tmp/$1.png"; }
wait_for() {  # SECONDS TEST...
  local tries=$(($1 * 10)); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# openbox names itself on the root before it handles requests, and a window mapped in between waits
# unmanaged: its --startup command runs once it is ready.
rm -f /tmp/wm-ready
openbox --sm-disable --startup 'touch /tmp/wm-ready' >/tmp/openbox.log 2>&1 &
wm=$!
wait_for 60 test -e /tmp/wm-ready || echo "openbox did not start"
lumora-center >/tmp/lumora-center.out 2>/tmp/lumora-center.err &
app=$!
result=0
window=$(xdotool search --sync --onlyvisible --name 'Lumora' 2>/dev/null | head -1)
if [ -z "$window" ]; then
  echo "no window appeared"; result=1
else
  sleep 2  # the first page settles; a by-hand run, not a test
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "window $WIDTH x $HEIGHT"
  shot 1-window
  # Help: the sidebar's last button.
  xdotool mousemove --sync --window "$window" 120 $((788 - 160 + 31 + 49 + 24)) click 1
  if wait_for 15 test -s "$HOME/browser-calls.txt"; then
    echo "the browser stand-in was given: $(cat "$HOME/browser-calls.txt")"
  else
    echo "the browser stand-in was given nothing"; result=1
  fi
  wait_for 5 xdotool search --onlyvisible --class xmessage >/dev/null
  sleep 1
  shot 2-help
  xdotool search --class xmessage windowkill 2>/dev/null || true
  # Application Settings, then the service log's Download (the page at x 240: its block at 35 + 832, 514).
  xdotool mousemove --sync --window "$window" 120 $((788 - 160 + 31 + 24)) click 1
  sleep 2
  shot 3-settings
  xdotool mousemove --sync --window "$window" "${LUMORA_DOWNLOAD_X:-1167}" "${LUMORA_DOWNLOAD_Y:-562}" click 1
  if wait_for 30 sh -c 'ls "$HOME"/Desktop/*.zip >/dev/null 2>&1'; then
    for zip in "$HOME"/Desktop/*.zip; do
      echo "on the desktop: $zip, $(stat -c %s "$zip") bytes, starts $(head -c 2 "$zip")"
    done
  else
    echo "no zip on the desktop: $(ls -la "$HOME"/Desktop 2>&1)"; result=1
  fi
  sleep 1
  shot 4-log
  # The message box on its own as well: over its parent, a dialog's pixels have been seen missing
  # from the root's picture on servers without a compositor (a bare Qt program shows the same).
  # The program's other window with its class: the tree lists it as ID "title": ("class" ...) WxH+X+Y.
  box=$(xwininfo -root -tree | awk -v main="$(printf '0x%x' "$window")" \
    '/\("lumora-center"/ && $1 != main && !/ 1x1\+/ {print $1}' | head -1)
  if [ -n "$box" ]; then
    xwd -id "$box" -silent | xwdtopnm 2>/dev/null | pnmtopng >/tmp/5-log-box.png
    xdotool windowactivate "$box" sleep 0.5 key Return
    wait_for 10 sh -c "xwininfo -id $box 2>/dev/null | grep -q IsUnMapped || ! xwininfo -id $box >/dev/null 2>&1" &&
      echo "the message box closed with Return"
  else
    echo "no message box appeared"; result=1
  fi
fi
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
echo "standard output of the program: $(wc -l </tmp/lumora-center.out) lines"
cat /tmp/lumora-center.out
kill "$wm" "$xvfb" 2>/dev/null; wait "$wm" "$xvfb" 2>/dev/null
exit $result
SCRIPT
chmod 755 "$root/tmp/window-walk.sh"
as_user dbus-run-session -- /tmp/window-walk.sh || status=1
cp "$root"/tmp/[1-5]-*.png "$root/tmp/lumora-center.err" "$out/" 2>/dev/null || true
echo "pictures and words in $out"
exit $status
