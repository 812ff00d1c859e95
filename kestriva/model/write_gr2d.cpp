#include "kestriva/model/write_gr2d.h"

#include <cstdlib>
#include <fstream>

#include "common/fatal.h"
#include "common/fixed_format.h"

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
  return " " + common::formatI(nn, 6) + " " + common::formatI(ne, 6) + " " +
         common::formatI(Npov, 6);
}

std::string Gr2dNodeLine(std::int32_t n, const Node& node) {
  return " " + common::formatI(n, 4) + " " + common::formatE(node.x, 13, 6) + " " +
         common::formatE(node.y, 13, 6) + " " + common::formatI(node.code, 3);
}

std::string Gr2dElementLine(std::int32_t e, const Element& elem) {
  std::string line = " " + common::formatI(e, 5);
  for (std::int32_t k = 1; k <= kNen; ++k)
    line += " " + common::formatI(std::abs(elem.corner(k)), 6);
  return line + " " + common::formatI(elem.mat, 6);
}

void WriteGr2d(const Model& model, const std::filesystem::path& path) {
  std::ofstream out(path);
  if (!out) common::fatalStop("cannot create " + path.filename().string());
  for (const char* line : kHeader) out << line << '\n';
  out << Gr2dCountsLine(model.nn, model.ne, model.Npov) << '\n';
  for (std::int32_t n = 1; n <= model.nn; ++n) out << Gr2dNodeLine(n, model.node(n)) << '\n';
  for (std::int32_t e = 1; e <= model.ne; ++e) out << Gr2dElementLine(e, model.elem(e)) << '\n';
  out.close();
  if (!out) common::fatalStop("error writing " + path.filename().string());
}

}  // namespace kestriva
