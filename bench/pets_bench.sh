#!/usr/bin/env bash
# pets_bench.sh - tracks the whole benchmark footage of the sample video with its public
# detections, scored against its ground truth on all 795 frames and on each half (the first,
# benchmark frames 1 to 397, chose the tracker's defaults; the second, 398 to 795, is held out):
# the default command, each of its ingredients switched off in turn, and the chaining of the
# pairs' selections for scale.
#   bench/pets_bench.sh [BUILD_DIR] [DATA_DIR] [WORK_DIR]
set -euo pipefail
BUILD=${1:-build}
DATA=${2:-/work/shared/data/PETS09-S2L1}
WORK=${3:-/tmp/pets-bench}
VIDEO=/usr/share/doc/opencv-doc/examples/data/vtest.avi
GAP=10
RUNS=3
GT=$DATA/gt/gt.txt
DIR=$WORK/pets/
mkdir -p "$WORK"

milliseconds() { echo $(($(date +%s%N) / 1000000)); }

start=$(milliseconds)
"$BUILD/bin/make-sample" --video "$VIDEO" --detections "$DATA/det/det.txt" --ground-truth "$GT" \
    --mot-offset 1 --first 0 --last 794 --gap "$GAP" "$DIR" 2>/dev/null
echo "make-sample --gap $GAP: $(($(milliseconds) - start)) ms"

# The rows of benchmark frames FROM to TO of a MOTChallenge file.
frames() { awk -F, -v from="$2" -v to="$3" '$1 >= from && $1 <= to' "$1"; }
frames "$GT" 1 397 >"$WORK/gt-first.txt"
frames "$GT" 398 795 >"$WORK/gt-second.txt"

scores() { "$BUILD/bin/evaluate" "$1" "$2" | awk '/^(MOTA|IDF1|HOTA|IDSW) /{printf " %7s", $2}'; }

printf '%-50s %8s | %-31s | %-31s | %-31s\n' setting "track ms" \
    "all: MOTA IDF1 HOTA IDSW" "first half (1-397)" "second half (398-795)"
# One row: the best of RUNS runs' times (the first replaces the files of the row before), and
# the scores of the last.
row() {
    local name=$1
    shift
    local best=
    for _ in $(seq $RUNS); do
        local start elapsed
        start=$(milliseconds)
        "$BUILD/bin/track" "$DIR" --first 0 --last 794 --mot-offset 1 "$@" >/dev/null 2>&1 || true
        elapsed=$(($(milliseconds) - start))
        if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
    done
    local result=${DIR}tracksPed.txt
    frames "$result" 1 397 >"$WORK/first.txt"
    frames "$result" 398 795 >"$WORK/second.txt"
    printf '%-50s %8s |%s |%s |%s\n' "$name" "$best" "$(scores "$GT" "$result")" \
        "$(scores "$WORK/gt-first.txt" "$WORK/first.txt")" \
        "$(scores "$WORK/gt-second.txt" "$WORK/second.txt")"
}
row "the default"
row "without colour (--no-appearance)" --no-appearance
row "without motion (--no-motion)" --no-motion
row "without motion and colour" --no-motion --no-appearance
row "without linking (--link-gaps none)" --link-gaps none
row "linking gaps capped at 10 (--link-gaps 10)" --link-gaps 10
row "links without overlap (--link-overlap 0)" --link-overlap 0
row "no cuts where colours change (--split-distance 1)" --split-distance 1
row "no linking again after the cuts (--relink 0)" --relink 0
row "tracklets over gaps of 1 (--tracklet-gap 1)" --tracklet-gap 1
row "without interpolation (--fill-gap 0)" --fill-gap 0
row "without smoothing (--smooth 0)" --smooth 0
row "keeping short tracks (--min-length 1)" --min-length 1
row "for scale: chaining, the former best command" --chain --solver consensus --gap "$GAP" \
    --fill --min-chain 5 --min-length 30 --smooth 5
start=$(milliseconds)
"$BUILD/bin/evaluate" "$GT" "${DIR}tracksPed.txt" >/dev/null
echo "evaluate: $(($(milliseconds) - start)) ms"
