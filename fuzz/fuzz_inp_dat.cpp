// libFuzzer harness of the run description reader: any byte string as "inp.dat". A run
// description that passes the checks goes on through the grid generation and grading when its
// grid is small, so that every value the checks let through is also used.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"
#include "kestriva/model/model.h"

namespace {

// Grids up to this many nodes are generated (larger ones only cost time).
constexpr std::int64_t kMaxFuzzNodes = 20000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize("fuzz_inp_dat");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteInput("inp.dat", data, size);
  kestriva::Model model;
  try {
    kestriva::DataIni(model, "inp.dat");
    const std::int64_t nodes =
        std::int64_t(model.nx) *
        kestriva::NodesPerColumn(model.nyLayer1, model.nyLayer2, model.nPeriod);
    if (nodes <= kMaxFuzzNodes) {
      kestriva::GenGrid(model);
      kestriva::GridAdapt(model);
    }
  } catch (const fuzz::Stopped&) {
  }
  return 0;
}
