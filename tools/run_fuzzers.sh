#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (address and undefined-behaviour
# sanitizers) and runs each for a bounded time, seeded with the shipped examples: the
# indentation example's inp.dat, and the solver.tmp of the drawing example in two mesh sizes.
# A crash, a sanitizer report, a leak, a hang or an oversized allocation ends the script with a
# non-zero status; the input that caused it is kept as <build>/fuzz-run/artifacts/<reader>-*.
# Then the reader of measured load-depth records (Python) is fuzzed as long with Hypothesis
# (fuzz/fuzz_measured_curve.py), seeded with the shipped records: an exception other than the
# reader's own refusal, or a record that takes longer than 20 s, is a finding.
# Usage: run_fuzzers.sh [BUILD_DIR] [SECONDS_EACH]    (defaults: build-fuzz, 60)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$top/build-fuzz}"
seconds="${2:-60}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"  # the harnesses work in a directory of their own
cmake -S "$top" -B "$dir" -G Ninja -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" --target fuzz_inp_dat fuzz_solver_tmp

run="$dir/fuzz-run"
rm -rf "$run"
mkdir -p "$run/seeds/inp_dat" "$run/seeds/solver_tmp" "$run/corpus/inp_dat" \
  "$run/corpus/solver_tmp" "$run/artifacts" "$run/drawing"
cp "$top/examples/indentation/inp.dat" "$run/seeds/inp_dat/indentation_inp.dat"
for nr in 1 3; do
  /usr/bin/python3 "$top/examples/drawing/drawing_mesh.py" "$run/drawing" --nr "$nr" >/dev/null
  mv "$run/drawing/solver.tmp" "$run/seeds/solver_tmp/drawing_nr$nr.tmp"
done

status=0
for reader in inp_dat solver_tmp; do
  echo "fuzzing the $reader reader for $seconds s"
  log="$run/$reader.log"
  if ! "$dir/fuzz/fuzz_$reader" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$run/artifacts/$reader-" \
      "$run/corpus/$reader" "$run/seeds/$reader" >"$log" 2>&1; then
    echo "fuzz_$reader found a fault; the end of its log ($log):" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" || true
  echo "corpus: $(ls "$run/corpus/$reader" | wc -l) inputs"
done

mkdir -p "$run/seeds/measured_curve"
cp "$top/examples/fit/instrument.txt" "$top/examples/fit/measured.csv" \
  "$top/examples/fit/measured_coating_b.csv" "$run/seeds/measured_curve/"
echo "fuzzing the measured_curve reader for $seconds s"
log="$run/measured_curve.log"
if ! /usr/bin/python3 "$top/fuzz/fuzz_measured_curve.py" "$seconds" "$run/seeds/measured_curve" \
    "$run/artifacts" >"$log" 2>&1; then
  echo "fuzz_measured_curve found a fault; the end of its log ($log):" >&2
  tail -n 40 "$log" >&2
  status=1
fi
grep -E "stat::number_of_executed_units" "$log" || true
exit "$status"
