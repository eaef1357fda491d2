#!/usr/bin/env bash
# scale_bench.sh - make-sample on synthetic 1080p sequences of growing length: for each
# frame count, walker count and gap, the wall and processor time, the peak memory (resident
# set, /usr/bin/time -v) and the size of the directory made. The sequences come from
# scale_scene (an MJPEG video, its ground truth and a detection set) and are removed after
# each row.
#   bench/scale_bench.sh [BUILD_DIR] [WORK_DIR] [FRAMES...]
# Defaults: build, /tmp/scale-bench, frames 1000 and 10000; WALKERS (default 20) and GAPS
# (default 10) come from the environment, e.g. FRAMES 100000 for the long run:
#   WALKERS="20 400" GAPS="3 10" bench/scale_bench.sh build /tmp/scale-bench 1000 100000
set -euo pipefail
BUILD=${1:-build}
WORK=${2:-/tmp/scale-bench}
shift $(($# < 2 ? $# : 2))
FRAME_COUNTS=${*:-1000 10000}
WALKERS=${WALKERS:-20}
GAPS=${GAPS:-10}
# Spurious boxes get confidences below this, walkers above.
MIN_CONFIDENCE=0.45

mkdir -p "$WORK"
printf '%8s %8s %4s %10s %10s %12s %10s\n' frames walkers gap "wall s" "cpu s" "peak MB" "dir MB"
for frames in $FRAME_COUNTS; do
    for walkers in $WALKERS; do
        scene=$WORK/scene-$frames-$walkers
        mkdir -p "$scene"
        "$BUILD/bin/scale_scene" "$frames" "$walkers" "$scene"
        for gap in $GAPS; do
            dir=$WORK/sample-$frames-$walkers-$gap/
            report=$WORK/time.txt
            /usr/bin/time -v -o "$report" "$BUILD/bin/make-sample" --video "$scene/video.avi" \
                --detections "$scene/det.txt" --min-confidence "$MIN_CONFIDENCE" \
                --ground-truth "$scene/gt.txt" --mot-offset 1 --first 0 --last $((frames - 1)) \
                --gap "$gap" "$dir" >/dev/null 2>"$WORK/err.txt" ||
                { cat "$WORK/err.txt" "$report" >&2; exit 1; }
            awk -v f="$frames" -v w="$walkers" -v g="$gap" -v size="$(du -sm "$dir" | cut -f1)" '
                /Elapsed/ { n = split($NF, t, ":"); wall = 0; for (i = 1; i <= n; i++) wall = wall * 60 + t[i] }
                /User time/ { cpu += $NF } /System time/ { cpu += $NF }
                /Maximum resident/ { peak = $NF / 1024 }
                END { printf "%8d %8d %4d %10.1f %10.1f %12.0f %10d\n", f, w, g, wall, cpu, peak, size }' "$report"
            rm -rf "$dir"
        done
        rm -rf "$scene"
    done
done
