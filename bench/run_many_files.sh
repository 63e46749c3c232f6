#!/usr/bin/env bash
# Runs over many files: builds Release and times Quarl over /usr/include and /usr/share/doc (as
# they are on this machine) against rg -u -F -i and grep -r -F -i, a rare unit and a common one,
# pinned to all processors and to two, in paired alternating rounds (bench/many_files.py says
# how), with the lines Quarl writes checked against rg's. Any option is many_files.py's:
#
#   bench/run_many_files.sh [--rounds N] [--cpus all,2] [--trees T1,T2] [--rare U] [--common U]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/install_missing.sh
. bench/install_missing.sh
install_missing rg:ripgrep grep:grep python3:python3 cmake:cmake ninja:ninja-build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quarl
exec python3 bench/many_files.py --quarl build/quarl "$@"
