#pragma once
// WriteGr2d: the grid file "gr2d.txt".

#include <filesystem>
#include <string>

#include "kestriva/model/model.h"

namespace kestriva {

// Writes four header lines, the counts line, one line per node and one per element.
void WriteGr2d(const Model& model, const std::filesystem::path& path = "gr2d.txt");

// " " I6 three times: nn, ne, Npov (21 characters).
std::string Gr2dCountsLine(std::int32_t nn, std::int32_t ne, std::int32_t Npov);
// " " I4, 2 (" " E13.6), " " I3: number, x, y, code (37 characters).
std::string Gr2dNodeLine(std::int32_t n, const Node& node);
// " " I5, 5 (" " I6): number, corner1 .. corner4, mat (41 characters).
std::string Gr2dElementLine(std::int32_t e, const Element& elem);

}  // namespace kestriva
