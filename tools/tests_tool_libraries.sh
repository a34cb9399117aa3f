#!/usr/bin/env bash
# The command-line tools load no UI, HTTP or bus library: neither Qt nor ICU, libcurl or sd-bus appears
# among the shared libraries the loader maps for them, nor whatever else a group names.
# Usage: tests_tool_libraries.sh [--also REGEX] PROGRAM... [--also REGEX PROGRAM...]
#   --also REGEX adds libraries the programs after it must not load either.
set -uo pipefail
readonly kUnwanted='libQt|libicu|libcurl|libsdbus|libsystemd'
passed=0
failed=0
unwanted=$kUnwanted
while [ $# -gt 0 ]; do
    if [ "$1" == "--also" ]; then
        unwanted="$kUnwanted|$2"
        shift 2
        continue
    fi
    program=$1
    shift
    if ! libraries=$(ldd "$program" 2>&1); then
        failed=$((failed + 1))
        echo "FAILED: ldd $(basename "$program"): $libraries"
        continue
    fi
    found=$(grep -E "$unwanted" <<<"$libraries")
    if [ -z "$found" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $(basename "$program") loads $(awk '{print $1}' <<<"$found" | tr '\n' ' ')"
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
