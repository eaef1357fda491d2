#!/usr/bin/env bash
# pets_bench.sh - tracks on the whole benchmark footage of the sample video with its public
# detections, scored against its ground truth: on all 795 frames, on each half (the first
# chose the linking parameters), and on benchmark frames 209 to 366 (directory 208 to 365).
#   bench/pets_bench.sh [BUILD_DIR] [DATA_DIR] [WORK_DIR]
set -euo pipefail
BUILD=${1:-build}
DATA=${2:-/work/shared/data/PETS09-S2L1}
WORK=${3:-/tmp/pets-bench}
VIDEO=/usr/share/doc/opencv-doc/examples/data/vtest.avi
GAP=10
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
frames "$GT" 1 398 >"$WORK/gt-first.txt"
frames "$GT" 399 795 >"$WORK/gt-second.txt"
frames "$GT" 209 366 >"$WORK/gt-default.txt"

scores() { "$BUILD/bin/evaluate" "$1" "$2" | awk '/^(MOTA|IDF1|HOTA|IDSW) /{printf " %7s", $2}'; }

printf '%-78s %8s | %-31s | %-31s | %-31s | %-31s\n' setting "track ms" \
    "all: MOTA IDF1 HOTA IDSW" "first half" "second half" "frames 209-366"
row() {
    local name=$1
    shift
    local start elapsed
    start=$(milliseconds)
    "$BUILD/bin/track" "$DIR" --first 0 --last 794 --mot-offset 1 --seed 1 "$@" >/dev/null 2>&1 ||
        true
    elapsed=$(($(milliseconds) - start))
    local result=${DIR}tracksPed.txt
    frames "$result" 1 398 >"$WORK/first.txt"
    frames "$result" 399 795 >"$WORK/second.txt"
    frames "$result" 209 366 >"$WORK/default.txt"
    printf '%-78s %8s |%s |%s |%s |%s\n' "$name" "$elapsed" "$(scores "$GT" "$result")" \
        "$(scores "$WORK/gt-first.txt" "$WORK/first.txt")" \
        "$(scores "$WORK/gt-second.txt" "$WORK/second.txt")" \
        "$(scores "$WORK/gt-default.txt" "$WORK/default.txt")"
}
row "chaining, default solver"
row "chaining, consensus" --solver consensus
row "consensus, --gap $GAP" --solver consensus --gap "$GAP"
row "consensus, --gap $GAP (again, same files)" --solver consensus --gap "$GAP"
row "consensus, --gap $GAP --fill" --solver consensus --gap "$GAP" --fill
row "exact, --gap $GAP" --solver exact --gap "$GAP"
# Chosen on the first half: the smoothing radius 5 among 1 to 7 and 10; then the minimum
# lengths, chains 5 among 1, 4, 5, 6, 8, 10 and 15 and tracks 30 among 1, 20, 30 and 40.
row "consensus, --smooth 5" --solver consensus --smooth 5
row "consensus, --gap $GAP --fill --smooth 5" --solver consensus --gap "$GAP" --fill --smooth 5
row "consensus, --gap $GAP --fill --min-length 20 --smooth 5" --solver consensus --gap "$GAP" \
    --fill --min-length 20 --smooth 5
CHOSEN=(--solver consensus --gap "$GAP" --fill --min-chain 5 --min-length 30 --smooth 5)
row "${CHOSEN[*]}" "${CHOSEN[@]}"
row "the same again, same files" "${CHOSEN[@]}"
start=$(milliseconds)
"$BUILD/bin/evaluate" "$GT" "${DIR}tracksPed.txt" >/dev/null
echo "evaluate: $(($(milliseconds) - start)) ms"
