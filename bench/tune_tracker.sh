#!/usr/bin/env bash
# tune_tracker.sh - chooses track's tracker settings on the first half of the benchmark footage
# (benchmark frames 1 to 397) by coordinate ascent on MOTA + IDF1 + HOTA there: each setting in
# turn takes the value of its list that scores best with the others held, for PASSES passes.
# Prints every trial and, last, the options of the best setting found.
#   bench/tune_tracker.sh [BUILD_DIR] [DATA_DIR] [WORK_DIR] [PASSES]
# WORK_DIR must hold a directory made by make-sample over frames 0 to 794 (WORK_DIR/pets/),
# or one is made there.
set -euo pipefail
BUILD=${1:-build}
DATA=${2:-/work/shared/data/PETS09-S2L1}
WORK=${3:-/tmp/pets-tune}
PASSES=${4:-2}
VIDEO=/usr/share/doc/opencv-doc/examples/data/vtest.avi
GT=$DATA/gt/gt.txt
LANES=6
LAST_TUNING_FRAME=397

mkdir -p "$WORK"
if [ ! -e "$WORK/pets/BboxPed794.bin" ]; then
    "$BUILD/bin/make-sample" --video "$VIDEO" --detections "$DATA/det/det.txt" \
        --ground-truth "$GT" --mot-offset 1 --first 0 --last 794 "$WORK/pets/" 2>/dev/null
fi
# One copy of the box and appearance files per lane, so that trials run side by side.
for lane in $(seq 1 $LANES); do
    mkdir -p "$WORK/lane$lane"
    cp "$WORK/pets/"BboxPed*.bin "$WORK/lane$lane/"
    cp "$WORK/pets/"AppearancePed*.bin "$WORK/lane$lane/" 2>/dev/null || true
done
awk -F, -v last=$LAST_TUNING_FRAME '$1 >= 1 && $1 <= last' "$GT" >"$WORK/gt-first.txt"

# The first-half score of track run with the options in lane LANE: "sum MOTA IDF1 HOTA".
score() {
    local lane=$1
    shift
    local dir=$WORK/lane$lane/
    "$BUILD/bin/track" "$dir" --first 0 --last 794 --mot-offset 1 "$@" >/dev/null 2>&1
    awk -F, -v last=$LAST_TUNING_FRAME '$1 >= 1 && $1 <= last' "${dir}tracksPed.txt" \
        >"$WORK/lane$lane/first.txt"
    "$BUILD/bin/evaluate" "$WORK/gt-first.txt" "$WORK/lane$lane/first.txt" |
        awk '/^MOTA /{m=$2} /^IDF1 /{i=$2} /^HOTA /{h=$2} END{printf "%.2f %s %s %s", m+i+h, m, i, h}'
}

# Each setting and the values it may take.
SETTINGS=(
    "--tracklet-overlap 0.1 0.15 0.2 0.25 0.3 0.4"
    "--tracklet-margin 0 0.05 0.1 0.2"
    "--tracklet-appearance-frames 1 3 5 10"
    "--split-distance 0.15 0.2 0.25 0.3 0.35 0.4 1"
    "--split-frames 3 5 10 15 20"
    "--relink 0 1 2"
    "--tracklet-gap 1 2 3"
    "--velocity-frames 1 3 5 10"
    "--link-gain 0.3 0.4 0.45 0.5 0.55 0.6 0.7 1"
    "--motion-weight 0.5 0.7 0.85 1 1.2 1.5 2"
    "--motion-frames 5 10 20 40"
    "--motion-gap-scale 0 10 20 40 80"
    "--max-step 0.05 0.1 0.2 0.5"
    "--gap-cost 0 0.002 0.005 0.01 0.02"
    "--link-overlap 0 1 2 3 5 8"
    "--overlap-weight 0 0.5 1"
    "--tracklet-appearance-weight 0 0.5 1 1.5 2"
    "--appearance-weight 0 0.5 0.7 0.85 1 1.2 1.5 2"
    "--appearance-gate 0.3 0.4 0.5 0.6 1"
    "--appearance-unknown 0 0.2 0.3 0.5"
    "--appearance-frames 1 5 10 20"
    "--link-gaps 10 10,30 10,30,60 5,10,30,60 10,30,60,120"
    "--min-length 1 5 10 15 20 30"
    "--fill-gap 0 10 15 20 30 40 80"
    "--smooth-centre 0 3 5 8 10 12"
    "--smooth-size 0 5 10 20 40"
)

declare -A chosen
for line in "${SETTINGS[@]}"; do
    read -r name _ <<<"$line"
    chosen[$name]=""
done
options() {
    local out=()
    for name in "${!chosen[@]}"; do
        [ -n "${chosen[$name]}" ] && out+=("$name" "${chosen[$name]}")
    done
    echo "${out[@]}"
}

best=-1
for pass in $(seq 1 "$PASSES"); do
    for line in "${SETTINGS[@]}"; do
        read -r name values <<<"$line"
        held=${chosen[$name]}
        lane=0
        declare -A results=()
        for value in $values; do
            lane=$((lane % LANES + 1))
            chosen[$name]=$value
            # shellcheck disable=SC2046
            (score $lane $(options) >"$WORK/lane$lane/score") &
            trial[$lane]=$value
            if [ $lane -eq $LANES ]; then
                wait
                for l in $(seq 1 $LANES); do results[${trial[$l]}]=$(cat "$WORK/lane$l/score"); done
            fi
        done
        wait
        for l in $(seq 1 $lane); do results[${trial[$l]}]=$(cat "$WORK/lane$l/score"); done
        chosen[$name]=$held
        for value in $values; do
            read -r sum mota idf1 hota <<<"${results[$value]}"
            echo "pass $pass $name $value: MOTA $mota IDF1 $idf1 HOTA $hota (sum $sum)"
            if awk -v a="$sum" -v b="$best" 'BEGIN{exit !(a > b + 0.005)}'; then
                best=$sum
                chosen[$name]=$value
            fi
        done
        unset results
    done
done
echo "best on frames 1-$LAST_TUNING_FRAME (sum $best): $(options)"
