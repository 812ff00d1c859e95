#!/usr/bin/env bash
# Configures and builds into the given build folder (default: build).
# Extra arguments go to cmake's configure step.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$top/build}"
shift || true
cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
