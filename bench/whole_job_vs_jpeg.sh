#!/bin/sh
# Whole one-thread tovix jobs against libjpeg-turbo doing the same whole job: the same
# numbered RGB24 frame files read, coded at the same mean size, and written into one
# file (STR) or a file a frame (BS). The quality comes from the frames-file bench
# (its jpeg_quality counter), which needs the frames joined in one file as well.
#
#   bench/whole_job_vs_jpeg.sh BUILD FIRST.rgb WIDTH HEIGHT JOINED.rgb WORK
#
# BUILD is a build directory (app/tovix, bench/tovix_bench, bench/tovix_jpeg_job).
# CPU (default 3) is the processor every run is pinned to; RUNS (default 15) the
# hyperfine runs of each command. A ratio above 1 means tovix is faster.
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
for tool in hyperfine taskset awk; do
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

median_ms() { # hyperfine json
    sed -n 's/.*"median": *\([0-9.e+-]*\).*/\1/p' "$1" | head -n 1
}

for version in 2 3; do
    q=$(quality $version)
    [ -n "$q" ] || { echo "$0: no quality from the frames-file bench" >&2; exit 1; }
    echo "Rgb2strKovaV($first, $width, $height, out/s.str, x2, 15fps, 1, $version, FALSE);" >str.scr
    echo "Rgb2bsV($first, $width, $height, out/b0000.bs, x2, 15fps, 1, $version, FALSE);" >bs.scr
    for kind in str bs; do
        each=
        [ $kind = bs ] && each=each
        # Into an empty directory every run: over existing files the file system's
        # freeing of the old ones would be timed as well.
        clear="sh -c 'rm -rf out && mkdir out'"
        hyperfine -N -w 2 -r "$runs" --prepare "$clear" --export-json "$kind$version-tovix.json" \
            "taskset -c $cpu env TOVIX_THREADS=1 $build/app/tovix -s $kind.scr" >/dev/null
        hyperfine -N -w 2 -r "$runs" --prepare "$clear" --export-json "$kind$version-jpeg.json" \
            "taskset -c $cpu $build/bench/tovix_jpeg_job $first $width $height $q out/j0000.jpg $each" \
            >/dev/null
        t=$(median_ms "$kind$version-tovix.json")
        j=$(median_ms "$kind$version-jpeg.json")
        awk -v k=$kind -v v=$version -v q="$q" -v t="$t" -v j="$j" 'BEGIN {
            printf "%s v%s: tovix %.1f ms, libjpeg-turbo (quality %s) %.1f ms, ratio %.2f\n",
                k, v, t * 1000, q, j * 1000, j / t }'
    done
done
