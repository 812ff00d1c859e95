/*
 * Loads solver.tmp into memory, proves that its length covers the sections the header announces,
 * and only then fills the solver state. The Require and Check helpers stop the call with a message
 * naming the offending item, so the reading helpers can take items one after the other without
 * testing for the end. ReadSolverTmp sets the order: counts, section lengths, allocation, values,
 * connectivity. The reader has one running position, so the reads must follow the file layout
 * exactly.
 */
#include <fstream>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "plovar/frame/byte_stream.h"
#include "plovar/frame/effective_measure.h"
#include "plovar/frame/node_speed.h"
#include "plovar/frame/solver_tmp.h"

namespace plovar {

namespace {

[[noreturn]] void BadValue(const std::string& what) {
  common::fatalStop("Error in solver.tmp: " + what);
}

std::vector<unsigned char> ReadWholeFile() {
  // Opening at the end makes tellg return the file size; the position is moved back to the start
  // before reading.
  std::ifstream in(kSolverFile, std::ios::binary | std::ios::ate);
  if (!in) common::fatalStop("Error reading solver.tmp: the file cannot be opened");
  const std::streamoff size = in.tellg();
  if (size < 0) common::fatalStop("Error reading solver.tmp: the file cannot be read");
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) common::fatalStop("Error reading solver.tmp: the file cannot be read");
  return bytes;
}

// Stops unless the file holds count items of itemBytes each from offset; names the first item
// that the file cuts off. Sections are checked in file order, so size >= offset here.
void RequireItems(std::int64_t size, std::int64_t offset, std::int64_t itemBytes,
                  std::int64_t count, const std::string& item) {
  // An empty section passes whatever the file size, so a mesh count of zero is not reported here.
  if (count <= 0 || size >= offset + itemBytes * count) return;
  std::string name = item;
  if (count > 1) {
    // With 300 bytes, offset 20 and five items of 108 bytes, (300 - 20) / 108 + 1 = 3, which gives
    // "3 of 5".
    name += " " + std::to_string((size - offset) / itemBytes + 1) + " of " + std::to_string(count);
  }
  common::fatalStop("Error reading solver.tmp: the file ends inside " + name + " (" +
                    std::to_string(size) + " bytes)");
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
  // ReadSolverTmp indexes the material table with 1..nmat, so this bound must hold before the
  // blocks are read.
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
      // Corner nodes carry the numbers 1..ncorn, so a corner entry may be a valid node number and
      // still be refused. With ncorn = 3 and nnod = 6, entry 5 is accepted in slots 4 to 6 only.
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
  // A value of -1 marks a node without a contact record; ContactOverride skips such nodes.
  s.icnod.assign(n, -1);
  s.vel.assign(n, 0.0);
  for (Array1<double>* a :
       {&s.smean, &s.visc, &s.sigi, &s.epi, &s.temp, &s.eri, &s.er11, &s.er22, &s.er12, &s.er33,
        &s.ep11, &s.ep22, &s.ep12, &s.ep33, &s.s11, &s.s22, &s.s12, &s.s33}) {
    a->assign(n, 0.0);
  }
}

// One 108-byte node block; the speed of the node raises vmax.
void ReadNode(ByteReader& r, SolverState& s, std::int32_t i) {
  s.coord(1, i) = r.R8();
  s.coord(2, i) = r.R8();
  s.kode(i) = r.I4();
  s.epi(i) = r.R8();
  s.vel(1, i) = r.R8();
  s.vel(2, i) = r.R8();
  // Both velocity components must have been read by now. The caller sets vmax to zero before the
  // first node, so it ends as the largest speed of the file.
  const double speed = NodeSpeed(s, i);
  if (speed > s.vmax) s.vmax = speed;
  s.smean(i) = r.R8();
  s.temp(i) = r.R8();
  s.ep11(i) = r.R8();
  s.ep22(i) = r.R8();
  s.ep12(i) = r.R8();
  s.ep33(i) = r.R8();
  s.eri(i) = r.R8();
  s.sigi(i) = r.R8();
}

void ReadMaterial(ByteReader& r, Material& m) {
  // One block takes 4 + 7 * 8 + 6 * 8 = 108 bytes; a change here must go together with
  // kMaterialBytes, which the length check uses.
  m.law = r.I4();
  for (std::int32_t k = 1; k <= 7; ++k) m.cf(k) = r.R8();
  for (std::int32_t k = 1; k <= 6; ++k) m.tp(k) = r.R8();
}

void ReadThermal(ByteReader& r, SolverState& s) {
  for (double* th : {&s.th1, &s.th2, &s.th3, &s.th4, &s.th5, &s.th6, &s.th7}) *th = r.R8();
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
  s.fric = r.R8();
  s.nnod = r.I4();
  s.ncorn = r.I4();
  s.nel = r.I4();
  CheckCounts(s);
  // The header takes 8 + 3 * 4 = 20 bytes. With three nodes of 108 bytes the elements start at 20
  // + 324 = 344.
  const std::int64_t elementsAt = 20 + kInputNodeBytes * s.nnod;
  const std::int64_t nmatAt = elementsAt + kInputElementBytes * s.nel;
  RequireItems(size, 20, kInputNodeBytes, s.nnod, "node block");
  RequireItems(size, elementsAt, kInputElementBytes, s.nel, "element block");
  RequireItems(size, nmatAt, 4, 1, "nmat");
  // The main reader still stands at the first node, so a second reader fetches nmat ahead of its
  // turn; the offsets of the thermal values depend on it. The main reader takes nmat again later,
  // in sequence.
  ByteReader nmatReader(std::span<const unsigned char>(bytes).subspan(std::size_t(nmatAt)));
  const std::int32_t nmat = nmatReader.I4();
  CheckMaterialCount(nmat);
  const std::int64_t thermalAt = nmatAt + 4 + kMaterialBytes * nmat;
  RequireItems(size, nmatAt + 4, kMaterialBytes, nmat, "material block");
  // The seven values are checked one at a time so that the message can name the one that is cut
  // off.
  for (std::int64_t k = 1; k <= 7; ++k) {
    RequireItems(size, thermalAt + 8 * (k - 1), 8, 1, "th" + std::to_string(k));
  }
  // The file is expected to carry dtgrn only when kmode is 0, so kmode must be set before this
  // function is called. The value follows the seven thermal ones, 7 * 8 = 56 bytes on.
  if (s.kmode == 0) RequireItems(size, thermalAt + 56, 8, 1, "dtgrn");

  s.nnel = 6;
  s.ncel = 3;
  // There is one unknown per corner node and two per node, giving 3 + 2 * 6 = 15 for an element.
  // The total neq counts the same way over the whole mesh.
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
  for (std::int32_t m = 1; m <= s.nmat; ++m) ReadMaterial(r, s.mat(m));
  ReadThermal(r, s);
  if (s.kmode == 0) s.dtgrn = r.R8();
  // The entries must be proven in range before other code uses them as node indices.
  CheckConnectivity(s);

  // The effective strain of the file is not used: it follows from the strain tensor.
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    // This replaces the epi that ReadNode stored, and it needs all four ep components of the node.
    s.epi(i) = EffectiveMeasure(s.ep11(i), s.ep22(i), s.ep12(i), s.ep33(i), SquaresOrder::k33First);
  }
}

}  // namespace plovar
