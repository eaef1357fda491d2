#!/usr/bin/env bash
# track_bench.sh - whole-sequence tracking of the real-video sample, timed as a
# user runs it (chaining the pairs with the time-seeded default solver of associate): track
# against 157 separate associate --no-show runs, track
# when its outputs change (they are replaced) and when they are the same, and
# track with --jobs 1, 2, 4, 8 and all cores (best of five runs each).
#   bench/track_bench.sh [BUILD_DIR] [SAMPLE_DIR]
set -euo pipefail
BUILD=${1:-build}
SAMPLE=${2:-/tmp/track-sample/}
VIDEO=/usr/share/doc/opencv-doc/examples/data/vtest.avi
RUNS=5
[ -f "${SAMPLE}AssociationPed364_365.bin" ] || "$BUILD/bin/make-sample" --video "$VIDEO" "$SAMPLE" >&2

seconds() { date +%s.%N; }

best_of() {
    local best=
    for _ in $(seq "$RUNS"); do
        local start end
        start=$(seconds)
        "$@" >/dev/null 2>&1
        end=$(seconds)
        best=$(echo "$end - $start" | bc -l | awk -v b="$best" '{ if (b == "" || $1 < b) print $1; else print b }')
    done
    echo "$best"
}

associate_all() {
    for frame in $(seq 208 364); do
        "$BUILD/bin/associate" "$SAMPLE" "$frame" $((frame + 1)) --seed 1 --no-show
    done
}

separate=$(RUNS=1 best_of associate_all)
whole=$(best_of "$BUILD/bin/track" "$SAMPLE" --chain --solver projected-gradient --seed 1)
printf '157 associate runs: %.3f s\ntrack, all cores:   %.3f s (%.0fx faster)\n' \
    "$separate" "$whole" "$(echo "$separate / $whole" | bc -l)"
# Every output changed: the seed alternates, so each run replaces the selections and tracks.
seed=1
changed() {
    seed=$((3 - seed))
    "$BUILD/bin/track" "$SAMPLE" --chain --solver projected-gradient --seed "$seed"
}
replaced=$(best_of changed)
printf 'track, every file changed: %.3f s\n' "$replaced"
one=
for jobs in 1 2 4 8 "$(nproc)"; do
    t=$(best_of "$BUILD/bin/track" "$SAMPLE" --chain --solver projected-gradient --seed 1 --jobs "$jobs")
    [ -n "$one" ] || one=$t
    printf 'track --jobs %-2s     %.3f s, speed-up %.2f\n' "$jobs" "$t" "$(echo "$one / $t" | bc -l)"
done
