#!/usr/bin/env bash
# evaluate_sequences.sh - scores every sequence that bench/sequence_job.sh wrote under OUT_DIR
# together, as the benchmark combines them: evaluate --sequences over each NAME/gt.txt and
# NAME/tracksPed.txt, in name order. Fails when a sequence lacks either file.
#   bench/evaluate_sequences.sh BUILD_DIR OUT_DIR [--json]
set -euo pipefail
BUILD=$1
OUT=${2%/}
shift 2
files=()
for directory in "$OUT"/*/; do
    files+=("${directory}gt.txt" "${directory}tracksPed.txt")
done
exec "$BUILD/bin/evaluate" --sequences "${files[@]}" "$@"
