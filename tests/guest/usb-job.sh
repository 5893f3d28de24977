#!/bin/bash
# In the test guest: the whole program on QEMU's emulated FTDI adapter (/dev/ttyUSB0), run as an
# unprivileged user. It keys "e"; the host unplugs the adapter mid-dash of a "t" and plugs it in
# again; once vadazu says it is back, an "e" through the logger control port must key it again.
# Every step is told to the host through files in WORK: vadazu's standard error in
# WORK/stderr.txt, its keying record in WORK/record.txt.
# With MODE "unselected" the adapter is LPT2 while LPT1 (simulated) is selected: its loss is
# told all the same, and it comes back as /dev/ttyUSB0, so nothing kept the old node open.
# Usage: usb-job.sh VADAZU WORK [MODE]
set -u
vadazu=$1 work=$2 mode=${3:-selected}

for _ in $(seq 500); do
    [ -e /dev/ttyUSB0 ] && break
    sleep 0.01
done
[ -e /dev/ttyUSB0 ] || { echo "usb-job: no /dev/ttyUSB0" >&2; exit 1; }
# The adapter comes back as a new node, which the replug's udev would give the group; here the
# node is opened up for the test's user.
chmod 666 /dev/ttyUSB0
(while :; do chmod 666 /dev/ttyUSB* 2>/dev/null; sleep 0.05; done) &
chmod_loop=$!
ip link set lo up

settings=/dev/shm/Paramet.ini
if [ "$mode" = unselected ]; then
    ports='LPT1=sim\r\nLPT2=serial:/dev/ttyUSB0'
else
    ports='LPT1=serial:/dev/ttyUSB0'
fi
printf "[Paramet]\r\nBrzina=40\r\nFrekvenc=700\r\n[Uredjaji]\r\n$ports\r\nTon=off\r\nZapis=%s\r\nMreza=127.0.0.1:6789\r\n" \
    "$work/record.txt" >"$settings"
chmod 644 "$settings"
: >"$work/record.txt"
chmod 666 "$work/record.txt"

QT_QPA_PLATFORM=offscreen setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$vadazu" --settings "$settings" --send "e" 2>"$work/stderr.txt" &
pid=$!

# Until the record holds `count` key-downs and then the transmission's end (0), or vadazu ended.
keyed() {
    local count=$1
    while :; do
        kill -0 "$pid" 2>/dev/null || { echo "usb-job: vadazu ended" >&2; return 1; }
        awk -v n="$count" '$3 % 2 == 1 && !down { down = 1; seen++ }
            $3 % 2 == 0 { down = 0 } seen >= n && $3 == 0 { over = 1 } END { exit !over }' \
            "$work/record.txt" && return 0
        sleep 0.02
    done
}
keyed 1 || exit 1
echo keyed >"$work/phase"
if [ "$mode" = unselected ]; then
    # The host unplugs the adapter now, and plugs it in again.
    for _ in $(seq 1500); do
        grep -qF "LPT2: /dev/ttyUSB0 is back" "$work/stderr.txt" && break
        sleep 0.01
    done
    status=0
    grep -qF "LPT2: /dev/ttyUSB0 is back" "$work/stderr.txt" ||
        { echo "usb-job: the adapter was not back" >&2; status=1; }
    [ -e /dev/ttyUSB1 ] && { echo "usb-job: it came back as /dev/ttyUSB1" >&2; status=1; }
    kill "$chmod_loop"
    kill -TERM "$pid"
    wait "$pid" || status=$?
    exit $status
fi
# The host unplugs the adapter during this dash.
printf 't' >/dev/udp/127.0.0.1/6789
for _ in $(seq 1500); do
    grep -qF "LPT1: /dev/ttyUSB0 is back" "$work/stderr.txt" && break
    sleep 0.01
done
grep -qF "LPT1: /dev/ttyUSB0 is back" "$work/stderr.txt" || { echo "usb-job: the adapter was not back" >&2; kill -TERM "$pid"; exit 1; }
printf 'e' >/dev/udp/127.0.0.1/6789
keyed 3 || exit 1
kill "$chmod_loop"
kill -TERM "$pid"
wait "$pid"
