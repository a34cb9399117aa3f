#!/usr/bin/env bash
# lumora-ddc and Debian's ddcutil on the same emulated monitor (KR32U on bus 5, display 71 of
# platform/tests/emulated/machines/desk.json): a value set by either is read by the other, and both
# read the same capability string byte for byte. Skipped (exit 77) where ddcutil cannot run.
set -u
tool=$1
emulate=$2
machine=$3
if ! command -v ddcutil >/dev/null 2>&1 || ! ddcutil --version >/dev/null 2>&1; then
    echo "SKIPPED: ddcutil is not installed or cannot run here (scripts/setup installs it)"
    exit 77
fi
. "$(dirname "$0")/emulated_test_common.sh"
export LUMORA_DATA_DIR=$work/data HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME"
"$emulate" write "$root" "$machine" || exit 1
ours() { "$emulate" run --keep "$root" "$machine" "$tool" "$@" 2>&1; }
peer() { "$emulate" run --keep "$root" "$machine" ddcutil --bus 5 "$@" 2>&1; }

output=$(peer getvcp 10 --brief)
grep -qx "VCP 10 C 60 100" <<<"$output"
check "the peer reads the monitor's brightness" $? "$output"

ours set 71 0x10 23 >/dev/null
output=$(peer getvcp 10 --brief)
grep -qx "VCP 10 C 23 100" <<<"$output"
check "the peer reads the value lumora-ddc set" $? "$output"

peer setvcp 10 81 >/dev/null
output=$(ours get 71 0x10)
grep -qx "VCP 0x10: current 81, maximum 100" <<<"$output"
check "lumora-ddc reads the value the peer set" $? "$output"

ourCaps=$(ours caps 71)
peerCaps=$(peer capabilities --verbose | sed -n 's/^Unparsed capabilities string: //p')
[ -n "$ourCaps" ] && [ "$ourCaps" == "$peerCaps" ]
check "both read the same capability string" $? "lumora-ddc: $ourCaps / ddcutil: $peerCaps"
finish
