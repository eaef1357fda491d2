#!/usr/bin/python3
"""scipy_pairs.py - the exact solver's time per frame pair beside scipy's assignment on the
same candidates.

    bench/scipy_pairs.py BUILD_DIR DIR FIRST LAST

For the pairs (n, n+1), n = FIRST to LAST - 1, of the data directory DIR (a prefix ending in
/), pair_bench times the exact solver as track --chain runs it (the sparse view formed from
the candidates, then solved; the files read beforehand). Here the same node and weights files
are read once and scipy.optimize.linear_sum_assignment is timed on them in the same way: the
weights rescaled to [0, 1] as the solver rescales them, the box-by-box matrix formed (a
non-candidate is worth 0, the same as leaving both boxes unmatched), the assignment solved.
Both run on one thread, in-process, each call repeated for at least 0.2 s and averaged. The
sum of the selected rescaled weights must agree, which checks that both solved one problem.
Needs python3-scipy (a measuring tool only).
"""
import json
import os
import subprocess
import sys
import time

import numpy as np
from scipy.optimize import linear_sum_assignment

MINIMUM_SECONDS = 0.2
MINIMUM_RUNS = 3
BOX_COLUMNS = 5
AGREEMENT = 1e-9


def doubles(path):
    return np.fromfile(path, dtype="<f8")


def read_pair(directory, frame):
    suffix = f"Ped{frame}_{frame + 1}.bin"
    nodes = doubles(f"{directory}Nodes{suffix}")
    weights = doubles(f"{directory}Weights{suffix}")
    n = weights.size
    if nodes.size != 2 * n:
        sys.exit(f"{directory}Nodes{suffix}: {nodes.size} values for {n} candidates")
    first_boxes = doubles(f"{directory}BboxPed{frame}.bin").size // BOX_COLUMNS
    second_boxes = doubles(f"{directory}BboxPed{frame + 1}.bin").size // BOX_COLUMNS
    rows = nodes[:n].astype(np.intp) - 1
    columns = nodes[n:].astype(np.intp) - 1
    return rows, columns, weights, (first_boxes, second_boxes)


def assign(rows, columns, weights, shape):
    low, high = weights.min(), weights.max()
    scaled = (weights - low) / (high - low)
    matrix = np.zeros(shape)
    matrix[rows, columns] = scaled
    chosen_rows, chosen_columns = linear_sum_assignment(matrix, maximize=True)
    return matrix[chosen_rows, chosen_columns].sum()


def time_assignment(pair):
    runs, start = 0, time.perf_counter()
    while True:
        selected = assign(*pair)
        runs += 1
        elapsed = time.perf_counter() - start
        if runs >= MINIMUM_RUNS and elapsed >= MINIMUM_SECONDS:
            return elapsed / runs, selected


def exact_time(build, directory, frame):
    environment = dict(os.environ, PAIR_BENCH_DIR=directory, PAIR_BENCH_FIRST=str(frame),
                       PAIR_BENCH_LAST=str(frame + 1))
    output = subprocess.run([f"{build}/bin/pair_bench", "--benchmark_format=json"],
                            env=environment, check=True, capture_output=True, text=True).stdout
    entry = json.loads(output)["benchmarks"][0]
    return entry["real_time"] / 1000, entry["candidates"], entry["selected_weight"]


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.split("\n\n")[1])
    build, directory, first, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    print(f"{'pair':>9} {'candidates':>10} {'boxes':>9} {'exact ms':>9} {'scipy ms':>9} {'ratio':>6}")
    total_exact = total_scipy = 0.0
    for frame in range(first, last):
        pair = read_pair(directory, frame)
        # One pair after the other on both sides, so that a change of the machine's load
        # between them weighs on both alike.
        exact_seconds, candidates, exact_weight = exact_time(build, directory, frame)
        scipy_seconds, scipy_weight = time_assignment(pair)
        if abs(scipy_weight - exact_weight) > AGREEMENT * max(1.0, abs(exact_weight)):
            sys.exit(f"pair {frame}_{frame + 1}: exact selects weight {exact_weight}, "
                     f"scipy {scipy_weight}")
        total_exact += exact_seconds
        total_scipy += scipy_seconds
        boxes = f"{pair[3][0]}x{pair[3][1]}"
        print(f"{frame:>4}_{frame + 1:<4} {int(candidates):>10} {boxes:>9} {exact_seconds * 1e3:>9.3f} "
              f"{scipy_seconds * 1e3:>9.3f} {exact_seconds / scipy_seconds:>6.2f}")
    print(f"all {last - first} pairs: exact {total_exact * 1e3:.2f} ms, scipy {total_scipy * 1e3:.2f} ms, "
          f"ratio {total_exact / total_scipy:.2f}")


if __name__ == "__main__":
    main()
