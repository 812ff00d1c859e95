/*
 * Returns the arrays, tables and contact counts of a state to empty, leaving its other scalars
 * alone.
 */
#include "plovar/state/solver_state.h"

namespace plovar {

void FreeSolverState(SolverState& s) {
  s.coord.clear();
  s.vel.clear();
  s.kode.clear();
  s.icnod.clear();
  for (Array1<double>* a :
       {&s.epi, &s.smean, &s.temp, &s.ep11, &s.ep22, &s.ep12, &s.ep33, &s.eri, &s.sigi, &s.er11,
        &s.er22, &s.er12, &s.er33, &s.s11, &s.s22, &s.s12, &s.s33, &s.visc, &s.vpValueSlv}) {
    a->clear();
  }
  s.elnod.clear();
  s.sparse.reset();
  s.cnod.clear();
  s.cside.clear();
  s.elside.clear();
  // The counts go to zero together with the records they bound.
  s.ncnod = 0;
  s.ncside = 0;
  s.tri = TriTable{};
  s.edge = Fixed1<EdgeTable, 3>{};
}

}  // namespace plovar
