#pragma once
// DataIni: the run description "inp.dat" into the model.

#include <filesystem>

#include "kestriva/model/model.h"

namespace kestriva {

// Reads the run description line by line (three comment lines, the geometry and grid values,
// adaptK, alpha in degrees, the two materials, the stage table), checks that a grid and the
// materials can be built from it and that every value describes a physical test (lengths
// within 1e-9 .. 1e3 mm, a cone half-angle strictly between 0 and 90 degrees, positive yield
// strains and stresses of normal size, finite moduli, depth changes below 1e3 mm), and sets the
// derived values: E and Et of each material, alpha in radians, pi, dH = 0 and dLoadEff = 0. Any
// problem stops the run with a message that names the file and the line; nothing outside the model
// is touched.
void DataIni(Model& model, const std::filesystem::path& path = "inp.dat");

}  // namespace kestriva
