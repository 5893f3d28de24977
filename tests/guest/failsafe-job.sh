#!/bin/sh
# In the test guest: vadazu keys dashes on an emulated port and is killed (SIGKILL) or stopped
# (SIGSTOP) while the key is down; then the port's register is read straight from the I/O port
# (the parallel port's data register, or the UART's modem-control register, whose bits 0 and 1
# are DTR and RTS as the data register's are key and PTT). Exits 0 when the lines were opened
# (within 1 s of a kill, within 8 s of a stop: the guardian waits 2 s, and an emulated guest
# on a loaded machine runs slowly), else 1 with what the register showed.
# Usage: failsafe-job.sh VADAZU SETTINGS_FILE kill|stop IO_PORT
set -u
vadazu=$1 settings=$2 how=$3 port=$4

data() {
    v=$(dd if=/dev/port bs=1 skip="$port" count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
    echo $((v & 3))
}
# Polls the data register for up to $2 tenths of a second until it reads $1.
wait_for() {
    n=0
    while [ "$(data)" != "$1" ]; do
        n=$((n + 1))
        [ "$n" -gt "$2" ] && return 1
        sleep 0.1
    done
}

QT_QPA_PLATFORM=offscreen "$vadazu" --settings "$settings" --send "TTTTTTTTTTTTTTTTTTTT" &
pid=$!
# The key down on the wire itself, then at once the signal.
n=0
while [ "$(data)" != 3 ]; do
    n=$((n + 1))
    if [ "$n" -gt 3000 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "failsafe-job: vadazu never keyed (register $(data))" >&2
        exit 1
    fi
done
case $how in
kill)
    kill -KILL "$pid"
    wait "$pid"
    wait_for 0 10 || { echo "failsafe-job: after SIGKILL the register stays $(data)" >&2; exit 1; }
    ;;
stop)
    kill -STOP "$pid"
    wait_for 0 80 || { echo "failsafe-job: stopped, the register stays $(data)" >&2; exit 1; }
    kill -CONT "$pid"
    kill -TERM "$pid"
    wait "$pid" || { echo "failsafe-job: vadazu ended with $? after SIGCONT, SIGTERM" >&2; exit 1; }
    [ "$(data)" = 0 ] || { echo "failsafe-job: after the end the register is $(data)" >&2; exit 1; }
    ;;
esac
exit 0
