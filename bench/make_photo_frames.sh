#!/bin/sh
# Writes 450 frames of photographic-like 320 x 240 footage as raw RGB24, one frame after
# another, for EncodeFramesFileVsJpeg (TOVIX_BENCH_FRAMES=OUT:320x240) or, split into
# numbered files, for a whole `tovix -s` job: a noisy fractal zoom, a pan over a foliage
# texture of three octaves of noise, a blurred test pattern, a cellular texture, a still
# of the foliage and a cellular automaton, each with sensor noise that changes every
# frame. Needs ffmpeg.
# Usage: make_photo_frames.sh OUT.rgb
set -e
out=${1:?usage: make_photo_frames.sh OUT.rgb}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=0x708050:s=48x36,format=yuv444p,noise=c0s=90:c1s=40:c2s=40:allf=u,scale=1280x960:flags=bicubic" \
    -f lavfi -i "color=c=0x808080:s=200x150,format=yuv444p,noise=c0s=70:c1s=15:c2s=15:allf=u,scale=1280x960:flags=bicubic" \
    -f lavfi -i "color=c=0x808080:s=640x480,format=yuv444p,noise=c0s=60:c1s=8:c2s=8:allf=u,scale=1280x960:flags=bicubic" \
    -filter_complex "[0][1]blend=all_mode=overlay[ab];[ab][2]blend=all_mode=softlight,gblur=sigma=0.7,format=rgb24" \
    -frames:v 1 "$dir/texture.png"
S=320x240
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "mandelbrot=s=$S:rate=15:maxiter=400,noise=alls=12:allf=t,gblur=sigma=0.6,noise=alls=6:allf=t+u" \
    -loop 1 -framerate 15 -i "$dir/texture.png" \
    -f lavfi -i "testsrc2=s=$S:rate=15,gblur=sigma=0.8,noise=alls=10:allf=t+u" \
    -f lavfi -i "life=s=160x120:rate=15:seed=7:mold=10:life_color=#00aa33:death_color=#cc8844:mold_color=#445522,scale=$S:flags=bicubic,gblur=sigma=0.9,noise=alls=12:allf=t+u" \
    -loop 1 -framerate 15 -i "$dir/texture.png" \
    -f lavfi -i "cellauto=s=160x120:rate=15:rule=110:seed=7,scale=$S:flags=bicubic,gblur=sigma=1.0,noise=alls=10:allf=t+u" \
    -filter_complex "\
[0]trim=end_frame=90,setpts=PTS-STARTPTS,format=rgb24[a];\
[1]crop=w=480:h=360:x='20+n*3':y='40+n*1.5',scale=$S:flags=bicubic,noise=alls=8:allf=t+u,trim=end_frame=120,setpts=PTS-STARTPTS,format=rgb24[b];\
[2]trim=end_frame=60,setpts=PTS-STARTPTS,format=rgb24[c];\
[3]trim=end_frame=80,setpts=PTS-STARTPTS,format=rgb24[d];\
[4]crop=w=320:h=240:x=700:y=500,noise=alls=6:allf=t+u,trim=end_frame=60,setpts=PTS-STARTPTS,format=rgb24[e];\
[5]trim=end_frame=40,setpts=PTS-STARTPTS,format=rgb24[f];\
[a][b][c][d][e][f]concat=n=6:v=1[out]" \
    -map "[out]" -f rawvideo -pix_fmt rgb24 "$out"
