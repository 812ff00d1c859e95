#!/usr/bin/env bash
# Installs what the build, the tests, the fuzzers (clang and its libFuzzer runtime, Hypothesis
# for the record reader), the post-processing and the installation (pkg-config for hosts of the
# library; venv, pip and setuptools for `pip install` of the Python tools) need, on Debian 12.
# Packages already present are not fetched again.
set -euo pipefail
packages=(cmake g++ ninja-build libgtest-dev libgmock-dev libbenchmark-dev liblapack-dev
          python3 python3-numpy python3-matplotlib python3-meshio python3-vtk9
          python3-pandas python3-tqdm python3-scipy python3-lmfit python3-hypothesis
          python3-sklearn python3-emcee
          slurm-wlm munge libsuitesparse-dev libopenblas-dev clang libclang-rt-14-dev
          pkg-config python3-venv python3-pip python3-setuptools python3-wheel)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
