#!/bin/sh
# In the test guest: runs the whole program on the offscreen platform with a settings file and a
# text to send, waits until its keying record shows the transmission over (a key-down, then 0),
# stops it the way a service manager would (SIGTERM), and exits with its status.
# Usage: program-job.sh VADAZU SETTINGS_FILE RECORD_FILE TEXT
set -u
vadazu=$1 settings=$2 record=$3 text=$4

QT_QPA_PLATFORM=offscreen "$vadazu" --settings "$settings" --send "$text" &
pid=$!
while :; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "program-job: vadazu ended before the transmission was over (exit $?)" >&2
        exit 1
    fi
    if awk '$3 == 3 { keyed = 1 } keyed && $3 == 0 { over = 1 } END { exit !over }' \
        "$record" 2>/dev/null; then
        break
    fi
    sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
