#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/tools/setup.sh"
bash "$top/tools/build.sh" "$top/build"
cd "$top/build"
ctest --output-on-failure -j "$(nproc)"
