#!/bin/sh
# Whole one-thread tovix jobs against libjpeg-turbo doing the same whole job: the same
# numbered RGB24 frame files read, coded at the same mean size, and written into one
# file (STR) or a file a frame (BS). The quality comes from the frames-file bench
# (its jpeg_quality counter), which needs the frames joined in one file as well.
#
#   bench/whole_job_vs_jpeg.sh BUILD FIRST.rgb WIDTH HEIGHT JOINED.rgb WORK
#
# BUILD is a build directory (app/tovix, bench/tovix_bench, bench/tovix_jpeg_job).
# CPU (default 3) is the processor every run is pinned to; RUNS (default 15) the timed
# runs of each command, taken in turns after two of warm-up; their medians are
# compared. A ratio above 1 means tovix is faster.
set -eu
[ $# -eq 6 ] || { echo "usage: $0 BUILD FIRST.rgb WIDTH HEIGHT JOINED.rgb WORK" >&2; exit 2; }
build=$(cd "$1" && pwd)
first=$(realpath "$2")
width=$3
height=$4
joined=$(realpath "$5")
work=$6
cpu=${CPU:-3}
runs=${RUNS:-15}
for tool in taskset awk seq; do
    command -v $tool >/dev/null || { echo "$0: needs $tool" >&2; exit 2; }
done
mkdir -p "$work/out"
cd "$work"

quality() { # version
    TOVIX_BENCH_FRAMES="$joined:${width}x$height" taskset -c "$cpu" \
        "$build/bench/tovix_bench" --benchmark_filter="FramesFile.*version:$1" \
        --benchmark_format=json 2>/dev/null |
        awk -F: '/"jpeg_quality"/ { printf "%d\n", $2 + 0.5; exit }'
}

# Runs a command once into an empty out/ and prints its wall time in nanoseconds: over
# existing files the file system's freeing of the old ones would be timed as well.
run_ns() {
    rm -rf out && mkdir out
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    echo $((t1 - t0))
}

median_ms() { # file of times in nanoseconds
    sort -n "$1" | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1e6 }'
}

for version in 2 3; do
    q=$(quality $version)
    [ -n "$q" ] || { echo "$0: no quality from the frames-file bench" >&2; exit 1; }
    echo "Rgb2strKovaV($first, $width, $height, out/s.str, x2, 15fps, 1, $version, FALSE);" >str.scr
    echo "Rgb2bsV($first, $width, $height, out/b0000.bs, x2, 15fps, 1, $version, FALSE);" >bs.scr
    for kind in str bs; do
        each=
        [ $kind = bs ] && each=each
        # The two in turns, so that a change of the machine's load falls on both.
        : >tovix.ns
        : >jpeg.ns
        for run in $(seq $((runs + 2))); do
            t=$(run_ns taskset -c "$cpu" env TOVIX_THREADS=1 "$build/app/tovix" -s $kind.scr)
            j=$(run_ns taskset -c "$cpu" "$build/bench/tovix_jpeg_job" "$first" "$width" "$height" \
                "$q" out/j0000.jpg $each)
            [ "$run" -le 2 ] && continue # warm-up
            echo "$t" >>tovix.ns
            echo "$j" >>jpeg.ns
        done
        t=$(median_ms tovix.ns)
        j=$(median_ms jpeg.ns)
        awk -v k=$kind -v v=$version -v q="$q" -v t="$t" -v j="$j" 'BEGIN {
            printf "%s v%s: tovix %.1f ms, libjpeg-turbo (quality %s) %.1f ms, ratio %.2f\n",
                k, v, t, q, j, j / t }'
    done
done
