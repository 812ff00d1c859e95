#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds, and runs the shipped examples in fresh
# run directories under run/ (never in the caller's own directory).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/tools/setup.sh"
bash "$top/tools/build.sh" "$top/build"
