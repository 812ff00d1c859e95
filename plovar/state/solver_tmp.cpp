#include "plovar/state/solver_tmp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "common/fatal.h"
#include "common/physical_memory.h"
#include "common/replace_file.h"
#include "plovar/state/byte_stream.h"
#include "plovar/state/flow_measures.h"
#include "plovar/state/material.h"

namespace plovar {

namespace {

[[noreturn]] void BadValue(const std::string& what) {
  common::fatalStop("Error in solver.tmp: " + what);
}

// Size of "solver.tmp", which must be a regular file (a directory, a device or a pipe has no
// size to check the layout against).
std::uintmax_t RegularFileSize() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(kSolverFile, ec);
  if (!fs::exists(status)) common::fatalStop("Error reading solver.tmp: the file cannot be opened");
  if (!fs::is_regular_file(status)) {
    const char* kind = fs::is_directory(status) ? "a directory" : "a device, pipe or socket";
    common::fatalStop(std::string("Error reading solver.tmp: it is ") + kind +
                      ", not a regular file");
  }
  const std::uintmax_t size = fs::file_size(kSolverFile, ec);
  if (ec) common::fatalStop("Error reading solver.tmp: the file cannot be read");
  return size;
}

std::int64_t Count(const unsigned char* head, std::size_t offset) {
  ByteReader r(std::span<const unsigned char>(head + offset, 4));
  return std::max<std::int64_t>(r.I4(), 0);
}

// Bytes that the reader holds for a file of `size` bytes whose header (the first 20 bytes, or
// fewer) asks for nnod nodes and nel elements: the file itself, the node arrays, the element
// table and vpValueSlv.
double BytesNeeded(std::uintmax_t size, const unsigned char* head, std::size_t headBytes) {
  const std::int64_t nnod = headBytes >= 12 ? Count(head, 8) : 0;
  const std::int64_t ncorn = headBytes >= 16 ? Count(head, 12) : 0;
  const std::int64_t nel = headBytes >= 20 ? Count(head, 16) : 0;
  constexpr double kNodeBytes = 24 * sizeof(double) + 2 * sizeof(std::int32_t);
  constexpr double kElementBytes = 6 * sizeof(std::int32_t);
  return double(size) + kNodeBytes * double(nnod) + kElementBytes * double(nel) +
         double(sizeof(double)) * double(2 * nnod + ncorn);
}

// The whole file in memory, after checking that it is a regular file and that it and the
// arrays its counts ask for fit into the memory of the machine.
std::vector<unsigned char> ReadWholeFile() {
  const std::uintmax_t size = RegularFileSize();
  std::ifstream in(kSolverFile, std::ios::binary);
  if (!in) common::fatalStop("Error reading solver.tmp: the file cannot be opened");
  unsigned char head[20] = {};
  const std::size_t headBytes = std::size_t(std::min<std::uintmax_t>(size, sizeof head));
  in.read(reinterpret_cast<char*>(head), std::streamsize(headBytes));
  if (!in) common::fatalStop("Error reading solver.tmp: the file cannot be read");
  const double needed = BytesNeeded(size, head, headBytes);
  const double memory = common::PhysicalMemoryBytes();
  if (needed > memory) {
    common::fatalStop("Out of memory reading solver.tmp: the file of " + std::to_string(size) +
                      " bytes and the arrays of its counts need " +
                      std::to_string(std::int64_t(needed / 1048576.0)) + " MiB, more than the " +
                      std::to_string(std::int64_t(memory / 1048576.0)) + " MiB of this machine");
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  if (!in) common::fatalStop("Error reading solver.tmp: the file cannot be read");
  return bytes;
}

// A real of the file must be a finite number: a NaN or an infinity would run through the
// solution into the results.
double Finite(double value, const std::string& item) {
  if (!std::isfinite(value)) {
    BadValue(item + " = " + std::to_string(value) + " is not a finite number");
  }
  return value;
}

// The same for field `field` of node i (the name is built only for the message).
double FiniteAt(double value, std::int32_t i, const char* field) {
  return std::isfinite(value) ? value : Finite(value, "node " + std::to_string(i) + " " + field);
}

// Stops unless the file holds count items of itemBytes each from offset; names the first item
// that the file cuts off. Sections are checked in file order, so size >= offset here.
void RequireItems(std::int64_t size, std::int64_t offset, std::int64_t itemBytes,
                  std::int64_t count, const std::string& item) {
  if (count <= 0 || size >= offset + itemBytes * count) return;
  std::string name = item;
  if (count > 1) {
    name.append(1, ' ')
        .append(std::to_string((size - offset) / itemBytes + 1))
        .append(" of ")
        .append(std::to_string(count));
  }
  common::fatalStop("Error reading solver.tmp: the file ends inside " + name + " (" +
                    std::to_string(size) + " bytes)");
}

// A file of the output layout (the result of an earlier call) has the header of the input
// layout but no element, material or thermal records; a file of exactly its length that the
// input layout does not fit to its end is named as such.
void StopIfOutputLayout(std::int64_t size, std::int32_t nnod) {
  const std::int64_t outputBytes = 36 + kOutputNodeBytes * std::int64_t(nnod);
  if (nnod < 0 || size != outputBytes) return;
  common::fatalStop("Error in solver.tmp: the file is in the output layout (36 + 140 nnod = " +
                    std::to_string(outputBytes) + " bytes for nnod = " + std::to_string(nnod) +
                    "), the result of an earlier call, not an input: the host must write the "
                    "input layout before every call");
}

// RequireItems for a section after the header, which first names a file of the output layout.
void RequireSection(std::int64_t size, std::int32_t nnod, std::int64_t offset,
                    std::int64_t itemBytes, std::int64_t count, const std::string& item) {
  if (count > 0 && size < offset + itemBytes * count) StopIfOutputLayout(size, nnod);
  RequireItems(size, offset, itemBytes, count, item);
}

void CheckCount(const char* name, std::int32_t value) {
  if (value < 0) BadValue(std::string(name) + " = " + std::to_string(value) + " is negative");
}

// Counts of the header: none negative, corner nodes a subset of the nodes.
void CheckCounts(const SolverState& s) {
  CheckCount("nnod", s.nnod);
  CheckCount("ncorn", s.ncorn);
  CheckCount("nel", s.nel);
  if (s.ncorn > s.nnod) {
    BadValue("ncorn = " + std::to_string(s.ncorn) + " is above nnod = " + std::to_string(s.nnod));
  }
}

void CheckMaterialCount(std::int32_t nmat) {
  CheckCount("nmat", nmat);
  if (nmat > 2) {
    BadValue("nmat = " + std::to_string(nmat) + " is above 2, the size of the material table");
  }
}

// Every entry names a node 1..nnod; the three corner entries name corner nodes 1..ncorn.
void CheckConnectivity(const SolverState& s) {
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    for (std::int32_t k = 1; k <= 6; ++k) {
      const std::int32_t n = s.elnod(k, e);
      const std::string item =
          "elnod(" + std::to_string(k) + "," + std::to_string(e) + ") = " + std::to_string(n);
      if (n < 1 || n > s.nnod) {
        BadValue(item + " is not a node number 1..nnod = " + std::to_string(s.nnod));
      }
      if (k <= 3 && n > s.ncorn) {
        BadValue(item + " is a corner entry above ncorn = " + std::to_string(s.ncorn));
      }
    }
  }
}

void AllocateNodeArrays(SolverState& s) {
  const std::int32_t n = s.nnod;
  s.coord.assign(n, 0.0);
  s.kode.assign(n, 0);
  s.icnod.assign(n, -1);
  s.vel.assign(n, 0.0);
  for (Array1<double>* a :
       {&s.smean, &s.visc, &s.sigi, &s.epi, &s.temp, &s.eri, &s.er11, &s.er22, &s.er12, &s.er33,
        &s.ep11, &s.ep22, &s.ep12, &s.ep33, &s.s11, &s.s22, &s.s12, &s.s33}) {
    a->assign(n, 0.0);
  }
}

// One 108-byte node block, every real finite; the speed of the node raises vmax.
void ReadNode(ByteReader& r, SolverState& s, std::int32_t i) {
  const auto real = [&](const char* field) { return FiniteAt(r.R8(), i, field); };
  s.coord(1, i) = real("coord(1)");
  s.coord(2, i) = real("coord(2)");
  s.kode(i) = r.I4();
  s.epi(i) = real("epi");
  s.vel(1, i) = real("vel(1)");
  s.vel(2, i) = real("vel(2)");
  const double speed = NodeSpeed(s, i);
  FiniteAt(speed, i, "speed sqrt(vel(1)^2 + vel(2)^2)");
  if (speed > s.vmax) s.vmax = speed;
  s.smean(i) = real("smean");
  s.temp(i) = real("temp");
  s.ep11(i) = real("ep11");
  s.ep22(i) = real("ep22");
  s.ep12(i) = real("ep12");
  s.ep33(i) = real("ep33");
  s.eri(i) = real("eri");
  s.sigi(i) = real("sigi");
}

void ReadMaterial(ByteReader& r, Material& m, std::int32_t record) {
  const std::string item = "material record " + std::to_string(record) + " ";
  m.law = r.I4();
  for (std::int32_t k = 1; k <= 7; ++k) {
    m.cf(k) = Finite(r.R8(), item + "cf(" + std::to_string(k) + ")");
  }
  for (std::int32_t k = 1; k <= 6; ++k) {
    m.tp(k) = Finite(r.R8(), item + "tp(" + std::to_string(k) + ")");
  }
}

void ReadThermal(ByteReader& r, SolverState& s) {
  std::int32_t k = 1;
  for (double* th : {&s.th1, &s.th2, &s.th3, &s.th4, &s.th5, &s.th6, &s.th7}) {
    *th = Finite(r.R8(), "th" + std::to_string(k++));
  }
}

// Every element's material record has a flow-stress law with a formula; a code without one
// would leave the flow stress of an unrelated evaluation in the results.
void CheckMaterialLaws(const SolverState& s) {
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    const std::int32_t k = ElementMaterialRecord(s, e);
    const std::int32_t law = s.mat(k).law;
    if (HasFlowStressFormula(law)) continue;
    std::string text = "element " + std::to_string(e) + " uses material record " +
                       std::to_string(k) + " with law code " + std::to_string(law) +
                       ", which has no flow-stress formula (known codes 1, 3, 200, 201, 202)";
    if (k > s.nmat) {
      text += "; the file holds " + std::to_string(s.nmat) + " material record(s)";
    }
    BadValue(text);
  }
}

}  // namespace

void ReadSolverTmp(SolverState& s) {
  const std::vector<unsigned char> bytes = ReadWholeFile();
  const std::int64_t size = std::int64_t(bytes.size());

  // Header, then every section checked against the file length before anything is allocated.
  RequireItems(size, 0, 8, 1, "fric");
  RequireItems(size, 8, 4, 1, "nnod");
  RequireItems(size, 12, 4, 1, "ncorn");
  RequireItems(size, 16, 4, 1, "nel");
  ByteReader r(bytes);
  s.fric = Finite(r.R8(), "fric");
  s.nnod = r.I4();
  s.ncorn = r.I4();
  s.nel = r.I4();
  CheckCounts(s);
  const std::int64_t elementsAt = 20 + kInputNodeBytes * s.nnod;
  const std::int64_t nmatAt = elementsAt + kInputElementBytes * s.nel;
  RequireSection(size, s.nnod, 20, kInputNodeBytes, s.nnod, "node block");
  RequireSection(size, s.nnod, elementsAt, kInputElementBytes, s.nel, "element block");
  RequireSection(size, s.nnod, nmatAt, 4, 1, "nmat");
  ByteReader nmatReader(std::span<const unsigned char>(bytes).subspan(std::size_t(nmatAt)));
  const std::int32_t nmat = nmatReader.I4();
  // A host writes the input layout to its exact length; a file of the output length that does
  // not end there is the result of an earlier call.
  const bool nmatFits = nmat >= 0 && nmat <= 2;
  const std::int64_t inputEnd = nmatAt + 4 + kMaterialBytes * nmat + 56 + (s.kmode == 0 ? 8 : 0);
  if (!nmatFits || inputEnd != size) StopIfOutputLayout(size, s.nnod);
  CheckMaterialCount(nmat);
  const std::int64_t thermalAt = nmatAt + 4 + kMaterialBytes * nmat;
  RequireSection(size, s.nnod, nmatAt + 4, kMaterialBytes, nmat, "material block");
  for (std::int64_t k = 1; k <= 7; ++k) {
    RequireSection(size, s.nnod, thermalAt + 8 * (k - 1), 8, 1, "th" + std::to_string(k));
  }
  if (s.kmode == 0) RequireSection(size, s.nnod, thermalAt + 56, 8, 1, "dtgrn");

  s.nnel = 6;
  s.ncel = 3;
  s.ndfel = s.ncel + 2 * s.nnel;
  s.neq = s.ncorn + 2 * s.nnod;
  s.vpValueSlv.assign(s.neq, 0.0);
  AllocateNodeArrays(s);
  s.vmax = 0.0;
  for (std::int32_t i = 1; i <= s.nnod; ++i) ReadNode(r, s, i);
  s.vmax0 = s.vmax;
  s.elnod.assign(s.nel, 0);
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    for (std::int32_t k = 1; k <= 6; ++k) s.elnod(k, e) = r.I4();
  }
  s.nmat = r.I4();
  for (std::int32_t m = 1; m <= s.nmat; ++m) ReadMaterial(r, s.mat(m), m);
  ReadThermal(r, s);
  if (s.kmode == 0) s.dtgrn = Finite(r.R8(), "dtgrn");
  CheckConnectivity(s);
  CheckMaterialLaws(s);

  // The effective strain of the file is not used: it follows from the strain tensor.
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.epi(i) = EffectiveMeasure(s.ep11(i), s.ep22(i), s.ep12(i), s.ep33(i), SquaresOrder::k33First);
  }
}

namespace {

using Corners = std::array<std::int32_t, 3>;

struct CornersHash {
  std::size_t operator()(const Corners& c) const {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::int32_t n : c) {
      h ^= static_cast<std::uint32_t>(n);
      h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
  }
};

// The three corner nodes of element e, in ascending order.
Corners SortedCorners(const SolverState& s, std::int32_t e) {
  Corners c{std::abs(s.elnod(1, e)), std::abs(s.elnod(2, e)), std::abs(s.elnod(3, e))};
  std::sort(c.begin(), c.end());
  return c;
}

}  // namespace

void CheckDuplicateElements(const SolverState& s) {
  std::unordered_map<Corners, std::int32_t, CornersHash> first;
  first.reserve(static_cast<std::size_t>(std::max(s.nel, 0)));
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    const Corners c = SortedCorners(s, e);
    const auto [at, inserted] = first.emplace(c, e);
    if (!inserted) {
      common::fatalStop("Error in solver.tmp: elements " + std::to_string(at->second) + " and " +
                        std::to_string(e) + " have the same three corners (" +
                        std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                        std::to_string(c[2]) + ")");
    }
  }
}

namespace {

// One 140-byte node block of the output layout.
void WriteNode(ByteWriter& w, const SolverState& s, std::int32_t i) {
  w.R8(s.coord(1, i));
  w.R8(s.coord(2, i));
  w.I4(s.kode(i));
  for (double v :
       {s.epi(i), s.vel(1, i), s.vel(2, i), s.smean(i), s.temp(i), s.er11(i), s.er22(i), s.er12(i),
        s.er33(i), s.eri(i), s.sigi(i), s.s11(i), s.s22(i), s.s12(i), s.s33(i)}) {
    w.R8(v);
  }
}

}  // namespace

void WriteSolverTmp(const SolverState& s) {
  ByteWriter w;
  w.R8(s.fric);
  w.I4(s.nnod);
  w.I4(s.ncorn);
  w.I4(s.nel);
  for (std::int32_t i = 1; i <= s.nnod; ++i) WriteNode(w, s, i);
  w.R8(s.res1);
  w.R8(s.res2);

  common::ReplaceFileOrStop(
      kSolverFile,
      std::string_view(reinterpret_cast<const char*>(w.bytes().data()), w.bytes().size()),
      common::ReadOnlyTarget::kReplace, common::Flush::kDisk, "Error writing solver.tmp: ");
}

}  // namespace plovar
