#include "kestriva/analysis/write_visual.h"

#include <array>
#include <cmath>
#include <span>

#include "common/fatal.h"
#include "common/fixed_format.h"
#include "common/replace_file.h"
#include "kestriva/analysis/indenter_shape.h"

namespace kestriva {
namespace {

constexpr double kMicro = 1000.0;  // mm to micrometres
constexpr std::int32_t kNodeValues = 17;
constexpr std::int32_t kPointValues = 9;

// Line of values, each as one blank and Ew.d.
std::string ValueLine(std::span<const double> values, int w, int d) {
  std::string line;
  for (double v : values) {
    line += ' ';
    line += common::formatE(v, w, d);
  }
  return line;
}

std::array<double, kNodeValues> NodeValues(const Node& n) {
  return {(n.x + n.ux) * kMicro, (n.y + n.uy) * kMicro, 0.0, n.ux * kMicro, n.uy * kMicro,
          n.epsV, n.sigI, n.dU, n.epsI, n.epsX, n.epsY, n.epsXY, n.sigM, n.sigX, n.sigY,
          n.tauXY, n.Es};
}

// Node numbers as I4, or as wide as the grid's largest node number needs.
std::string TriangleLine(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t nn) {
  const int width = common::widthFor(nn, 4);
  std::string line = " ";
  for (std::int32_t v : {a, b, c}) {
    line += ' ';
    line += common::formatI(v, width);
  }
  return line;
}

// The text of the file, put in place as a whole when it is complete.
class VisualFile {
 public:
  explicit VisualFile(const std::string& name) : name_(name) {}
  void Line(const std::string& line) {
    text_ += line;
    text_ += '\n';
  }
  void Close() {
    common::ReplaceFileOrStop(name_, text_, common::ReadOnlyTarget::kKeep);
  }

 private:
  std::string name_;
  std::string text_;
};

}  // namespace

std::string VisualFileName(std::int32_t stage) {
  if (stage >= 1 && stage <= kMaxLoad) return "visual_" + std::to_string(stage) + ".tmp";
  return "visual.tmp";
}

void WriteVisual(const Model& model, std::int32_t stage) {
  VisualFile file(VisualFileName(stage));
  const std::array<double, 4> head{0.0, 0.0, 0.0, 1.0};
  file.Line(ValueLine(head, 13, 6));
  file.Line(" 1 ");
  file.Line(" 1 1 0 ");
  std::string counts = " ";
  counts += common::formatI(model.nn, common::widthFor(model.nn, 5));
  counts += ' ';
  const std::int64_t triangles = 2 * std::int64_t{model.ne};
  counts += common::formatI(triangles, common::widthFor(triangles, 5));
  file.Line(counts);
  std::array<double, kNodeValues> last{};
  for (const Node& n : model.nodes) {
    last = NodeValues(n);
    file.Line(ValueLine(last, 12, 6));
  }
  for (const Element& el : model.elems) {
    file.Line(" 3 ");
    file.Line(TriangleLine(el.corner(2), el.corner(1), el.corner(3), model.nn));
    file.Line(" 3 ");
    file.Line(TriangleLine(el.corner(3), el.corner(1), el.corner(4), model.nn));
  }
  file.Line(" 3 1 ");
  // Indenter: its lowest point, the point of the cone face and the point on the axis four
  // periods above it, each with values 3 .. 9 of the last node. With a rounded tip the edge from
  // the lowest point to the face point is a chord inside the indenter.
  const double h = 4.0 * (model.hLayer2 + model.hLayer1);
  const std::array<std::array<double, 2>, 3> points{{
      {0.0, model.yTip * kMicro},
      {FaceRadiusAt(model, h) * kMicro, (model.yTip + h) * kMicro},
      {0.0, (h + model.yTip) * kMicro},
  }};
  for (const auto& p : points) {
    std::array<double, kPointValues> values{};
    values[0] = p[0];
    values[1] = p[1];
    for (std::size_t i = 2; i < kPointValues; ++i) values[i] = last[i];
    file.Line(ValueLine(values, 12, 6));
  }
  file.Line(" 3 ");
  file.Line(" 1  3  2 ");
  file.Close();
}

}  // namespace kestriva
