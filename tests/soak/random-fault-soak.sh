#!/usr/bin/env bash
# random-fault-soak.sh [--jobs N] [--seed S] [--build DIR] [--reply-delay MS] [--leave-out WHAT]... [--keep]
#
# Many programming jobs against ONE long-running software module, with faults, kills and resumes,
# each job's outcome checked against the module's flash. Run by hand, for as long as you like:
#
#   tests/soak/random-fault-soak.sh --jobs 200 --seed 7
#
# One `wavtransfer module --flash FILE` runs for the whole soak on a private sequencer stand-in
# (scripts/with-sequencer.sh), keeping its flash in FILE as a chip keeps it. Each job is one
# `wavtransfer program` of a random image (built by `wavtransfer build` from generated WAV files of
# 2 to 10 sectors): a new image, or `--resume` of the last one when it did not finish, now and then
# of an older one. Now and then the program is killed (SIGKILL, SIGINT, SIGTERM, SIGHUP) at a
# random moment of its job. After every job the module's kept flash is read with the module's own
# loading code (kept-flash-reader) and compared with the job's image.
#
# The module takes its faults only when it starts, and each strikes once, at the first message it
# names, counting erases and chunks within each job. So the soak gives it one schedule for the
# whole run: as many faults as jobs, at distinct places, their chunk and erase numbers spread over
# what the largest jobs reach. Most images are small, so the faults of high numbers wait for a
# job that goes that far and keep striking later in the run. The module answers every message
# --reply-delay MS late (2 by default), so that a kill can land in the erases and chunks.
#
# A job that ended with 0, or printed "Program finished", while the flash differs from its image
# is a FALSE SUCCESS. The soak prints one line per job and a summary; it exits with 1 when any job
# was a false success or never ended (hung), with 2 when it could not run, and 130 on Ctrl+C, with
# every process it started ended and every file it made removed (--keep keeps the work folder).
#
# --leave-out WHAT keeps one kind of fault out of the schedule (twice, silent, late=6000, ...), to
# see whether the others alone bring false successes.
set -u

repository_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
script=$repository_root/tests/soak/random-fault-soak.sh

jobs=30
seed=
build_dir=$repository_root/build
reply_delay=2
keep=0
left_out=()

# What the module may be made to do (the WHAT of its faults); code=0 is the normal answer.
all_whats=(code=1 code=3 code=2 code=9 code=127 silent busy busy-silent late=40 late=700 late=2600 late=3400 late=6000 twice)
inner=0

usage() {
    sed -n '2p' "$script" | sed 's/^# /usage: /' >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
        --seed) [ $# -ge 2 ] || usage; seed=$2; shift 2 ;;
        --build) [ $# -ge 2 ] || usage; build_dir=$2; shift 2 ;;
        --reply-delay) [ $# -ge 2 ] || usage; reply_delay=$2; shift 2 ;;
        --leave-out) [ $# -ge 2 ] || usage; left_out+=("$2"); shift 2 ;;
        --keep) keep=1; shift ;;
        --inner) inner=1; shift ;;
        -h|--help) sed -n '2,/^set -u/p' "$script" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "random-fault-soak: unknown option \"$1\"" >&2; usage ;;
    esac
done

for number in "$jobs" "$reply_delay"; do
    case "$number" in
        ''|*[!0-9]*) echo "random-fault-soak: --jobs and --reply-delay take a whole number, not \"$number\"" >&2; exit 2 ;;
    esac
done

for what in "${left_out[@]}"; do
    case " ${all_whats[*]} " in
        *" $what "*) ;;
        *) echo "random-fault-soak: --leave-out takes one of: ${all_whats[*]}; not \"$what\"" >&2; exit 2 ;;
    esac
done

if [ -z "$seed" ]; then
    seed=$(( $(date +%s) % 1000000 ))
fi

case "$seed" in
    ''|*[!0-9]*) echo "random-fault-soak: --seed takes a whole number, not \"$seed\"" >&2; exit 2 ;;
esac

wavtransfer=$build_dir/tools/wavtransfer/wavtransfer_artefacts/Release/wavtransfer
reader=$build_dir/tests/soak/kept-flash-reader
make_wavs=$repository_root/tests/soak/make-soak-wavs.py

# ---------------------------------------------------------------------------------------------
# The outer part: a work folder, the sequencer stand-in in a process group of its own, and an
# orderly end on Ctrl+C, SIGTERM or SIGHUP.
# ---------------------------------------------------------------------------------------------
if [ "$inner" -eq 0 ]; then
    for needed in "$wavtransfer" "$reader" "$build_dir/tests/sequencer/seq-broker" "$build_dir/tests/sequencer/libseqstandin.so"; do
        if [ ! -x "$needed" ] && [ ! -f "$needed" ]; then
            echo "random-fault-soak: $needed not found; build it first:" >&2
            echo "    cmake --build $build_dir --target wavtransfer kept-flash-reader seq-broker seq_standin" >&2
            exit 2
        fi
    done

    command -v python3 >/dev/null || { echo "random-fault-soak: python3 is needed to write the WAV files" >&2; exit 2; }

    work=$(mktemp -d "${TMPDIR:-/tmp}/torvesk-soak.XXXXXX") || exit 2
    runner=
    ending=

    end_soak() {
        local code=$1
        trap '' INT TERM HUP

        if [ -n "$runner" ] && kill -0 "$runner" 2>/dev/null; then
            # The inner part ends its program and its module in order and prints its summary.
            [ -s "$work/inner.pid" ] && kill -TERM "$(cat "$work/inner.pid")" 2>/dev/null

            for _ in $(seq 300); do
                kill -0 "$runner" 2>/dev/null || break
                sleep 0.05
            done

            if kill -0 "$runner" 2>/dev/null; then
                echo "random-fault-soak: the soak did not end in 15 s; ending its processes at once" >&2
                kill -KILL -- "-$runner" 2>/dev/null
            fi

            wait "$runner" 2>/dev/null
        fi

        # The module, should the inner part have been killed outright before it could end it.
        if [ -s "$work/module.pid" ]; then
            module=$(cat "$work/module.pid")
            if { tr '\0' ' ' < "/proc/$module/cmdline"; } 2>/dev/null | grep -qF -- "$work/"; then
                kill -KILL "$module" 2>/dev/null
            fi
        fi

        if [ "$keep" -eq 1 ]; then
            echo "random-fault-soak: the work folder is kept: $work" >&2
        else
            rm -rf "$work"
        fi

        exit "$code"
    }

    trap 'end_soak 130' INT
    trap 'end_soak 143' TERM
    trap 'end_soak 129' HUP

    inner_arguments=(--inner --jobs "$jobs" --seed "$seed" --build "$build_dir" --reply-delay "$reply_delay")
    for what in "${left_out[@]}"; do inner_arguments+=(--leave-out "$what"); done

    # setsid: a Ctrl+C on the terminal reaches this part only, which then ends the rest in order.
    TORVESK_SOAK_WORK=$work TORVESK_SEQUENCER_DIR=$build_dir/tests/sequencer \
        setsid "$repository_root/scripts/with-sequencer.sh" bash "$script" "${inner_arguments[@]}" &
    runner=$!
    wait "$runner"
    code=$?
    runner=
    end_soak "$code"
fi

# ---------------------------------------------------------------------------------------------
# The inner part, on the sequencer stand-in: the module, the jobs, the summary.
# ---------------------------------------------------------------------------------------------
work=${TORVESK_SOAK_WORK:?}
echo $$ > "$work/inner.pid"

flash=$work/module-flash.keep
config=$work/config
images=$work/images
mkdir -p "$config" "$images"

RANDOM=$seed

# REPLY := a whole number from 0 to $1 - 1.
draw() {
    REPLY=$(( ((RANDOM << 15) | RANDOM) % $1 ))
}

now() {
    local t=$EPOCHREALTIME
    echo "${t/[.,]/}"   # microseconds
}

sector_bytes=131072
chunk_bytes=4096
min_sectors=2
max_sectors=10
job_limit_s=150

module_pid=
program_pid=

stop_pid() {
    local pid=$1 grace_tenths=$2
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null

    for _ in $(seq "$grace_tenths"); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done

    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# ----- the fault schedule, for the whole run ------------------------------------------------
whats=()
for what in "${all_whats[@]}"; do
    case " ${left_out[*]} " in *" $what "*) ;; *) whats+=("$what") ;; esac
done

if [ ${#whats[@]} -eq 0 ]; then
    echo "random-fault-soak: --leave-out left no fault to make (the faults: ${all_whats[*]})" >&2
    exit 2
fi
declare -A taken=()
faults=()

for _ in $(seq "$jobs"); do
    draw 100; kind=$REPLY
    draw $(( max_sectors * sector_bytes / chunk_bytes )); chunk=$(( REPLY + 1 ))
    draw "$max_sectors"; erase=$(( REPLY + 1 ))
    draw ${#whats[@]}; what=${whats[$REPLY]}

    if [ "$kind" -lt 60 ]; then place=chunk:$chunk
    elif [ "$kind" -lt 85 ]; then place=erase:$erase
    elif [ "$kind" -lt 90 ]; then place=loader
    elif [ "$kind" -lt 95 ]; then place=flashcheck
    else place=identify
    fi

    [ -n "${taken[$place]:-}" ] && continue
    taken[$place]=1
    faults+=("$place:$what")
done

# ----- the module -----------------------------------------------------------------------------
module_arguments=(module --flash "$flash" --reply-delay "$reply_delay")
for fault in "${faults[@]}"; do module_arguments+=(--fault "$fault"); done

"$wavtransfer" "${module_arguments[@]}" > "$work/module.log" 2>&1 &
module_pid=$!
echo "$module_pid" > "$work/module.pid"

for _ in $(seq 200); do
    grep -q "waiting for the host" "$work/module.log" 2>/dev/null && break
    kill -0 "$module_pid" 2>/dev/null || break
    sleep 0.05
done

if ! grep -q "waiting for the host" "$work/module.log" 2>/dev/null; then
    echo "random-fault-soak: the module did not start:" >&2
    cat "$work/module.log" >&2
    stop_pid "$module_pid" 20
    exit 2
fi

echo "soak: $jobs jobs, seed $seed, one module (reply delay $reply_delay ms) with ${#faults[@]} faults, each striking once:"
echo "    ${faults[*]}"

# ----- the count ------------------------------------------------------------------------------
started_us=$(now)
done_jobs=0
successes=0
false_successes=0
hung=0
declare -A failures=()
false_jobs=()

summary() {
    local elapsed_s=$(( ($(now) - started_us) / 1000000 ))
    local by_code=
    local code

    for code in $(printf '%s\n' "${!failures[@]}" | sort -n); do
        by_code+=" exit $code: ${failures[$code]},"
    done

    echo "soak: $done_jobs of $jobs jobs in $elapsed_s s (seed $seed)"
    echo "    successes (exit 0, flash = image): $successes"
    echo "    failures by exit code:${by_code:- none}" | sed 's/,$//'
    echo "    hung (no end within $job_limit_s s): $hung"
    echo "    false successes (exit 0 or \"Program finished\", flash differs): $false_successes (goal 0)${false_jobs[*]:+ in job ${false_jobs[*]}}"
}

end_inner() {
    trap '' TERM INT HUP PIPE
    stop_pid "$program_pid" 50
    stop_pid "$module_pid" 100
    # Also when it was standard output that went away.
    { echo "soak: interrupted"; summary; } 2>/dev/null
    exit 130
}
trap end_inner TERM INT HUP PIPE

# ----- the jobs -------------------------------------------------------------------------------
image_count=0
last_image=
last_finished=1
kept_images=()

for job in $(seq "$jobs"); do
    # Every job draws the same numbers, whatever they are used for: a seed gives one run.
    draw 100; d_mode=$REPLY
    draw 1000; d_older=$REPLY
    draw 1000; d_size=$REPLY
    draw 4; d_edge=$REPLY
    draw $(( sector_bytes / 2 )); d_offset=$REPLY
    draw 100; d_resume_new=$REPLY
    draw 100; d_kill=$REPLY
    draw 1000; d_kill_at=$REPLY
    draw 4; d_signal=$REPLY

    resume=0
    if [ "$last_finished" -eq 0 ] && [ "$d_mode" -lt 55 ]; then
        action=resume; image=$last_image; resume=1
    elif [ "$d_mode" -ge 85 ] && [ ${#kept_images[@]} -ge 2 ]; then
        action=resume-older; image=${kept_images[$(( d_older % (${#kept_images[@]} - 1) ))]}; resume=1
    else
        # Mostly small images, now and then a large one: faults at high chunk numbers wait for it.
        sectors=$(( min_sectors + (max_sectors - min_sectors + 1) * d_size * d_size / 1000000 ))
        case "$d_edge" in
            0) size=$(( sectors * sector_bytes )) ;;                       # ends on a sector's end
            1) size=$(( (sectors - 1) * sector_bytes + 2 )) ;;             # one word into the last
            *) size=$(( (sectors - 1) * sector_bytes + 2 + 2 * d_offset )) ;;
        esac
        [ "$size" -lt 131106 ] && size=131106

        image_count=$(( image_count + 1 ))
        image=$images/image-$image_count.rom
        wavs=$work/wavs
        rm -rf "$wavs"; mkdir -p "$wavs"

        if ! python3 "$make_wavs" "$wavs" "$size" "$seed-$image_count" \
            || ! "$wavtransfer" build -o "$image" -- "$wavs"/*.wav > "$work/build.log" 2>&1 \
            || [ "$(stat -c %s "$image")" -ne "$size" ]; then
            echo "random-fault-soak: the image of job $job ($size bytes) could not be built:" >&2
            cat "$work/build.log" >&2
            stop_pid "$module_pid" 100
            exit 2
        fi

        action=new
        if [ "$d_resume_new" -lt 10 ]; then action=resume-new; resume=1; fi
        kept_images+=("$image")

        # The last six images stay for resumes of older ones.
        while [ ${#kept_images[@]} -gt 6 ]; do
            rm -f "${kept_images[0]}"
            kept_images=("${kept_images[@]:1}")
        done
    fi

    size=$(stat -c %s "$image")
    sectors=$(( (size + sector_bytes - 1) / sector_bytes ))
    chunks=$(( (size + chunk_bytes - 1) / chunk_bytes ))
    last_image=$image

    # -v logs each status with its time: the kill's clock starts at the loader's (7).
    program_arguments=(program -v --image "$image")
    [ "$resume" -eq 1 ] && program_arguments+=(--resume)

    # A kill now and then, at a random moment: one in four while the program searches (about a
    # second), the others counted from the loader's start over the job's expected time (the
    # loader, the flash check, the erases and the chunks at the module's pace).
    kill_at_us=
    kill_signal=
    kill_after_connected=0
    if [ "$d_kill" -lt 25 ]; then
        if [ "$d_kill" -lt 6 ]; then
            kill_at_us=$(( 1200000 * d_kill_at / 1000 ))
        else
            kill_after_connected=1
            kill_at_us=$(( (100000 + (sectors + chunks) * (reply_delay * 1000 + 600)) * d_kill_at / 1000 ))
        fi
        signals=(KILL INT TERM HUP)
        kill_signal=${signals[$d_signal]}
    fi

    # The program runs under a subshell of its own that waits for it and keeps its exit code: the
    # shell's own "Killed" line for a program ended by a signal goes nowhere.
    rm -f "$work/program.pid" "$work/program.code"
    job_start_us=$(now)
    (
        XDG_CONFIG_HOME=$config "$wavtransfer" "${program_arguments[@]}" > "$work/program.out" 2> "$work/program.err" &
        echo $! > "$work/program.pid"
        wait $!
        echo $? > "$work/program.code"
    ) 2>/dev/null &
    program_waiter=$!

    until [ -s "$work/program.pid" ]; do sleep 0.01; done
    program_pid=$(cat "$work/program.pid")
    killed=
    job_hung=0

    kill_from_us=$job_start_us

    while kill -0 "$program_pid" 2>/dev/null; do
        moment_us=$(now)
        elapsed_us=$(( moment_us - job_start_us ))

        if [ "$kill_after_connected" -eq 1 ] && grep -q "loaderStarted (7," "$work/program.err"; then
            kill_after_connected=0
            kill_from_us=$moment_us
        fi

        if [ -n "$kill_at_us" ] && [ -z "$killed" ] && [ "$kill_after_connected" -eq 0 ] \
            && [ $(( moment_us - kill_from_us )) -ge "$kill_at_us" ]; then
            kill -"$kill_signal" "$program_pid" 2>/dev/null
            if [ "$kill_from_us" -eq "$job_start_us" ]; then
                killed="kill $kill_signal at $(( elapsed_us / 1000 )) ms"
            else
                killed="kill $kill_signal $(( (moment_us - kill_from_us) / 1000 )) ms in"
            fi
        fi

        if [ "$elapsed_us" -ge $(( job_limit_s * 1000000 )) ]; then
            kill -KILL "$program_pid" 2>/dev/null
            job_hung=1
            break
        fi

        sleep 0.02
    done

    wait "$program_waiter"
    code=$(cat "$work/program.code")
    program_pid=

    if ! kill -0 "$module_pid" 2>/dev/null; then
        echo "random-fault-soak: the module ended during job $job; its last lines:" >&2
        tail -n 20 "$work/module.log" >&2
        wait "$module_pid" 2>/dev/null
        module_pid=
        summary
        exit 2
    fi

    # The module writes each erase and chunk through to its flash file before it answers it, so
    # the file already holds everything the program was told.
    if ! "$reader" "$flash" "$size" "$work/flash-read.bin" 2> "$work/reader.err"; then
        echo "random-fault-soak: the module's flash file could not be read after job $job:" >&2
        cat "$work/reader.err" >&2
        stop_pid "$module_pid" 100
        summary
        exit 2
    fi

    difference=$(cmp "$image" "$work/flash-read.bin" 2>&1)
    if [ -z "$difference" ]; then
        flash_state="flash = image"
        flash_equal=1
    else
        flash_state="flash differs from byte ${difference##*byte }"
        flash_state=${flash_state%%,*}
        flash_equal=0
    fi

    finished=0
    grep -q "Program finished" "$work/program.out" "$work/program.err" && finished=1

    done_jobs=$job
    verdict=
    if [ "$job_hung" -eq 1 ]; then
        hung=$(( hung + 1 ))
        verdict="HUNG"
    elif { [ "$code" -eq 0 ] || [ "$finished" -eq 1 ]; } && [ "$flash_equal" -eq 0 ]; then
        false_successes=$(( false_successes + 1 ))
        false_jobs+=("$job")
        verdict="FALSE SUCCESS"
    elif [ "$code" -eq 0 ]; then
        successes=$(( successes + 1 ))
        verdict="ok"
    else
        failures[$code]=$(( ${failures[$code]:-0} + 1 ))
        verdict="failed"
    fi

    if [ "$code" -eq 0 ] && [ "$job_hung" -eq 0 ]; then last_finished=1; else last_finished=0; fi

    # Where a resume went on from, as the program said it.
    case "$action" in
        resume*)
            went_on=$(grep -o -m1 "Going on after the [0-9]* sectors\{0,1\}" "$work/program.out" "$work/program.err" | grep -o "[0-9]*" | tail -n 1)
            if [ -n "$went_on" ]; then action="$action@$went_on"
            elif grep -q "Starting from the beginning" "$work/program.out" "$work/program.err"; then action="$action@0"
            fi ;;
    esac

    last_line=$(grep -v -e '^$' -e '^wavtransfer program: [0-9.]* s: ' "$work/program.err" | tail -n 1 | sed 's/^wavtransfer program: //' | cut -c1-140)
    printf 'job %*d/%d  %-15s %-16s %2d sectors %3d chunks  %-22s exit %-3d %-13s %s | %s\n' \
        "${#jobs}" "$job" "$jobs" "$action" "$(basename "$image" .rom)" "$sectors" "$chunks" "${killed:--}" \
        "$code" "$verdict" "$flash_state" "$last_line"

    if [ "$verdict" = "FALSE SUCCESS" ] || [ "$verdict" = "HUNG" ]; then
        echo "    the program's output:"
        cat "$work/program.out" "$work/program.err" | sed 's/^/    | /' | tail -n 40
    fi
done

trap '' TERM INT HUP
stop_pid "$module_pid" 100
module_pid=
summary

[ "$false_successes" -eq 0 ] && [ "$hung" -eq 0 ]
