#!/usr/bin/env bash
#SBATCH --job-name=sequences
#SBATCH --cpus-per-task=8
#SBATCH --mem=8G
#SBATCH --time=02:00:00
#SBATCH --output=%x-%A_%a.log
# slurm_sequences.sh - every sequence folder of a benchmark split as one task of a Slurm job
# array: task i runs bench/sequence_job.sh on the i-th folder in name order, on the cores Slurm
# gave it. Submit from the repository's top folder, one task per folder:
#   n=$(find SPLIT_DIR -mindepth 1 -maxdepth 1 -type d | wc -l)
#   sbatch --array=0-$((n - 1)) bench/slurm_sequences.sh BUILD_DIR SPLIT_DIR OUT_DIR
# then score them together once every task is done (see the README, "Many sequences").
set -euo pipefail
BUILD=$1
SPLIT=$2
OUT=$3
mapfile -t SEQUENCES < <(find "$SPLIT" -mindepth 1 -maxdepth 1 -type d | sort)
SEQUENCE=${SEQUENCES[$SLURM_ARRAY_TASK_ID]}
# sbatch runs a copy of this script from its spool folder: the job script is found from the
# folder the array was submitted from.
TRACK_ARGS="--jobs ${SLURM_CPUS_PER_TASK:-1} ${TRACK_ARGS:-}" \
    exec "$SLURM_SUBMIT_DIR/bench/sequence_job.sh" "$BUILD" "$SEQUENCE" "$OUT"
