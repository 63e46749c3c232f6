#!/usr/bin/env bash
# The speed benchmark: builds Release, makes the corpora (three shapes: two of DOS text, one of
# today's LF text), and runs Quarl and its peers (ripgrep mapping the file or not, ripgrep
# counting lines, GNU grep, wc) on the same files, alternating them, several rounds each. Every
# job runs pinned to each count of processors asked for (1, 2 and all by default; the commands
# run on the last processors of those this shell may use) and in two folders: one on disk, whose
# files are settled in the page cache first (dropped, then read back once, as after a read from
# disk), and /dev/shm. Prints Markdown tables: issue 25's jobs against its targets, then every
# ratio Quarl/peer (medians of the rounds' pair ratios) against its target, a column per
# processor count and folder; every command's median, Quarl's pace, its peak memory and the
# noise.
#
#   bench/run_bench.sh [--runs N] [--jobs 1,2,...] [--corpora board,nodes,text]
#                      [--cpus 1,2,all] [--folders disk,shm] [--dir DIR] [--shm-dir DIR]
#
# A short run: bench/run_bench.sh --runs 5 --jobs 1,3 --corpora nodes --cpus 2 --folders disk
# (--help lists the jobs). The corpora and the outputs go to DIR (a folder on disk, by default
# /var/tmp/quarl-bench) and to /dev/shm/quarl-bench; about 5 GiB in each are needed for the
# three shapes with job 9 (the /dev/shm copy is memory: remove the folder when done).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=bench/install_missing.sh
. bench/install_missing.sh
install_missing rg:ripgrep /usr/bin/time:time tmux:tmux python3:python3 cmake:cmake ninja:ninja-build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quarl make_corpus
exec python3 bench/bench_jobs.py --quarl build/quarl --make-corpus build/bench/make_corpus "$@"
