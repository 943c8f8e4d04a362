#!/usr/bin/env bash
# with-sequencer.sh CMD [ARGS...]
#
# Runs CMD against a private stand-in for the kernel's ALSA sequencer: starts seq-broker on a
# fresh socket, runs CMD with libseqstandin.so preloaded and TORVESK_SEQUENCER_SOCKET pointing at
# that socket (every process CMD starts inherits both), then stops the broker. Exits with CMD's
# exit code. The broker and the library are taken from TORVESK_SEQUENCER_DIR, or by default
# from build/tests/sequencer in this repository.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARGS...]" >&2
    exit 2
fi

repository_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sequencer_dir=${TORVESK_SEQUENCER_DIR:-$repository_root/build/tests/sequencer}
broker=$sequencer_dir/seq-broker
library=$sequencer_dir/libseqstandin.so

for needed in "$broker" "$library"; do
    if [ ! -e "$needed" ]; then
        echo "with-sequencer: $needed not found (build the sequencer stand-in, or set TORVESK_SEQUENCER_DIR)" >&2
        exit 2
    fi
done

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/torvesk-seq.XXXXXX")
socket=$work_dir/sequencer.sock
broker_pid=

stop_broker() {
    if [ -n "$broker_pid" ]; then
        kill -TERM "$broker_pid" 2>/dev/null
        for _ in $(seq 50); do
            kill -0 "$broker_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$broker_pid" 2>/dev/null
        wait "$broker_pid" 2>/dev/null
        broker_pid=
    fi
    rm -rf "$work_dir"
}
trap stop_broker EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --exit-with-parent: should this script be killed outright, the broker does not outlive it.
"$broker" --socket "$socket" --exit-with-parent &
broker_pid=$!

# The broker renames its socket into place once it listens.
for _ in $(seq 500); do
    [ -S "$socket" ] && break
    if ! kill -0 "$broker_pid" 2>/dev/null; then
        echo "with-sequencer: the broker exited at start" >&2
        exit 1
    fi
    sleep 0.01
done

if [ ! -S "$socket" ]; then
    echo "with-sequencer: the broker did not start listening on $socket" >&2
    exit 1
fi

# A sanitizer build would refuse a library preloaded ahead of its runtime.
asan_options=${ASAN_OPTIONS:-}
case "$asan_options" in
    *verify_asan_link_order*) ;;
    *) asan_options=${asan_options:+$asan_options:}verify_asan_link_order=0 ;;
esac

LD_PRELOAD="$library${LD_PRELOAD:+:$LD_PRELOAD}" \
TORVESK_SEQUENCER_SOCKET="$socket" \
ASAN_OPTIONS="$asan_options" \
    "$@"
exit $?
