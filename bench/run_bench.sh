#!/usr/bin/env bash
# The speed benchmark: builds Release, makes the corpora (two shapes), and runs Quarl and its
# peers (GNU grep, ripgrep, wc) on the same files, alternating them, several times each. Prints
# each job's median wall times, the ratios Quarl/peer against their targets and Quarl's peak
# memory, as a Markdown table.
#
#   bench/run_bench.sh [--runs N] [--jobs 1,2,...] [--corpora board,nodes] [--dir DIR]
#
# The corpora and the outputs go to DIR (by default a folder in /dev/shm when it has room, so that
# writing the outputs does not wait for a disk); about 6 GiB are needed with job 9.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v rg >/dev/null 2>&1 || missing+=(ripgrep)
[ -x /usr/bin/time ] || missing+=(time)
command -v tmux >/dev/null 2>&1 || missing+=(tmux)
command -v python3 >/dev/null 2>&1 || missing+=(python3)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quarl make_corpus
exec python3 bench/bench_jobs.py --quarl build/quarl --make-corpus build/bench/make_corpus "$@"
