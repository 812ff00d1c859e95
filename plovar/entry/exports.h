#pragma once
// The exported interface of libplovar: two step routines with C linkage and one argument, the
// address of a 32-bit log slot (the result is always 0), and the flow stress of a law for the
// host. On 32-bit Windows they use the standard-call convention and are exported also as
// _PLOVAR@4, _PLOVARGRN@4 and _PLOVARFLOW@24 (plovar.def).

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define PLOVAR_CALL __stdcall
#else
#define PLOVAR_CALL
#endif

#if defined(_WIN32)
#define PLOVAR_EXPORT
#else
#define PLOVAR_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Full forming step: reads "solver.tmp", iterates, computes the forming force, writes
// "solver.tmp". *slot 0..19 selects "solver_1.log".."solver_20.log", anything else "solver.log".
PLOVAR_EXPORT std::int32_t PLOVAR_CALL PLOVAR(const std::int32_t* slot);

// Contact-override variant; never reads its argument (log "solver_1.log").
PLOVAR_EXPORT std::int32_t PLOVAR_CALL PLOVARGRN(const std::int32_t* slot);

// The flow stress of the material law a step uses, for a host that reports against it (for
// example the draw-stress ratio of a drawing pass): *sigma = the flow stress [MPa] of law *law
// with coefficients cf[0..6] at effective strain rate *rate, effective strain *strain and
// temperature *temp, with the limits of the material update. Returns 1, or 0 and leaves *sigma
// as it was when the law code has no formula. Reads and writes no file.
PLOVAR_EXPORT std::int32_t PLOVAR_CALL PLOVARFLOW(const std::int32_t* law, const double* cf,
                                                  const double* rate, const double* strain,
                                                  const double* temp, double* sigma);
}
