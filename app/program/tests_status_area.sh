#!/usr/bin/env bash
# lumora-center on an X desktop (Xvfb, openbox, a session bus of its own) without a status area: its
# window and the service log's message box are titled with the program's name, never its id, as the
# server holds the titles; closing its window ends the program with exit 0 and its files saved; started again, a tray host
# that starts after it (trayer, an XEmbed tray) gets its icon; started a third time, a status-notifier
# watcher that comes on the bus after it is handed the item, titled with the program's name, and
# closing the window then keeps the program, which the item's click brings back, minimized too; the item's menu, read
# over the bus as a host that draws it does, holds Resume and Quit, and choosing them there brings the
# window back and ends the program. Results are read from the X server and from the watcher.
#   tests_status_area.sh PROGRAM WATCHER
set -u
if [ -z "${LUMORA_OWN_SESSION_BUS:-}" ]; then
    LUMORA_OWN_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
program=$1
watcher=$2
for tool in Xvfb openbox xdotool xwininfo xprop trayer wmctrl; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../../tools/shell_test_checks.sh"
# until SECONDS COMMAND...: runs COMMAND until it succeeds, for at most SECONDS.
until_true() {
    local limit=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$limit" ] || return 1
        sleep 0.05
    done
}

mkfifo "$work/displayfd"
# A cookie of this run's own, as the C++ tests' servers ask for: the server's abstract socket is open to
# the whole network namespace, where another program naming the same display number would reach it.
# One entry for any address and display number (libXau's FamilyWild, the other fields empty).
export XAUTHORITY="$work/xauthority"
{ printf '\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10'; head -c 16 /dev/urandom; } >"$XAUTHORITY"
# -noreset, as the C++ tests' servers: otherwise the server starts afresh each time its last client
# leaves, as every probe below does before openbox connects.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset -auth "$XAUTHORITY" 3>"$work/displayfd" &
pids+=($!)
read -r number <"$work/displayfd"
export DISPLAY=:$number
# Named is not yet reachable for every client on a loaded machine: up once a client gets through.
until_true 30 xprop -root -len 0 >/dev/null 2>&1
check "Xvfb accepts clients on the display it named (:$number)" $? ""
# openbox names itself on the root before it handles requests, and a window mapped in between may stay
# unmanaged (and deaf to a close request): its start-up command marks the root once it is ready.
openbox --sm-disable --startup "xprop -root -f LUMORA_TEST_WM_READY 8s -set LUMORA_TEST_WM_READY 1" &
pids+=($!)
managed() { xprop -root LUMORA_TEST_WM_READY 2>/dev/null | grep -q '= "1"'; }
until_true 30 managed
check "openbox manages the screen" $? ""
export LUMORA_DATA_DIR=$work/data XDG_CONFIG_HOME=$work/config XDG_DESKTOP_DIR=$work/desktop
mkdir -p "$work/desktop"
unset QT_QPA_PLATFORM

# start NAME: the program in the background, its output in $work/NAME; sets app and window.
start() {
    timeout 120 "$program" --simulate --look qor >"$work/$1" 2>&1 &
    app=$!
    pids+=($app)
    until_true 60 grep -q "^Ready:" "$work/$1"
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kavo Lumora Center$' | head -1)
}

start first
[ -n "$window" ]
check "the window is shown" $? "$(cat "$work/first")"
# Docks match a window to its launcher by its class, which the desktop entry names as StartupWMClass.
wm_class=$(xprop -id "$window" WM_CLASS 2>&1)
[[ $wm_class == *'"com.kavo.LumoraCenter"'* ]]
check "the window's class is the desktop entry's id" $? "$wm_class"
# titled NAME ID: the window's titles as the server holds them are words of the program's name, never
# its id.
titled() {
    local names
    names=$(xprop -id "$2" _NET_WM_NAME WM_NAME 2>&1)
    echo "titles of the $1: $(echo "$names" | tr '\n' ' ')"
    [[ $(grep '^_NET_WM_NAME' <<<"$names") == *'Lumora Center"' &&
        $(grep '^WM_NAME' <<<"$names") == *'Lumora Center"' && $names != *com.kavo* ]]
    check "the $1's titles are the program's name" $? "$names"
}
titled window "$window"
# The user asks for the service log on the settings page (the sidebar's "Application Settings", then
# the log's Download): a message box tells how it went. A click in the window's first moments may be
# lost, so both are clicked until the box comes.
boxes() { xdotool search --onlyvisible --classname '^lumora-center$' 2>/dev/null | grep -vx "$window"; }
asked() {
    [ -n "$(boxes)" ] && return 0
    xdotool mousemove --window "$window" 120 679 click 1
    sleep 1
    xdotool mousemove --window "$window" 1167 562 click 1
    sleep 1
    [ -n "$(boxes)" ]
}
until_true 30 asked
check "Download on the settings page shows a message box" $? "$(xwininfo -root -tree 2>&1 | head -40)"
box=$(boxes | head -1)
if [ -n "$box" ]; then
    titled "log's message box" "$box"
    wmctrl -i -c "$box"
    until_true 30 eval '[ -z "$(boxes)" ]'
    check "the message box closes" $? "$(boxes)"
fi
# The user closes the window through the window manager (its close button, a task bar's Close): a close
# request to openbox, which asks the program with WM_DELETE_WINDOW. A request needs neither the
# keyboard's focus nor openbox's key binding: Alt+F4 through XTest once closed nothing on a loaded machine.
wmctrl -i -c "$window"
# The window gone, then the program: apart, so that a failure says which of them did not happen.
mapped() { xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; }
until_true 60 eval '! mapped'
check "the window manager closes the window" $? "$(xwininfo -id "$window" 2>&1 | grep 'Map State')"
until_true 60 eval '! kill -0 "$app" 2>/dev/null'
wait "$app"
status=$?
check "without a status area, closing the window ends the program with exit code 0" "$status" \
    "exit $status: $(grep -v '^currentValue:\|^curVCP:\|^rotationValue:' "$work/first" | tail -40)"
grep -q '"qor' "$work/config/LumoraCenter/user-defaults.json" 2>/dev/null
check "its settings are saved" $? "$(cat "$work/config/LumoraCenter/user-defaults.json" 2>&1)"
[ -n "$(ls "$work/data/Logs" 2>/dev/null)" ]
check "its service log is there" $? "$(ls -R "$work/data" 2>&1)"

start second
trayer --edge top --align right --widthtype request --height 24 --SetDockType true &
pids+=($!)
# trayer's panel, the window its icons are embedded into.
tray=$(timeout 30 xdotool search --sync --classname '^panel$' | head -1)
# The icon is a window of the program (class "lumora-center") inside the panel's window tree.
embedded() { xwininfo -tree -id "$tray" 2>/dev/null | grep -q '("lumora-center" '; }
until_true 30 embedded
check "a tray that starts after the program gets its icon" $? "$(xwininfo -root -tree 2>&1 | head -60)"
kill -TERM "$app"
wait "$app"
check "the program ends on SIGTERM" $? "$(cat "$work/second")"
kill "$!" 2>/dev/null  # trayer

start third
[ -n "$window" ]
check "the window is shown again" $? "$(cat "$work/third")"
# The watcher comes 2 s after the window, as a panel started later in the session does.
sleep 2
mkfifo "$work/clicks"
"$watcher" <"$work/clicks" >"$work/watcher" 2>&1 &
pids+=($!)
exec 4>"$work/clicks"
registered() { grep -q "^title " "$work/watcher"; }
until_true 10 registered
check "a status-notifier watcher that comes later is handed the item within 10 s" $? "$(cat "$work/watcher")"
grep -qx "title Lumora Center" "$work/watcher"
check "the item's title is the program's name" $? "$(cat "$work/watcher")"
# A host that shows the menu itself reads it over the bus: the tray menu's entries, in its order.
[ "$(grep '^menu ' "$work/watcher" | tr '\n' ,)" = "menu Resume,menu Quit," ]
check "the item's menu on the bus holds Resume and Quit" $? "$(cat "$work/watcher")"
wmctrl -i -c "$window"
until_true 60 eval '! mapped'
check "the window closes" $? ""
sleep 1
kill -0 "$app" 2>/dev/null
check "with the watcher's item, closing the window keeps the program" $? "$(tail -20 "$work/third")"
echo activate >&4
# Shown again, perhaps as a new X window: looked for by its title.
shown() { [ -n "$(xdotool search --onlyvisible --name '^Kavo Lumora Center$' 2>/dev/null)" ]; }
until_true 30 shown
check "a click on the item brings the window back" $? "$(cat "$work/watcher")"
# Minimized, the window is brought back by the click too: normal again and the active window, as the
# window manager says.
window=$(xdotool search --onlyvisible --name '^Kavo Lumora Center$' | head -1)
xdotool windowminimize --sync "$window"
wm_state() { xprop -id "$window" WM_STATE 2>/dev/null | sed -n 's/^.*window state: //p'; }
until_true 30 eval '[ "$(wm_state)" = Iconic ]'
check "the window is minimized" $? "WM_STATE $(wm_state)"
echo activate >&4
active() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -qi "# $(printf '0x%x' "$window")\$"; }
until_true 30 eval '[ "$(wm_state)" = Normal ] && active'
check "a click on the item brings a minimized window back, active" $? \
    "WM_STATE $(wm_state), $(xprop -root _NET_ACTIVE_WINDOW 2>&1), window $(printf '0x%x' "$window")"
wmctrl -i -c "$window"
until_true 60 eval '! mapped'
check "the window closes again" $? ""
echo "choose Resume" >&4
until_true 30 shown
check "Resume chosen in the menu over the bus brings the window back" $? "$(cat "$work/watcher")"
echo "choose Quit" >&4
until_true 60 eval '! kill -0 "$app" 2>/dev/null'
wait "$app"
status=$?
check "Quit chosen in the menu over the bus ends the program with exit code 0" "$status" \
    "exit $status: $(cat "$work/watcher"; tail -20 "$work/third")"
exec 4>&-

finish
