#pragma once
// WriteGr2d: the grid file "gr2d.txt".

#include <filesystem>
#include <string>

#include "kestriva/model/model.h"

namespace kestriva {

// The text of the grid file: four header lines, the counts line, one line per node and one per
// element.
std::string Gr2dText(const Model& model);
// Replaces the grid file by a text of Gr2dText (a read-only grid file is kept: a fatal stop).
void WriteGr2dText(const std::string& text, const std::filesystem::path& path = "gr2d.txt");
// Both at once.
void WriteGr2d(const Model& model, const std::filesystem::path& path = "gr2d.txt");

// The integer columns keep their widths while the grid's numbers fit them (nn up to 9999 for the
// node numbers of node lines); a larger grid widens a column for the whole file rather than
// writing asterisks (common::widthFor).

// " " I6 three times: nn, ne, Npov (21 characters).
std::string Gr2dCountsLine(std::int32_t nn, std::int32_t ne, std::int32_t Npov);
// " " I4, 2 (" " E13.6), " " I3: number, x, y, code (37 characters); the number column is
// as wide as the grid's nn nodes need.
std::string Gr2dNodeLine(std::int32_t n, const Node& node, std::int32_t nn);
// " " I5, 5 (" " I6): number, corner1 .. corner4, mat (41 characters); the number and corner
// columns as wide as the grid's ne elements and nn nodes need.
std::string Gr2dElementLine(std::int32_t e, const Element& elem, std::int32_t nn,
                            std::int32_t ne);

}  // namespace kestriva
