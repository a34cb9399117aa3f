#!/usr/bin/env bash
# Runs a test program inside a GNOME Shell of its own once more when its first run ended because the Shell
# itself ended under it (its Wayland connection broke): the headless Shell has been seen to end without a
# word at its start on a loaded machine. Any other failure, and a second such end, fails as it is.
set -uo pipefail
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if [[ $status -ne 0 ]] && grep -q "The Wayland connection broke" "$output"; then
  echo "again_if_the_shell_ended: the Shell ended under the test; running it once more" >&2
  "$@"
  status=$?
fi
exit "$status"
