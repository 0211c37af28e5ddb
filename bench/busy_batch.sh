#!/bin/bash
# Sixteen `tovix -s` jobs started at once, as batches are run, so that the machine's
# processors are all busy: the wall time of the whole batch, with the threads the
# machine gives against TOVIX_THREADS=1, tells whether threaded jobs cost more than
# one-thread ones there. Each job runs in a directory of its own under WORK, with links
# to the sample material and an output directory of its own.
# KIND: mixed (twelve STR/BS video jobs and four 37.8 kHz stereo XA jobs), video or xa.
# MIXED and PHOTO name the sample directories (movie.avi, frames/clip*.rgb, tone.wav;
# frames/p*.rgb), as `tovix_samples DIR 60 mixed` writes the first and
# bench/make_photo_frames.sh, split into 230400-byte files, the second.
# Usage: busy_batch.sh TOVIX WORK KIND   (TOVIX_THREADS passes through)
# Timing: hyperfine -N -w 1 'env TOVIX_THREADS=1 bench/busy_batch.sh ...' 'bench/busy_batch.sh ...'
set -e
bin=${1:?usage: busy_batch.sh TOVIX WORK KIND} work=${2:?} kind=${3:?}
mixed=${MIXED:-/tmp/m/mixed} photo=${PHOTO:-/tmp/m/photo}
bin=$(realpath "$bin")
# The video jobs, each with the sample frames it reads: AVI (mixed) or numbered RGB files.
video=("Avi2strKovaV(movie.avi, out/s2.str, x2, 15fps, 1, 2, FALSE);|$mixed/frames"
       "Avi2bsV(movie.avi, out/b30000.bs, x2, 15fps, 1, 3, FALSE);|$mixed/frames"
       "Rgb2strKovaV(frames/p0000.rgb, 320, 240, out/r3.str, x2, 15fps, 1, 3, FALSE);|$photo/frames"
       "Rgb2bsV(frames/p0000.rgb, 320, 240, out/b20000.bs, x2, 15fps, 1, 2, FALSE);|$photo/frames"
       "Avi2strKovaV(movie.avi, out/s3.str, x2, 15fps, 1, 3, FALSE);|$mixed/frames"
       "Avi2bsV(movie.avi, out/b20000.bs, x2, 15fps, 1, 2, FALSE);|$mixed/frames"
       "Rgb2strKovaV(frames/p0000.rgb, 320, 240, out/r2.str, x2, 15fps, 1, 2, FALSE);|$photo/frames"
       "Rgb2bsV(frames/p0000.rgb, 320, 240, out/b30000.bs, x2, 15fps, 1, 3, FALSE);|$photo/frames")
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
    job=${video[$((i % 8))]}
    script=${job%|*} frames=${job#*|}
    if [ "$kind" = xa ] || { [ "$kind" = mixed ] && [ $((i % 4)) = 3 ]; }; then
        setup "$dir" "$xa" "$frames"
    else
        setup "$dir" "$script" "$frames"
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
