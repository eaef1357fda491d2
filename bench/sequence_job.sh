#!/usr/bin/env bash
# sequence_job.sh - one sequence of a benchmark split, as a job that depends on no other: its
# data directory made from the sequence folder, then tracked. Writes OUT_DIR/NAME/, NAME being
# the folder's name, with the ground truth it kept (gt.txt) and the tracks (tracksPed.txt).
#   bench/sequence_job.sh BUILD_DIR SEQUENCE_FOLDER OUT_DIR
# MAKE_SAMPLE_ARGS and TRACK_ARGS (words) go to make-sample and track, e.g. TRACK_ARGS="--jobs 4".
set -euo pipefail
BUILD=$1
SEQUENCE=${2%/}
OUT=$3
NAME=$(basename "$SEQUENCE")
mkdir -p "$OUT"
# shellcheck disable=SC2086 # the options are words on purpose
"$BUILD/bin/make-sample" --mot-sequence "$SEQUENCE" ${MAKE_SAMPLE_ARGS:-} "$OUT/$NAME/"
# shellcheck disable=SC2086
"$BUILD/bin/track" "$OUT/$NAME/" ${TRACK_ARGS:-}
