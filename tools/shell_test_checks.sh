# The checks of the project's shell tests, sourced by each: counts what passed and failed, says each
# failure, and ends with the summary line and the script's exit status.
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
