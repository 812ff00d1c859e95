/*
 * Packs the results into a memory buffer and hands them to the file replacement in one piece. The
 * header repeats the 20 bytes of the input layout, but the node blocks differ from those
 * ReadSolverTmp expects, and res1 and res2 close the file.
 */
#include <string>
#include <string_view>

#include "common/fatal.h"
#include "common/replace_file.h"
#include "plovar/frame/byte_stream.h"
#include "plovar/frame/solver_tmp.h"

namespace plovar {

namespace {

// One 140-byte node block of the output layout.
void WriteNode(ByteWriter& w, const SolverState& s, std::int32_t i) {
  // Seventeen doubles and one integer make 17 * 8 + 4 = 140 bytes.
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

  // The view borrows the writer's buffer, so nothing may be appended to w while it is in use.
  common::ReplaceFileOrStop(
      kSolverFile,
      std::string_view(reinterpret_cast<const char*>(w.bytes().data()), w.bytes().size()),
      common::ReadOnlyTarget::kReplace, common::Flush::kDisk, "Error writing solver.tmp: ");
}

}  // namespace plovar
