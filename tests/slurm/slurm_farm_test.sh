#!/bin/bash
# The Slurm job scripts of examples/slurm on a real one-host cluster: munged
# with its own key and socket, slurmctld and four slurmd, all started here,
# with their configuration, state, logs and spool in one temporary folder.
# An 8-tile array and its dependent stitch are submitted; one tile fails once,
# is found by failed-tasks.sh and resubmitted alone with a new stitch; the
# stitched image must equal a render on this machine bit for bit. Then a
# finished tile is cut short on disk: the stitch refuses it and names it, one
# resubmission of that tile as it lies heals it (--skip-existing finds its
# pixels damaged), and the stitch equals the render again.
# Frames go, as in the README, to a folder that does not exist yet.
#   slurm_farm_test.sh VEXIL EXAMPLES_DIR
# Exit 77 (skipped) where Slurm or munge is not installed.
set -euo pipefail
vexil=$1 examples=$2

for tool in munged mungekey slurmctld slurmd sbatch squeue scontrol sinfo; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
        echo "slurm_farm: skipped: $tool is not installed (Debian's slurm-wlm and munge; scripts/setup.sh installs them)"
        exit 77
    fi
done
PATH=$PATH:/usr/sbin

tmp=$(mktemp -d /tmp/vexil-slurm-XXXXXX)
pids=()
# The processes of this cluster: the daemons and what they started (job
# steps, job scripts), which carry this mark in their environment.
mark="VEXIL_SLURM_TEST_CLUSTER=$tmp"
cluster_pids() {
    local p
    for p in /proc/[0-9]*; do
        [ "${p#/proc/}" != $$ ] && { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "$mark" && echo "${p#/proc/}"
    done
    return 0
}
stop() {  # PIDS...: TERM, then KILL what is left after 5 s
    [ $# -gt 0 ] || return 0
    kill "$@" 2>/dev/null || true
    for pid in "$@"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
}
cleanup() {
    local status=$?
    # Jobs first, while slurmctld can still end them, then every daemon started
    # here by its pid, then any job step that outlived its slurmd.
    if [ ${#pids[@]} -gt 1 ]; then
        scancel --user="$(id -un)" 2>/dev/null || true
        for _ in $(seq 50); do [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break; sleep 0.1; done
    fi
    stop "${pids[@]}"
    # shellcheck disable=SC2046
    stop $(cluster_pids)
    if [ $status -ne 0 ]; then
        for log in "$tmp"/*.log "$tmp"/work/*.log; do
            [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
        done
    fi
    rm -rf "$tmp"
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "slurm_farm: FAILED: $*" >&2; exit 1; }

# munge: its own key, socket, pid, log and seed.
mungekey --create --keyfile="$tmp/munge.key" >/dev/null 2>&1 || fail "mungekey could not create a key"
chmod 600 "$tmp/munge.key"
env "$mark" munged --foreground --force --socket="$tmp/munge.socket" --key-file="$tmp/munge.key" --pid-file="$tmp/munged.pid" \
    --log-file="$tmp/munged.log" --seed-file="$tmp/munge.seed" 2>>"$tmp/munged.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$tmp/munge.socket" ] && break; sleep 0.05; done
[ -S "$tmp/munge.socket" ] || fail "munged did not start"

# Free ports for slurmctld and each slurmd.
read -r -a ports < <(python3 -c '
import socket
s = [socket.socket() for _ in range(5)]
for x in s: x.bind(("127.0.0.1", 0))
print(" ".join(str(x.getsockname()[1]) for x in s))')
user=$(id -un)
nodes=(n1 n2 n3 n4)
mkdir -p "$tmp/state" "$tmp/work"
export SLURM_CONF=$tmp/slurm.conf
{
    echo "ClusterName=vexiltest"
    echo "SlurmctldHost=$(hostname -s)(127.0.0.1)"
    echo "SlurmctldPort=${ports[0]}"
    echo "SlurmUser=$user"
    echo "SlurmdUser=$user"
    echo "AuthType=auth/munge"
    echo "CredType=cred/munge"
    echo "AuthInfo=socket=$tmp/munge.socket"
    echo "StateSaveLocation=$tmp/state"
    echo "SlurmdSpoolDir=$tmp/spool-%n"
    echo "SlurmctldPidFile=$tmp/slurmctld.pid"
    echo "SlurmdPidFile=$tmp/slurmd-%n.pid"
    echo "SlurmctldLogFile=$tmp/slurmctld.log"
    echo "SlurmdLogFile=$tmp/slurmd-%n.log"
    echo "ProctrackType=proctrack/linuxproc"
    echo "TaskPlugin=task/none"
    echo "SwitchType=switch/none"
    echo "MpiDefault=none"
    echo "SchedulerType=sched/builtin"
    echo "SchedulerParameters=batch_sched_delay=0"
    echo "SelectType=select/cons_tres"
    echo "SelectTypeParameters=CR_CPU"
    echo "AccountingStorageType=accounting_storage/none"
    echo "JobAcctGatherType=jobacct_gather/none"
    echo "JobCompType=jobcomp/none"
    echo "ReturnToService=2"
    echo "MinJobAge=600"
    echo "PlugStackConfig=$tmp/plugstack.conf"
    for k in 0 1 2 3; do
        echo "NodeName=${nodes[$k]} NodeHostname=$(hostname -s) NodeAddr=127.0.0.1 Port=${ports[$((k + 1))]} CPUs=2 RealMemory=1000 State=UNKNOWN"
    done
    echo "PartitionName=farm Nodes=n[1-4] Default=YES MaxTime=INFINITE State=UP"
} >"$SLURM_CONF"
: >"$tmp/plugstack.conf"

env "$mark" slurmctld -D -i -f "$SLURM_CONF" >>"$tmp/slurmctld.log" 2>&1 &
pids+=($!)
for node in "${nodes[@]}"; do
    env "$mark" slurmd -D -N "$node" -f "$SLURM_CONF" >>"$tmp/slurmd-$node.log" 2>&1 &
    pids+=($!)
done

# Until every node is idle.
wait_for() {  # SECONDS WHAT COMMAND...
    local limit=$1 what=$2
    shift 2
    local until=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -lt $until ] || fail "$what (after $limit s)"
        sleep 0.2
    done
}
nodes_idle() { [ "$(sinfo -h -N -o '%t' 2>/dev/null | grep -c '^idle')" = 4 ]; }
wait_for 30 "the four nodes did not come up" nodes_idle

# Until none of the jobs is pending or running.
jobs_done() { [ -z "$(squeue -h -j "$1" -o %i 2>/dev/null)" ]; }
job_state() { scontrol -o show job "$1" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | sort -u | tr '\n' ' '; }

# A tile that fails once: the wrapper the tile jobs run instead of vexil.
cat >"$tmp/vexil-once" <<WRAPPER
#!/bin/sh
if [ "\$SLURM_ARRAY_TASK_ID" = 3 ] && rm "$tmp/fail-tile-3" 2>/dev/null; then
    echo "tile 3 fails this once" >&2
    exit 1
fi
exec "$vexil" "\$@"
WRAPPER
chmod +x "$tmp/vexil-once"
: >"$tmp/fail-tile-3"
# The stitch jobs run this one, which notes how each was called.
cat >"$tmp/vexil-noted" <<WRAPPER
#!/bin/sh
echo "\$SLURM_JOB_ID \$*" >>"$tmp/stitch-calls"
exec "$vexil" "\$@"
WRAPPER
chmod +x "$tmp/vexil-noted"
stitch_threads() { sed -n "s/^$1 stitch .*--threads \([0-9]*\) .*/\1/p" "$tmp/stitch-calls"; }
export VEXIL=$vexil

view=(--size 203x157 --bounds -2.3,-1.7,2.9,3.1 --set turbulence=0.6 --set random-color=on --aa 2)
cd "$tmp/work"
frames=$(sbatch --parsable --array=1-4 "$examples/frames.sbatch" 'frames/vexil.####.exr' --size 64x48 --slice-step 0.3 --set turbulence=0.5)
tiles=$(VEXIL=$tmp/vexil-once sbatch --parsable --array=0-7%4 "$examples/tiles.sbatch" 4x2 "$tmp/work/bake" "${view[@]}")
stitch=$(VEXIL=$tmp/vexil-noted sbatch --parsable --dependency=afterok:"$tiles" "$examples/stitch.sbatch" "$tmp/work/bake" "$tmp/work/stitched.exr")
wait_for 60 "the tiles job did not finish" jobs_done "$tiles"
failed=$("$examples/failed-tasks.sh" "$tiles")
[ "$failed" = 3 ] || fail "failed tasks are '$failed', expected 3 (states: $(job_state "$tiles"))"
# The stitch waited on the failed task and was dropped with it.
wait_for 30 "the first stitch was not dropped" jobs_done "$stitch"
[ ! -e "$tmp/work/stitched.exr" ] || fail "the first stitch ran"

retry=$(VEXIL=$tmp/vexil-once sbatch --parsable --array="$failed" "$examples/tiles.sbatch" 4x2 "$tmp/work/bake" "${view[@]}")
stitch=$(VEXIL=$tmp/vexil-noted sbatch --parsable --dependency=afterok:"$retry" "$examples/stitch.sbatch" "$tmp/work/bake" "$tmp/work/stitched.exr")
wait_for 60 "the retry and its stitch did not finish" jobs_done "$retry,$stitch"
[ "$(job_state "$retry")" = "COMPLETED " ] || fail "the retried tile is $(job_state "$retry")"
[ "$(job_state "$stitch")" = "COMPLETED " ] || fail "the stitch is $(job_state "$stitch")"
[ "$(ls "$tmp"/work/bake.tile-*-of-008.exr | wc -l)" = 8 ] || fail "expected 8 tiles"
[ "$(stitch_threads "$stitch")" = 1 ] || fail "the stitch ran with --threads '$(stitch_threads "$stitch")', expected 1, its --cpus-per-task"

wait_for 30 "the frames job did not finish" jobs_done "$frames"
[ "$(job_state "$frames")" = "COMPLETED " ] || fail "the frames are $(job_state "$frames")"
"$vexil" render --size 64x48 --slice-step 0.3 --set turbulence=0.5 --frames 1-4 -o "$tmp/frames.####.exr" --quiet
for f in 0001 0002 0003 0004; do
    cmp -s "$tmp/frames.$f.exr" "$tmp/work/frames/vexil.$f.exr" || fail "frame $f from the farm differs from the one-machine sequence"
done

"$vexil" render "${view[@]}" -o "$tmp/one-machine.exr" --quiet
"$vexil" compare "$tmp/one-machine.exr" "$tmp/work/stitched.exr" --fail 0 || fail "the stitched image differs from the one-machine render"

# Every task of the retry completed: nothing to resubmit, and no error.
failed=$("$examples/failed-tasks.sh" "$retry") || fail "failed-tasks.sh of a completed job failed"
[ -z "$failed" ] || fail "failed tasks of the completed retry are '$failed', expected none"
# A job Slurm does not know (or no longer): one line, status 1.
status=0
"$examples/failed-tasks.sh" 999999 >"$tmp/unknown.out" 2>"$tmp/unknown.err" || status=$?
if [ $status != 1 ] || [ -s "$tmp/unknown.out" ] || [ "$(wc -l <"$tmp/unknown.err")" != 1 ] ||
    ! grep -q "knows no job 999999" "$tmp/unknown.err"; then
    fail "failed-tasks.sh of an unknown job: status $status, '$(cat "$tmp/unknown.out" "$tmp/unknown.err")'"
fi

# A finished tile cut short on disk. The stitch refuses it, writes nothing
# and names it in its log; its number is its task.
cut=$tmp/work/bake.tile-005-of-008.exr
truncate -s $(($(stat -c %s "$cut") / 2)) "$cut"
refused=$(VEXIL=$tmp/vexil-noted sbatch --parsable "$examples/stitch.sbatch" "$tmp/work/bake" "$tmp/work/healed.exr")
wait_for 30 "the stitch of a cut tile did not finish" jobs_done "$refused"
[ "$(job_state "$refused")" = "FAILED " ] || fail "the stitch of a cut tile is $(job_state "$refused")"
[ ! -e "$tmp/work/healed.exr" ] || fail "the stitch of a cut tile wrote its output"
task=$(sed -n 's/.*bake\.tile-0*\([0-9][0-9]*\)-of-008\.exr.*/\1/p' "vexil-stitch-$refused.log" | sort -u)
[ "$task" = 5 ] || fail "the stitch's log names tiles '$task', expected tile 5: $(cat "vexil-stitch-$refused.log")"
# CUT-TILE HEALING: the tile is resubmitted as it lies; --skip-existing reads
# its pixels, finds them cut short and renders the tile again.
heal=$(VEXIL=$tmp/vexil-once sbatch --parsable --array="$task%4" "$examples/tiles.sbatch" 4x2 "$tmp/work/bake" "${view[@]}")
stitch=$(VEXIL=$tmp/vexil-noted sbatch --parsable --cpus-per-task=2 --dependency=afterok:"$heal" "$examples/stitch.sbatch" "$tmp/work/bake" "$tmp/work/healed.exr")
wait_for 60 "the healing tile and its stitch did not finish" jobs_done "$heal,$stitch"
[ "$(job_state "$heal")" = "COMPLETED " ] || fail "the healing tile is $(job_state "$heal")"
[ "$(job_state "$stitch")" = "COMPLETED " ] || fail "the healed stitch is $(job_state "$stitch")"
[ "$(stitch_threads "$stitch")" = 2 ] || fail "the stitch ran with --threads '$(stitch_threads "$stitch")', expected 2, its --cpus-per-task"
"$vexil" compare "$tmp/one-machine.exr" "$tmp/work/healed.exr" --fail 0 || fail "the healed stitch differs from the one-machine render"

# Tasks cancelled before they ever started: one record of their range.
held=$(sbatch --parsable --hold --array=0-7%2 "$examples/tiles.sbatch" 4x2 "$tmp/work/held" "${view[@]}")
scancel "$held"
wait_for 30 "the held array was not cancelled" jobs_done "$held"
failed=$("$examples/failed-tasks.sh" "$held")
[ "$failed" = 0-7 ] || fail "failed tasks of a cancelled pending array are '$failed', expected 0-7 ($(scontrol -o show job "$held"))"
echo "slurm_farm: 8 tiles on 4 nodes, tile 3 failed once and was resubmitted alone; the stitch equals the one-machine render;" \
    "a tile cut short was refused by the stitch, resubmitted alone, and the stitch equals the render again;" \
    "4 frames, one per task, the one-machine sequence"
