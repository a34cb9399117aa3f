#!/usr/bin/env bash
# lumora-ddc on simulated screens: list, set then get in separate runs, caps, and the clear failures.
set -u
tool=$1
definitions=$2
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
export LUMORA_DATA_DIR=$state
passed=0
failed=0
expect() {  # expect WHAT EXIT-CODE PATTERN -- ARGS...
    local what=$1 code=$2 pattern=$3
    shift 4
    local output
    output=$("$tool" --simulate "$definitions" "$@" 2>&1)
    local rc=$?
    if [ "$rc" -eq "$code" ] && grep -qE -- "$pattern" <<<"$output"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what (exit $rc): $output"
    fi
}
expect "list" 0 "^3 +NK27QG +NK27QG0012345" -- list
expect "list shows both" 0 "^2 +KR32U " -- list
expect "set" 0 "0x10 := 70" -- set 3 0x10 70
expect "get after set" 0 "current 70, maximum 100" -- get 3 0x10
expect "caps" 0 "^\(prot\(monitor\).*model\(NK27QG\)" -- caps 3
expect "unknown display" 1 "no monitor of the maker with display number \"9\"" -- get 9 0x10
expect "malformed code" 2 "malformed VCP code" -- get 3 0xZZ
expect "code out of range" 2 "malformed VCP code" -- set 3 256 1
expect "malformed value" 2 "malformed value" -- set 3 0x10 -5
expect "usage" 2 "usage:" -- get 3
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
