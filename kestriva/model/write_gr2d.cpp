/*
 * Builds the whole grid file as one string and only then hands it over to replace the target, so
 * formatting is finished before the file is touched. The node and element line functions size
 * their number columns from the grid's totals rather than from the number being printed, which
 * keeps the lines of a block aligned.
 */
#include "kestriva/model/write_gr2d.h"

#include <cstdlib>

#include "common/fatal.h"
#include "common/fixed_format.h"
#include "common/replace_file.h"

namespace kestriva {

namespace {

constexpr const char* kHeader[] = {
    " *********************************************** ",
    "  2d grid generation for multi layers materials ",
    "  nn ne Npov / node x y code / element corner1..corner4 mat",
    " *********************************************** ",
};

}  // namespace

std::string Gr2dCountsLine(std::int32_t nn, std::int32_t ne, std::int32_t Npov) {
  std::string line;
  for (const std::int32_t count : {nn, ne, Npov}) {
    // The width is chosen for each count by itself, so a large nn widens its own field and leaves
    // the other two as they are.
    line.append(1, ' ').append(common::formatI(count, common::widthFor(count, 6)));
  }
  return line;
}

std::string Gr2dNodeLine(std::int32_t n, const Node& node, std::int32_t nn) {
  // The width comes from nn, not n: in a grid of 12000 nodes, node 7 gets as wide a column as node
  // 12000.
  return std::string(1, ' ') + common::formatI(n, common::widthFor(nn, 4)) + " " +
         common::formatE(node.x, 13, 6) + " " + common::formatE(node.y, 13, 6) + " " +
         common::formatI(node.code, 3);
}

std::string Gr2dElementLine(std::int32_t e, const Element& elem, std::int32_t nn,
                            std::int32_t ne) {
  const int cornerWidth = common::widthFor(nn, 6);
  std::string line = std::string(1, ' ').append(common::formatI(e, common::widthFor(ne, 5)));
  // The absolute value prints a plain node number even for a corner that carries a minus sign.
  for (std::int32_t k = 1; k <= kNen; ++k)
    line.append(1, ' ').append(common::formatI(std::abs(elem.corner(k)), cornerWidth));
  return line + " " + common::formatI(elem.mat, 6);
}

std::string Gr2dText(const Model& model) {
  std::string text;
  for (const char* line : kHeader) text += std::string(line) + '\n';
  text += Gr2dCountsLine(model.nn, model.ne, model.Npov) + '\n';
  for (std::int32_t n = 1; n <= model.nn; ++n) {
    text += Gr2dNodeLine(n, model.node(n), model.nn) + '\n';
  }
  for (std::int32_t e = 1; e <= model.ne; ++e) {
    text += Gr2dElementLine(e, model.elem(e), model.nn, model.ne) + '\n';
  }
  return text;
}

void WriteGr2dText(const std::string& text, const std::filesystem::path& path) {
  common::ReplaceFileOrStop(path, text, common::ReadOnlyTarget::kKeep);
}

void WriteGr2d(const Model& model, const std::filesystem::path& path) {
  WriteGr2dText(Gr2dText(model), path);
}

}  // namespace kestriva
