#!/usr/bin/env bash
# scale_bench.sh - make-sample and track on synthetic 1080p sequences of growing length and
# crowd: for each frame count, walker count and gap, the wall time and peak memory (resident
# set, /usr/bin/time -v) of make-sample (and its processor time), of track --chain --gap
# (every pair solved, the ends linked across the gap's pair files) and of the default
# tracker, and the size of the directory made. The sequences come from scale_scene (an H.264
# video, its ground truth and a detection set); each is removed after its row. A scene
# directory WORK_DIR/scene-FRAMES-WALKERS already there is used as it is and kept
# (scale_scene makes the same frames and text for the same arguments), so that the long run's
# scene, about 20 minutes, can be made beside the shorter rows, under another name until it is
# complete:
#   mkdir W/new && build/bin/scale_scene 100000 20 W/new && mv W/new W/scene-100000-20
#   bench/scale_bench.sh [BUILD_DIR] [WORK_DIR] [FRAMES...]
# Defaults: build, /tmp/scale-bench, frames 1000 and 10000; WALKERS (default 20), GAPS
# (default 10) and MEMORY_LIMIT_MB (default none) come from the environment. The long run
# and the crowds:
#   MEMORY_LIMIT_MB=8000 bench/scale_bench.sh build /tmp/scale-bench 1000 10000 20000
#   WALKERS=400 GAPS=10 bench/scale_bench.sh build /tmp/scale-bench 300
#   WALKERS=1000 GAPS=3 bench/scale_bench.sh build /tmp/scale-bench 30
# KEEP_DIRECTORIES=1 keeps each directory made, WORK_DIR/sample-FRAMES-WALKERS-GAP, and a
# directory of that name already there is tracked as it is (its make-sample columns are -), so
# that a new track can be measured on a long directory without making it again.
# Check the free space of WORK_DIR first: at 20 walkers a directory takes 0.21 MB a frame (21
# GB for 100,000 frames) and the scene's video a few kilobytes, at 400 walkers 35 MB a frame and
# at 1000 walkers 800 MB a frame (the dense association file of each consecutive pair).
set -euo pipefail
BUILD=${1:-build}
WORK=${2:-/tmp/scale-bench}
shift $(($# < 2 ? $# : 2))
FRAME_COUNTS=${*:-1000 10000}
WALKERS=${WALKERS:-20}
GAPS=${GAPS:-10}
# Spurious boxes get confidences below this, walkers above.
MIN_CONFIDENCE=0.45
REPORT=$WORK/time.txt
ERRORS=$WORK/err.txt

FAILURES=$WORK/failures.txt

# Runs the command under /usr/bin/time (and under MEMORY_LIMIT_MB of address space when set)
# and prints "wall processor peak-MB". A run that fails prints its wall time marked with a *
# and the end of what it said goes to FAILURES, so that one row out of memory does not stop
# the others.
measure() {
    local failed=
    (
        [ -z "${MEMORY_LIMIT_MB:-}" ] || ulimit -v $((MEMORY_LIMIT_MB * 1024))
        /usr/bin/time -v -o "$REPORT" "$@" >/dev/null 2>"$ERRORS"
    ) || {
        failed='*'
        { echo "failed: $*"; tr '\r' '\n' <"$ERRORS" | tail -n 5; } >>"$FAILURES"
    }
    awk -v failed="$failed" '
         /Elapsed/ { n = split($NF, t, ":"); wall = 0; for (i = 1; i <= n; i++) wall = wall * 60 + t[i] }
         /User time/ { cpu += $NF } /System time/ { cpu += $NF }
         /Maximum resident/ { peak = $NF / 1024 }
         END { printf "%.1f%s %.1f %.0f\n", wall, failed, cpu, peak }' "$REPORT"
}

mkdir -p "$WORK"
rm -f "$FAILURES"
printf '%7s %7s %3s | %-24s | %-15s | %-15s | %7s\n' "" "" "" "make-sample" \
    "track --chain" "track" ""
printf '%7s %7s %3s | %7s %7s %8s | %6s %8s | %6s %8s | %7s\n' frames walkers gap "wall s" \
    "cpu s" "peak MB" "wall s" "peak MB" "wall s" "peak MB" "dir MB"
for frames in $FRAME_COUNTS; do
    for walkers in $WALKERS; do
        scene=$WORK/scene-$frames-$walkers
        made_scene=
        if [ ! -d "$scene" ]; then
            made_scene=yes
            mkdir -p "$scene.partial"
            "$BUILD/bin/scale_scene" "$frames" "$walkers" "$scene.partial"
            mv "$scene.partial" "$scene"
        fi
        for gap in $GAPS; do
            dir=$WORK/sample-$frames-$walkers-$gap/
            made='- - -'
            [ -n "${KEEP_DIRECTORIES:-}" ] && [ -f "${dir}seqinfo.ini" ] ||
                made=$(measure "$BUILD/bin/make-sample" --video "$scene/video.mkv" \
                    --detections "$scene/det.txt" --min-confidence "$MIN_CONFIDENCE" \
                    --ground-truth "$scene/gt.txt" --mot-offset 1 --first 0 \
                    --last $((frames - 1)) --gap "$gap" "$dir")
            size=0
            [ ! -d "$dir" ] || size=$(du -sm "$dir" | cut -f1)
            chained='- - -' tracked='- - -'
            if [ -f "${dir}seqinfo.ini" ]; then
                chained=$(measure "$BUILD/bin/track" "$dir" --chain --gap "$gap")
                tracked=$(measure "$BUILD/bin/track" "$dir")
            fi
            read -r make_wall make_cpu make_peak <<<"$made"
            read -r chain_wall _ chain_peak <<<"$chained"
            read -r track_wall _ track_peak <<<"$tracked"
            printf '%7d %7d %3d | %7s %7s %8s | %6s %8s | %6s %8s | %7d\n' "$frames" \
                "$walkers" "$gap" "$make_wall" "$make_cpu" "$make_peak" "$chain_wall" \
                "$chain_peak" "$track_wall" "$track_peak" "$size"
            [ -n "${KEEP_DIRECTORIES:-}" ] || rm -rf "$dir"
        done
        [ -z "$made_scene" ] || rm -rf "$scene"
    done
done
[ ! -s "$FAILURES" ] || echo "*: the run failed; see $FAILURES"
