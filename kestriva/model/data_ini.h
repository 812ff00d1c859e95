#pragma once
// DataIni: the run description "inp.dat" into the model.

#include <filesystem>

#include "kestriva/model/model.h"

namespace kestriva {

// Reads the run description line by line (three comment lines, the geometry and grid values,
// adaptK, alpha in degrees, the two materials, the stage table unless a stage file replaces it
// (model.inpStages false)), checks that a grid and the
// materials can be built from it and that every value describes a physical test (lengths
// within 1e-9 .. 1e3 mm; a cone half-angle from 30 up to 90 degrees; yield strains below 1,
// hardening strains below 10, Young's moduli and hardening-point stresses within 1e-3 .. 1e7
// MPa and hardening slopes within +-1e7 MPa; at least one stage and one step, a first stage
// that loads, depth changes below 1e3 mm, and a deepest depth below the specimen thickness
// whose contact radius stays within Width), and sets the derived values: E and Et of each
// material, alpha in radians, pi, dH = 0 and dLoadEff = 0. Any problem stops the run with a
// message that names the file and the line; nothing outside the model is touched.
void DataIni(Model& model, const std::filesystem::path& path = "inp.dat");

}  // namespace kestriva
