#!/bin/bash
# Runs one command inside the test guest (Debian's kernel under QEMU's software emulation, with
# an emulated LPT at 0x378 and UARTs at 0x3f8 and 0x2f8) and exits with the command's status.
# The command runs as root on the host's own root file system, mounted read-only, so it is the
# binary the host just built; the --work directory is shared writable at the same path.
#
# Usage: run-guest.sh --cache DIR --work DIR [--monitor SOCKET] [--timeout SECONDS]
#                     [--env NAME=VALUE]... [--qemu ARG]... -- COMMAND [ARG...]
# --qemu passes one more argument to QEMU (an emulated USB adapter, say).
# Exit 77 when no guest image can be had (see make-image.sh): the caller reports a skip.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache="" work="" monitor="" timeout_s=60
envs=()
qemu_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --cache) cache=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --monitor) monitor=$2; shift 2 ;;
    --timeout) timeout_s=$2; shift 2 ;;
    --env) envs+=("$2"); shift 2 ;;
    --qemu) qemu_args+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "run-guest: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ -z "$cache" ] || [ -z "$work" ] || [ $# -eq 0 ]; then
    echo "usage: run-guest.sh --cache DIR --work DIR [--monitor SOCKET] [--timeout S] -- CMD..." >&2
    exit 2
fi

qemu=$(command -v qemu-system-x86_64 || true)
if [ -z "$qemu" ]; then
    echo "run-guest: qemu-system-x86_64 not found; install qemu-system-x86" \
        "(tools/install-deps.sh test)" >&2
    exit 1
fi

"$here/make-image.sh" "$cache" || exit $?
cache=$(cd "$cache" && pwd)

mkdir -p "$work"
work=$(cd "$work" && pwd)
case "$work" in
*[[:space:]\'\"\\]*)
    echo "run-guest: the work directory '$work' must not contain spaces or quotes" >&2
    exit 2
    ;;
esac
rm -f "$work/status"
echo "$work" >"$work/work-dir"
{
    echo '#!/bin/bash'
    printf 'cd %q || exit 126\n' "$PWD"
    echo 'export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin'
    echo 'export HOME=/dev/shm TMPDIR=/dev/shm XDG_RUNTIME_DIR=/run LANG=C.UTF-8'
    # The sanitizers' and GoogleTest's settings of the caller reach the guest too.
    for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS GTEST_FILTER GTEST_COLOR; do
        [ -n "${!v:-}" ] && printf 'export %q\n' "$v=${!v}"
    done
    for e in ${envs[@]+"${envs[@]}"}; do
        printf 'export %q\n' "$e"
    done
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} >"$work/job"
chmod 755 "$work/job"

if [ -n "$monitor" ]; then
    rm -f "$monitor"
    monitor_opt="unix:$monitor,server=on,wait=off"
else
    monitor_opt=none
fi

# -display none rather than -nographic: the same, without the firmware's banner and
# terminal resets on the console.
timeout -k 5 "$timeout_s" "$qemu" -accel tcg -display none -vga none -no-reboot -m 256 \
    -kernel "$cache/vmlinux" -initrd "$cache/initramfs.cpio" \
    -append 'console=ttyS0 quiet panic=-1' \
    -serial stdio -serial null -parallel null -nic none -monitor "$monitor_opt" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$work,mount_tag=results,security_model=none" \
    ${qemu_args[@]+"${qemu_args[@]}"} </dev/null &
qemu_pid=$!
# Stopping this script stops the guest too, not only at the time limit.
stopped=""
trap 'stopped=1; kill -TERM "$qemu_pid" 2>/dev/null' TERM INT HUP
rc=0
wait "$qemu_pid" || rc=$?
while kill -0 "$qemu_pid" 2>/dev/null; do
    rc=0
    wait "$qemu_pid" || rc=$?
done

# QEMU's own failures exit 1, which is also what a status of 0 through the debug-exit port
# looks like, so the status file the guest writes first is what counts.
if [ -s "$work/status" ]; then
    exit "$(cat "$work/status")"
fi
if [ -n "$stopped" ]; then
    echo "run-guest: stopped from outside" >&2
    exit 1
fi
case $rc in
124 | 137) echo "run-guest: the guest did not finish within ${timeout_s} s" >&2 ;;
0) echo "run-guest: the guest stopped without reporting a status (kernel panic?)" >&2 ;;
*)
    if [ $((rc % 2)) -eq 1 ] && [ "$rc" -gt 1 ]; then
        echo "run-guest: the guest could not set up (status $((rc / 2))); see its console above" >&2
    else
        echo "run-guest: qemu-system-x86_64 failed (exit $rc) before the guest reported" >&2
    fi
    ;;
esac
exit 1
