# Sourced by the scripts: sets vexil_jobs, how many build and test jobs run at
# once. Every core by default; VEXIL_JOBS caps it. A value that is not a
# positive integer stops the script (exit status 2) before it does anything.
vexil_jobs=$(nproc)
if [ -n "${VEXIL_JOBS:-}" ]; then
    if [[ ! $VEXIL_JOBS =~ ^[0-9]+$ ]] || [[ $VEXIL_JOBS =~ ^0+$ ]]; then
        echo "${0##*/}: VEXIL_JOBS must be a positive integer (the most build and test jobs at once), not '$VEXIL_JOBS'" >&2
        exit 2
    fi
    # Leading zeros would read as octal; more digits than any machine has cores cap nothing.
    vexil_cap=$(printf '%s' "$VEXIL_JOBS" | sed 's/^0*//')
    if [ ${#vexil_cap} -le 6 ] && [ "$vexil_cap" -lt "$vexil_jobs" ]; then vexil_jobs=$vexil_cap; fi
    unset vexil_cap
fi
