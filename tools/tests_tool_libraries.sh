#!/usr/bin/env bash
# The command-line tools load no UI, HTTP or bus library: neither Qt nor ICU, libcurl or sd-bus appears
# among the shared libraries the loader maps for them.
# Usage: tests_tool_libraries.sh PROGRAM...
set -uo pipefail
passed=0
failed=0
for program in "$@"; do
    libraries=$(ldd "$program" 2>&1)
    if [ $? -ne 0 ]; then
        failed=$((failed + 1))
        echo "FAILED: ldd $(basename "$program"): $libraries"
        continue
    fi
    unwanted=$(grep -E 'libQt|libicu|libcurl|libsdbus|libsystemd' <<<"$libraries")
    if [ -z "$unwanted" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $(basename "$program") loads $(awk '{print $1}' <<<"$unwanted" | tr '\n' ' ')"
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
