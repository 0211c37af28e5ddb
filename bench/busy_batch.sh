#!/bin/bash
# Sixteen `tovix -s` jobs started at once, as batches are run, so that the machine's
# processors are all busy: the wall time of the whole batch, with the threads the
# machine gives against TOVIX_THREADS=1, tells whether threaded jobs cost more than
# one-thread ones there. Each job runs in a directory of its own under WORK, with links
# to the sample material and an output directory of its own.
# KIND: mixed (twelve STR/BS video jobs and four 37.8 kHz stereo XA jobs), video or xa.
# MIXED and PHOTO name the sample directories (movie.avi, frames/clip*.rgb, tone.wav;
# frames/p*.rgb), and the scripts there (str2.scr ... rbs3.scr) are the video jobs.
# Usage: busy_batch.sh TOVIX WORK KIND   (TOVIX_THREADS passes through)
# Timing: hyperfine -N -w 1 'env TOVIX_THREADS=1 bench/busy_batch.sh ...' 'bench/busy_batch.sh ...'
set -e
bin=${1:?usage: busy_batch.sh TOVIX WORK KIND} work=${2:?} kind=${3:?}
mixed=${MIXED:-/tmp/m/mixed} photo=${PHOTO:-/tmp/m/photo}
bin=$(realpath "$bin")
video=("$mixed/str2.scr" "$mixed/bs3.scr" "$photo/rstr3.scr" "$photo/rbs2.scr"
       "$mixed/str3.scr" "$mixed/bs2.scr" "$photo/rstr2.scr" "$photo/rbs3.scr")
xa='Wav2xa(tone.wav, out/t.xa, 37.8KHz, Stereo);'

setup() { # DIR SCRIPT-TEXT FRAMES-DIR
    mkdir -p "$1/out"
    ln -sfn "$mixed/movie.avi" "$1/movie.avi"
    ln -sfn "$mixed/tone.wav" "$1/tone.wav"
    ln -sfn "$3" "$1/frames"
    printf '%s\n' "$2" >"$1/job.scr"
}

for i in $(seq 0 15); do
    dir=$work/$kind$i
    [ -e "$dir/job.scr" ] && continue
    script=${video[$((i % 8))]}
    frames=$mixed/frames
    case $script in "$photo"/*) frames=$photo/frames ;; esac
    if [ "$kind" = xa ] || { [ "$kind" = mixed ] && [ $((i % 4)) = 3 ]; }; then
        setup "$dir" "$xa" "$frames"
    else
        setup "$dir" "$(cat "$script")" "$frames"
    fi
done

pids=()
for i in $(seq 0 15); do
    (cd "$work/$kind$i" && exec "$bin" -s job.scr >/dev/null 2>&1) &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
