#!/usr/bin/env bash
# lumora-ddc on simulated screens: list, set then get in separate runs, caps, the clear failures, and the
# simulated state shared by processes.
set -u
tool=$1
definitions=$2
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
export LUMORA_DATA_DIR=$state
. "$(dirname "$0")/shell_test_checks.sh"
expect() {  # expect WHAT EXIT-CODE PATTERN -- ARGS...
    local what=$1 code=$2 pattern=$3
    shift 4
    local output
    output=$("$tool" --simulate "$definitions" "$@" 2>&1)
    local rc=$?
    [ "$rc" -eq "$code" ] && grep -qE -- "$pattern" <<<"$output"
    check "$what" $? "exit $rc: $output"
}
expect "list" 0 "^3 +NK27QG +NK27QG0012345" -- list
expect "list shows both" 0 "^2 +KR32U " -- list
expect "set" 0 "0x10 := 70" -- set 3 0x10 70
expect "get after set" 0 "current 70, maximum 100" -- get 3 0x10
expect "caps" 0 "^\(prot\(monitor\).*model\(NK27QG\)" -- caps 3
expect "unknown display" 1 "no monitor of the maker with display number \"9\"" -- get 9 0x10
expect "malformed display" 2 "malformed display number \"one\"" -- get one 0x10
expect "malformed display of caps" 2 "malformed display number" -- caps 0x2
expect "malformed code" 2 "malformed VCP code" -- get 3 0xZZ
expect "code out of range" 2 "malformed VCP code" -- set 3 256 1
expect "malformed value" 2 "malformed value" -- set 3 0x10 -5
expect "usage" 2 "usage:" -- get 3
expect "unsupported code" 1 "VCP 0xFE is not supported by this monitor" -- get 3 0xFE
expect "options after the command" 0 "current 70, maximum 100" -- get 3 0x10 --verbose
expect "-- ends the options" 2 "malformed value \"--force\"" -- set 3 0x10 -- --force
expect "unknown option" 2 "unknown option -x" -- get 3 0x10 -x
output=$("$tool" --version 2>&1) && grep -qE "^lumora-ddc [0-9]+\.[0-9]+" <<<"$output"
check "--version" $? "$output"
output=$("$tool" -h 2>&1) && grep -q "^usage: lumora-ddc" <<<"$output"
check "-h" $? "$output"
output=$("$tool" list --simulate "$(dirname "$0")/../platform/tests/emulated/machines/OT24F.json" 2>&1)
[ $? -eq 1 ] && grep -q "no monitor of the maker found" <<<"$output"
check "list without a monitor of the maker fails as detect does" $? "$output"

# Two processes setting different monitors at the same time: both values persist, every round.
stateFile=$state/Simulation/SimulatedMonitorState.json
lost=0
for round in $(seq 1 20); do
    "$tool" --simulate "$definitions" set 3 0x10 "$round" >/dev/null 2>&1 &
    "$tool" --simulate "$definitions" set 2 0x12 "$((round + 30))" >/dev/null 2>&1 &
    wait
    "$tool" --simulate "$definitions" get 3 0x10 | grep -q "current $round," || lost=$((lost + 1))
    "$tool" --simulate "$definitions" get 2 0x12 | grep -q "current $((round + 30))," || lost=$((lost + 1))
done
if [ "$lost" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $lost parallel sets lost"; fi

# Two processes reading the capability strings of different monitors on a fresh data folder: the
# cache keeps both records, every round.
capsFile=$state/UserConfig/CapabilityData.json
lost=0
for round in $(seq 1 30); do
    rm -rf "$state/UserConfig"
    "$tool" --simulate "$definitions" caps 3 >/dev/null 2>&1 &
    "$tool" --simulate "$definitions" caps 2 >/dev/null 2>&1 &
    wait
    records=$(grep -c '"ModelName"' "$capsFile" 2>/dev/null)
    [ "${records:-0}" -eq 2 ] || lost=$((lost + 1))
done
if [ "$lost" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $lost of 30 rounds lost a capability record"; fi

# A link planted where the capability cache belongs is not trusted: the monitor's own string is printed.
rm -rf "$state/UserConfig"
mkdir -p "$state/UserConfig"
printf '[{"ModelName":"NK27QG","FWVersion":"0","CapabilityString":"(forged)"}]' >"$state/forged.json"
ln -s "$state/forged.json" "$capsFile"
output=$("$tool" --simulate "$definitions" caps 3 2>&1)
if ! grep -q "forged" <<<"$output" && grep -q "model(NK27QG)" <<<"$output" && [ -L "$capsFile" ]; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAILED: the cache followed a planted link: $output"
fi
rm -rf "$state/UserConfig" "$state/forged.json"

# A damaged state file is kept aside, the definitions' values stand, and the next set writes a new file.
printf '{"cut short' >"$stateFile"
expect "damaged state file" 0 "current 60, maximum 100" -- get 3 0x10
if ls "$stateFile".*.damaged >/dev/null 2>&1 && grep -q "cut short" "$stateFile".*.damaged; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAILED: the damaged state file was not kept aside"
fi
expect "set after damage" 0 "0x10 := 71" -- set 3 0x10 71
expect "get after damage" 0 "current 71, maximum 100" -- get 3 0x10

# Values outside 0-65535 and codes outside 00-FF are refused; the definitions' values stand.
key="$(cd "$definitions" && pwd -P)|sim/kvo-nk27qg"
printf '{"%s": {"10": {"current": 1e10, "maximum": 100}, "1FF": {"current": 5, "maximum": 9}}}' "$key" \
    >"$stateFile"
expect "value out of range" 0 "current 60, maximum 100" -- get 3 0x10
expect "refusal logged" 0 "refused .*1FF" -- get 3 0x10

# A set whose value cannot be saved fails instead of being lost with the process.
rm -rf "$state/Simulation"
touch "$state/Simulation"
expect "save fails" 1 "did not take VCP 0x10" -- set 3 0x10 72
rm -f "$state/Simulation"

# Definitions under a path that is not UTF-8: the state is still saved, and nothing throws at exit.
odd=$state/$'\xff'-definitions
cp -r "$definitions" "$odd"
output=$("$tool" --simulate "$odd" set 3 0x10 73 2>&1 && "$tool" --simulate "$odd" get 3 0x10 2>&1)
if [ $? -eq 0 ] && grep -q "current 73," <<<"$output"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAILED: definitions under a non-UTF-8 path: $output"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
