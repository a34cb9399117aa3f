# Shared by the shell tests that run programs on an emulated machine; sourced after tool, emulate and
# machine are set. Writes the machine into a fresh folder removed at exit and counts the checks.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/machine
passed=0
failed=0
check() {  # check WHAT CONDITION-RESULT DETAILS
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $1: $3"
    fi
}
# The summary line and the script's exit status.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
