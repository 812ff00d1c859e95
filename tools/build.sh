#!/usr/bin/env bash
# Configures and builds into the given build folder (default: build).
# Extra arguments go to cmake's configure step. The build type is Release (the optimised build
# every user, CI and the benchmarks get) unless the arguments give another.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$top/build}"
shift || true
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
