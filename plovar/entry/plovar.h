/* plovar.h: the interface of the forming library libplovar for host programs, in C and C++.
 *
 * One forming step of an axisymmetric, steady-state metal-forming process (drawing,
 * extrusion) per call. The host and the library exchange the process state through the file
 * "solver.tmp" in the current working directory: the host writes it in the input layout,
 * calls PLOVAR or PLOVARGRN, and reads it back in the output layout. Each call also writes its
 * iteration log "solver.log" or "solver_N.log" there. Nothing else passes through memory but
 * the one argument. Lengths are in mm, stresses in MPa.
 *
 * "solver.tmp": i4 a little-endian 32-bit integer, r8 a little-endian 64-bit real, packed, no
 * record markers; numbers of nodes and elements from 1 (the Python host's plovar_io.exchange_file
 * holds the same layouts as NumPy record types).
 *   Input, written by the host:
 *     fric (r8, friction factor), nnod, ncorn, nel (i4; corner nodes are 1..ncorn);
 *     per node, 108 bytes: coord1, coord2 (r8; radius, axial position), kode (i4, boundary
 *       code), epi, vel1, vel2, smean, temp, ep11, ep22, ep12, ep33, eri, sigi (r8; the
 *       library replaces epi by the effective measure of ep11..ep33);
 *     per element, 24 bytes: six node numbers (i4): corners 1, 2, 3, then the mid-side nodes
 *       between corners 3-1, 1-2 and 2-3;
 *     nmat (i4, at most 2); per material, 108 bytes: law (i4), cf1..cf7, tp1..tp6 (r8);
 *     th1..th7 (r8, thermal boundary values); for PLOVARGRN only, dtgrn (r8).
 *   Output, written by the library:
 *     fric, nnod, ncorn, nel as read;
 *     per node, 140 bytes: coord1, coord2, kode, epi, vel1, vel2, smean, temp as in the input
 *       block, then er11, er22, er12, er33, eri, sigi, s11, s22, s12, s33 (r8; strain rates,
 *       flow stress, stresses);
 *     res1, res2 (r8): the forming stress (MPa) and the forming force (N).
 *
 * Calling convention: C linkage; every argument is passed by address (as Fortran passes it),
 * integers are 32-bit signed, reals 64-bit. On 32-bit Windows the routines use the
 * standard-call convention (the callee removes the arguments) and are also exported under the
 * decorated names _PLOVAR@4, _PLOVARGRN@4 and _PLOVARFLOW@24; elsewhere the platform's C
 * convention.
 *
 * Calls must not overlap: the library keeps its state in the process and uses fixed file
 * names, so a host makes one call at a time, from one thread, and does not touch "solver.tmp"
 * during it. A fatal input or solver error prints its message and ends the calling process;
 * run each call in a child process where that matters (the host program plovar_host does).
 *
 * Build a host with CMake, find_package(plovar CONFIG) and target plovar::plovar, or with
 * pkg-config, `pkg-config --cflags --libs plovar`.
 */
#ifndef PLOVAR_H
#define PLOVAR_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define PLOVAR_CALL __stdcall
#else
#define PLOVAR_CALL
#endif

#if defined(_WIN32) || !defined(__GNUC__)
#define PLOVAR_EXPORT
#else
#define PLOVAR_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The full forming step: reads "solver.tmp" (input layout), iterates velocity, mean stress,
 * strain and temperatures, computes the forming stress and force, and writes "solver.tmp"
 * (output layout; its last two reals are the forming stress in MPa and the force in N).
 * slot: address of the log slot; 0..19 select "solver_1.log".."solver_20.log", any other value
 * "solver.log". Returns 0 (also when the iteration stopped at its limit: the log's status
 * lines " status >> ..." say so). */
PLOVAR_EXPORT int32_t PLOVAR_CALL PLOVAR(const int32_t* slot);

/* The contact-override variant: every contact node gets friction factor 0.2 and penalty
 * multiplier 4000, a shorter iteration runs without the strain and temperature updates, and
 * no forming force is computed (the two results are those of the last PLOVAR call of the
 * process, 0 before one). Its input layout ends with one more real, dtgrn. slot: never read
 * (the log is always "solver_1.log"). Returns 0. */
PLOVAR_EXPORT int32_t PLOVAR_CALL PLOVARGRN(const int32_t* slot);

/* The flow stress of a material law as the material update of a step computes it, with the
 * same limits of rate, strain and temperature, for a host that reports against it: *sigma
 * (MPa) = the shear flow stress of law *law with the coefficients cf[0..6] at the effective
 * strain rate *rate, effective strain *strain and temperature *temp (degrees C), in the
 * solver's measures (the tensile flow stress is sqrt(3) times *sigma). Returns 1, or 0 and
 * leaves *sigma as it was when the law code has no formula. Reads and writes no file. */
PLOVAR_EXPORT int32_t PLOVAR_CALL PLOVARFLOW(const int32_t* law, const double* cf,
                                             const double* rate, const double* strain,
                                             const double* temp, double* sigma);

#ifdef __cplusplus
}
#endif

#endif /* PLOVAR_H */
