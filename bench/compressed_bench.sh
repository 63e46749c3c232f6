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

missing=()
command -v rg >/dev/null 2>&1 || missing+=(ripgrep)
command -v ugrep >/dev/null 2>&1 || missing+=(ugrep)
command -v zgrep >/dev/null 2>&1 || missing+=(gzip)
command -v bzgrep >/dev/null 2>&1 || missing+=(bzip2)
command -v xzgrep >/dev/null 2>&1 || missing+=(xz-utils)
command -v zstdgrep >/dev/null 2>&1 || missing+=(zstd)
command -v fincore >/dev/null 2>&1 || missing+=(util-linux)
[ -x /usr/bin/time ] || missing+=(time)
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
exec python3 bench/compressed_bench.py --quarl build/quarl --make-corpus build/bench/make_corpus "$@"
