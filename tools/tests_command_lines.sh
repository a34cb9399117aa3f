#!/usr/bin/env bash
# Every program of the project answers --help with its usage and exit status 0, and lumora-log decrypts
# a log file or the folder of log files it is given.
# Usage: tests_command_lines.sh LUMORA_LOG PROGRAM...
set -uo pipefail
lumora_log=$1
shift
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for program in "$lumora_log" "$@"; do
  out=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>&1)
  status=$?
  [[ $status -eq 0 ]] || fail "$(basename "$program") --help exited $status"
  grep -qi 'usage' <<<"$out" || fail "$(basename "$program") --help printed no usage: $out"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$("$lumora_log" write "$work/Logs" "first line") || fail "lumora-log write"
"$lumora_log" write "$work/Logs" "second file" >/dev/null || fail "lumora-log write"
out=$("$lumora_log" decrypt "$file") || fail "lumora-log decrypt FILE"
grep -q 'first line' <<<"$out" || fail "decrypt FILE lost the line: $out"
out=$("$lumora_log" decrypt "$work/Logs") || fail "lumora-log decrypt FOLDER"
grep -q 'first line' <<<"$out" && grep -q 'second file' <<<"$out" || fail "decrypt FOLDER: $out"
mkdir "$work/empty"
if err=$("$lumora_log" decrypt "$work/empty" 2>&1); then fail "an empty folder decrypted"; fi
grep -q 'takes a log file' <<<"$err" || fail "an empty folder gave no hint: $err"

[[ $failures -eq 0 ]] && echo "all command lines answered"
exit $((failures > 0))
