# Shared by the shell tests that run programs on an emulated machine; sourced after tool, emulate and
# machine are set. Writes the machine into a fresh folder removed at exit and counts the checks.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/machine
. "$(dirname "${BASH_SOURCE[0]}")/shell_test_checks.sh"
