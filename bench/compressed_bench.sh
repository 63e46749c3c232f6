#!/usr/bin/env bash
# The speed benchmark over a folder of compressed logs: builds Release, installs the peers
# (ripgrep, ugrep, the formats' tools and their grep wrappers) from Debian's packages where they
# are missing, makes the sets (100 rotated logs of 1 to 20 MiB, in gzip, bzip2, xz and zstd;
# kept in DIR for later runs) and runs Quarl and its peers on them, alternating them, pinned to
# all processors and to two. Prints Markdown tables of the ratios against their targets, every
# command's median, Quarl's peak memory and the noise.
#
#   bench/compressed_bench.sh [--runs N] [--formats gzip,bzip2,xz,zstd] [--units rare,common]
#                             [--cpus all,2] [--dir DIR]
#
# A short run: bench/compressed_bench.sh --runs 3 --formats gzip --units rare
# The sets take 1.7 GiB of DIR, a disk-backed folder (by default /var/tmp/quarl-bench/compressed),
# and a job's outputs up to 0.5 GiB more.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=bench/install_missing.sh
. bench/install_missing.sh
install_missing rg:ripgrep ugrep:ugrep zgrep:gzip bzgrep:bzip2 xzgrep:xz-utils zstdgrep:zstd \
  fincore:util-linux /usr/bin/time:time python3:python3 cmake:cmake ninja:ninja-build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quarl make_corpus
exec python3 bench/compressed_bench.py --quarl build/quarl --make-corpus build/bench/make_corpus "$@"
