// The whole shipped indentation example (all load stages, as the program runs them) in the
// specified formulation and in the axisymmetric one, in a scratch folder. The axisymmetric run
// should take at most 1.5 times the specified one. The console lines of the run are discarded.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/driver/load_stages.h"
#include "kestriva/driver/run_files.h"
#include "kestriva/driver/run_options.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder holding a copy of the example's "inp.dat", made the working directory
// while it lives.
class ScratchRun {
 public:
  ScratchRun() : back_(fs::current_path()) {
    dir_ = fs::temp_directory_path() / ("kestriva_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::copy_file(fs::path(PROJECT_SOURCE_DIR_PATH) / "examples/indentation/inp.dat",
                  dir_ / "inp.dat", fs::copy_options::overwrite_existing);
    fs::current_path(dir_);
  }
  ~ScratchRun() {
    fs::current_path(back_);
    fs::remove_all(dir_);
  }

 private:
  fs::path back_;
  fs::path dir_;
};

void RunExample(kestriva::Formulation formulation) {
  kestriva::Model m;
  kestriva::ApplyRunOptions(kestriva::RunOptions{formulation, 0.0}, m);
  kestriva::DataIni(m);
  kestriva::GenGrid(m);
  kestriva::GridAdapt(m);
  kestriva::ELEMENT_DATA_INI(m);
  kestriva::ELDataIniSolver(m);
  kestriva::RunFiles files;
  kestriva::RunLoadStages(m, files);
}

void BM_ExampleRun(benchmark::State& state, kestriva::Formulation formulation) {
  const ScratchRun scratch;
  std::ostringstream discard;
  std::streambuf* console = std::cout.rdbuf(discard.rdbuf());
  for (auto _ : state) {
    RunExample(formulation);
    discard.str({});
  }
  std::cout.rdbuf(console);
}
BENCHMARK_CAPTURE(BM_ExampleRun, specified, kestriva::Formulation::kSpecified)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ExampleRun, axisymmetric, kestriva::Formulation::kAxisymmetric)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
