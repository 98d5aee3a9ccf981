# Every step of a test script within one deadline, well inside the test's own
# timeout, so that the script's clean-up (its EXIT trap) runs whatever happens.
#   source tests/support/steps.sh
#   steps_within "NAME" SECONDS    # NAME begins the message of a step out of time
#   step COMMAND [ARG...]          # the command, killed at the deadline
steps_within() {
    step_name=$1
    deadline=$((SECONDS + $2))
}
step() {
    local left=$((deadline - SECONDS))
    [ "$left" -gt 0 ] || { echo "$step_name: out of time before: $*" >&2; return 1; }
    timeout --kill-after=5 "$left" "$@"
}
