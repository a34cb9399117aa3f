#!/usr/bin/env bash
# lumora-ddc in real mode on emulated monitors (platform/tests/emulated/machines/desk.json: KR32U on
# bus 5 as display 71, NK27QG on bus 6 as display 72, a monitor of another maker on bus 7): list,
# get, set and caps through the DRM registry and /dev/i2c-N, the monitors named from the kernel's copy
# of their EDIDs (no EDID read over the bus), and caps answered from the capability cache once it
# holds the monitor. Then the troubled desk: a silent monitor told in one request, a cut capability
# string refused.
set -u
tool=$1
emulate=$2
machine=$3
. "$(dirname "$0")/emulated_test_common.sh"
export LUMORA_DATA_DIR=$work/data
"$emulate" write "$root" "$machine" || exit 1
run() { "$emulate" run --keep "$root" "$machine" "$tool" "$@" 2>&1; }
count() {  # count BUS KEY: a counter of the bus's emulated monitor
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], 0))' \
        "$root/state/i2c-$1.json" "$2"
}
expect() {  # expect WHAT EXIT-CODE PATTERN -- ARGS...
    local what=$1 code=$2 pattern=$3
    shift 4
    local output rc
    output=$(run "$@")
    rc=$?
    [ "$rc" -eq "$code" ] && grep -qE -- "$pattern" <<<"$output"
    check "$what" $? "exit $rc: $output"
}

expect "detect heads a block by the display number the commands take" 0 "^Display 72$" -- detect
expect "detect gives each display's bus" 0 "I2C bus: +/dev/i2c-6" -- detect
expect "detect says why the other maker's monitor is not driven" 0 "Reason: +not a monitor of the maker" -- detect
output=$(run detect)
! grep -qi "simulated" <<<"$output"
check "with answering monitors detect says nothing of simulated ones" $? "$output"
expect "list shows the maker's monitors" 0 "^71 +KR32U +KR32U00067890" -- list
expect "list shows the second one" 0 "^72 +NK27QG +NK27QG0012345" -- list
output=$(run list)
! grep -q "OT24F" <<<"$output"
check "list passes the other maker's monitor by" $? "$output"

edidReads() { echo "$(count 5 edidReads)/$(count 6 edidReads)/$(count 7 edidReads)"; }
readsAfter() {  # readsAfter WHAT BUS5 BUS6 BUS7 -- ARGS...: the EDID reads each bus gains in one run
    local what=$1 before after b5 b6 b7
    before=$(edidReads)
    run "${@:6}" >/dev/null
    after=$(edidReads)
    IFS=/ read -r b5 b6 b7 <<<"$before"
    [ "$after" == "$((b5 + $2))/$((b6 + $3))/$((b7 + $4))" ]
    check "$what" $? "EDID reads of buses 5/6/7: $before -> $after"
}
readsAfter "list names every monitor from the kernel's EDIDs, reading none over the bus" 0 0 0 -- list
readsAfter "get reads no EDID over the bus" 0 0 0 -- get 71 0x10
readsAfter "set and caps read none either" 0 0 0 -- set 72 0x10 37
expect "get" 0 "VCP 0x10: current 60, maximum 100" -- get 71 0x10
wire() { echo "$(count "$1" ddcciWrites)/$(count "$1" ddcciReads)"; }
before=$(wire 5)
run get 71 0x10 >/dev/null
IFS=/ read -r w r <<<"$before"
[ "$(wire 5)" == "$((w + 1))/$((r + 1))" ]
check "get is one write and one read on the bus, the protocol's floor" $? "writes/reads $before -> $(wire 5)"
expect "get of a code whose values are choices says what its value means" 0 \
    "^VCP 0x60: 15 \(0x0F\): DisplayPort 1$" -- get 71 0x60

expect "set" 0 "0x10 := 37" -- set 72 0x10 37
python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["vcp"]["10"]["current"] != 37)' "$root/state/i2c-6.json"
check "set reaches the monitor on bus 6" $? "$(cat "$root/state/i2c-6.json")"
expect "get after set, in another process" 0 "current 37, maximum 100" -- get 72 0x10
expect "the other monitor keeps its value" 0 "current 60, maximum 100" -- get 71 0x10

requests=$(count 5 capabilityRequests)
expect "caps from the monitor" 0 "^\(prot\(monitor\)type\(LCD\)model\(KR32U\).*mccs_ver\(2\.2\)\)$" -- caps 71
[ "$(count 5 capabilityRequests)" -gt "$requests" ] && [ -s "$LUMORA_DATA_DIR/UserConfig/CapabilityData.json" ]
check "an uncached caps reads the monitor and stores the string" $? "requests $requests -> $(count 5 capabilityRequests)"
requests=$(count 5 capabilityRequests)
expect "caps again" 0 "model\(KR32U\)" -- caps 71
[ "$(count 5 capabilityRequests)" -eq "$requests" ]
check "a cached caps does not ask the monitor" $? "requests $requests -> $(count 5 capabilityRequests)"

# Each command's transfers against its floor (each transfer is followed by the protocol's one 50 ms
# wait, so these are its waits too): a verified set is its write and its read-back, after the one read
# that gives the maximum unless forced; the read a code of choices is judged by costs the one 0xFF read
# that keys its stored capability string, as a cached caps does.
for row in "get 71 0x10|1/1" "set 71 0x10 42|3/2" "--force set 71 0x10 43|2/1" "caps 71|1/1" \
    "set 71 0x60 0x0F|4/3" "get 71 0x04|2/2"; do
    before=$(wire 5)
    # shellcheck disable=SC2086
    run ${row%%|*} >/dev/null
    IFS=/ read -r w r <<<"$before"
    IFS=/ read -r dw dr <<<"${row#*|}"
    [ "$(wire 5)" == "$((w + dw))/$((r + dr))" ]
    check "${row%%|*} costs ${row#*|} writes/reads" $? "writes/reads $before -> $(wire 5)"
done
run set 71 0x10 60 >/dev/null  # the desk's value again, which the checks below hold it to
expect "get of a listed write-only code says it is write-only" 1 \
    "VCP 0x04 is write-only on display 71" -- get 71 0x04

# The search sees the third display (its number derived from the connector, which has no id) and
# leaves it out.
other=$(run --verbose list | sed -n 's/^FindDisplay\xEF\xBC\x9A//p' | grep -vx -e 71 -e 72 | head -n 1)
[ -n "$other" ]
check "the search finds the other maker's display" $? "$(run --verbose list)"
expect "a monitor of another maker is not the tool's" 1 "display $other: not a monitor of the maker" -- get "$other" 0x10

# A set is read back: what the monitor refuses or cannot take fails with its reason and the monitor's
# value, and a value it does not hold is never reported as set.
vcp10() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["vcp"]["10"]["current"])' \
    "$root/state/i2c-5.json"; }
expect "a value above the maximum is refused" 1 "999 is above the maximum 100 of VCP 0x10 .*--force" -- set 71 0x10 999
[ "$(vcp10)" -eq 60 ]
check "a refused value is not written" $? "the monitor holds $(vcp10)"
expect "the refusal names the code's own maximum" 1 "11 is above the maximum 10 of VCP 0x87 " -- set 71 0x87 11
expect "the maximum itself is taken" 0 "^VCP 0x87 := 10$" -- set 71 0x87 10
expect "a code the capability string does not list is refused" 1 "does not list VCP 0x99 .*--force" -- set 71 0x99 1
expect "a value outside the code's listed values is refused" 1 "7 \(0x07\) is not one of the values .*0x0F 0x11 0x12 0x1B" -- set 71 0x60 7
expect "a forced value the monitor does not take fails with the monitor's value" 1 \
    "did not take VCP 0x10 := 999: it holds 100" -- --force set 71 0x10 999
expect "a forced write to a code the monitor does not report is not said to be taken" 0 \
    "VCP 0x99 := 1 sent; .*not read back" -- set 71 0x99 1 --force
expect "a listed value is taken" 0 "^VCP 0x60 := 17$" -- set 71 0x60 0x11
sets=$(count 5 vcpSets)
expect "a write-only code listed without values is written" 0 "VCP 0x04 := 1 sent" -- set 71 0x04 1
[ "$(count 5 vcpSets)" -eq $((sets + 1)) ]
check "restoring the factory defaults reaches the monitor" $? "sets $sets -> $(count 5 vcpSets)"
expect "an unlisted value of a listed code with values is still refused" 1 \
    "9 \(0x09\) is not one of the values .*VCP 0xAA" -- set 71 0xAA 9

# get, set and caps on a bus the user may not open and on a monitor that does not answer give the
# reason detect gives.
unreachable=$(dirname "$machine")/unreachable.json
"$emulate" write "$work/unreachable" "$unreachable" || exit 1
# A data folder of its own: the desk's runs have stored the same models' capability strings.
export LUMORA_DATA_DIR=$work/unreachable-data
denied="display 71: /dev/i2c-5 cannot be opened: permission denied"
silent="display 72: no answer over DDC/CI on /dev/i2c-6"
for row in "get 71 0x10|$denied" "set 71 0x10 5|$denied" "caps 71|$denied" \
    "get 72 0x10|$silent" "set 72 0x10 5|$silent" "caps 72|$silent"; do
    # shellcheck disable=SC2086
    output=$("$emulate" run --keep "$work/unreachable" "$unreachable" "$tool" ${row%%|*} 2>&1)
    rc=$?
    [ "$rc" -eq 1 ] && grep -qF -- "${row#*|}" <<<"$output"
    check "${row%%|*} on the unreachable desk gives detect's reason" $? "exit $rc: $output"
done

# detect on a desk whose two monitors of the maker have DDC/CI off: each is asked one write, side by
# side, and both are told with the reason (the counting clock counts the waits without sleeping them).
silentDesk=$(dirname "$machine")/all-silent.json
"$emulate" write "$work/silent" "$silentDesk" || exit 1
output=$(LUMORA_COUNTING_CLOCK=1 "$emulate" run --keep "$work/silent" "$silentDesk" "$tool" detect 2>&1)
rc=$?
[ "$rc" -eq 1 ] && grep -qF "no answer over DDC/CI on /dev/i2c-5" <<<"$output" &&
    grep -qF "no answer over DDC/CI on /dev/i2c-6" <<<"$output" &&
    grep -qF "no display can be driven over DDC/CI" <<<"$output"
check "detect tells both silent monitors why" $? "exit $rc: $output"
root=$work/silent
# The write no device acknowledged is the answer: no read after it.
[ "$(wire 5)/$(wire 6)" == "1/0/1/0" ]
check "detect asks each silent monitor one write and reads nothing after it" $? \
    "writes/reads of buses 5 and 6: $(wire 5) $(wire 6)"

# The troubled desk: an NK27QG ignoring VCP 0xF3 (display 71), one cutting its capability string
# (72), a KR32U with DDC/CI off (73).
troubled=$(dirname "$machine")/troubled-desk.json
root=$work/troubled
"$emulate" write "$root" "$troubled" || exit 1
export LUMORA_DATA_DIR=$work/troubled-data
trun() { "$emulate" run --keep "$root" "$troubled" "$tool" "$@" 2>&1; }
# One write, refused: not the retries, no read after it, and detect's reason does not ask again.
output=$(trun get 73 0x10)
rc=$?
[ "$rc" -eq 1 ] && grep -qF "display 73: no answer over DDC/CI on /dev/i2c-7" <<<"$output" && [ "$(wire 7)" == "1/0" ]
check "get on a silent monitor is told after one request, not the retries" $? "exit $rc: $output; $(wire 7)"
output=$(trun set 73 0x10 5)
rc=$?
[ "$rc" -eq 1 ] && [ "$(wire 7)" == "2/0" ]
check "so is set" $? "exit $rc: $output; $(wire 7)"
gets=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("vcpGetsByCode",{}).get("F3",0))' "$root/state/i2c-5.json")
output=$(trun get 71 0xF3)
rc=$?
after=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("vcpGetsByCode",{}).get("F3",0))' "$root/state/i2c-5.json")
[ "$rc" -eq 1 ] && grep -qF "did not answer VCP 0xF3" <<<"$output" && [ "$after" -eq $((gets + 1)) ]
check "a code the monitor ignores is asked once" $? "exit $rc: $output; F3 gets $gets -> $after"
for pass in first second; do
    requests=$(count 6 capabilityRequests)
    output=$(trun caps 72)
    rc=$?
    [ "$rc" -eq 1 ] && grep -qF "display 72 sent its capability string cut short" <<<"$output" &&
        grep -q "^(prot(monitor)type(LCD)model(NK27QG)" <<<"$output" && [ "$(count 6 capabilityRequests)" -gt "$requests" ]
    check "caps of a cut string exits 1 and is not stored ($pass run)" $? "exit $rc: $output"
done
finish
