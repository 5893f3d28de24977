#!/bin/sh
# The side tone on a real sound server: a private PulseAudio with a null sink, its monitor
# recorded while the player sounds tones and the keyer sends PARIS, then the recordings checked.
# Usage: sound_card_test.sh <sound_player> <sound_analysis_tests> <scratch dir>
set -eu
player=$1
analysis=$2
work=$3

fail() {
    echo "sound card test FAILED: $*" >&2
    if [ -f "$work/pulseaudio.log" ]; then tail -n 20 "$work/pulseaudio.log" >&2; fi
    exit 1
}

for tool in pulseaudio pactl parec sox multimon-ng; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is not installed; tools/install-deps.sh test installs it"
done

rm -rf "$work"
mkdir -p "$work/home" "$work/runtime" "$work/state"
chmod 700 "$work/runtime"
# Nothing of the user's own sound set-up is read or touched.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export PULSE_RUNTIME_PATH="$work/runtime/pulse" PULSE_STATE_PATH="$work/state"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY || true
socket="$work/runtime/native"
# norewinds: without it the null sink drops the start of each new stream.
cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=vadazu_test format=s16le rate=48000 channels=1 norewinds=1
set-default-sink vadazu_test
PA

# --system=false lets it run as root too (a container's test run).
pulseaudio --daemonize=no --exit-idle-time=-1 -n -F "$work/server.pa" --system=false \
    --disable-shm=yes --log-target="file:$work/pulseaudio.log" &
server=$!
recorder=
cleanup() {
    if [ -n "$recorder" ]; then kill "$recorder" 2>/dev/null || true; fi
    kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
export PULSE_SERVER="unix:$socket"

tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || fail "the private PulseAudio server did not start"
    kill -0 "$server" 2>/dev/null || fail "the private PulseAudio server exited"
    sleep 0.05
done

# Records the sink's monitor into <name>.raw while <player mode> runs.
record() {
    case $1 in
        tones) rm -f "$work/tones.raw" "$work/tones.txt" ;;
        paris) rm -f "$work/paris.raw" "$work/keying.txt" ;;
    esac
    parec -d vadazu_test.monitor --raw --format=s16le --rate=48000 --channels=1 \
        --latency-msec=10 >"$work/$1.raw" &
    recorder=$!
    tries=0
    # The recorder must be listening before anything is played.
    until [ -n "$(pactl list short source-outputs)" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 200 ] || fail "parec did not start recording"
        sleep 0.05
    done
    "$player" "$1" "$work" || fail "the player failed in mode $1"
    sleep 0.2
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
    recorder=
}

# A stream that ran dry has a gap that is no fault of the tone; a loaded machine may cause one
# now and then, so such a recording is made again (the last one is checked whatever it holds).
play() {
    attempt=1
    while :; do
        record "$1"
        underruns=$(cat "$work/$1.underruns")
        [ "$underruns" = 0 ] && return 0
        [ "$attempt" -lt 3 ] || return 0
        echo "sound card test: the stream ran dry $underruns time(s) in $1; recording again" >&2
        attempt=$((attempt + 1))
    done
}

play tones
play paris
VADAZU_SOUND_DIR="$work" "$analysis"
