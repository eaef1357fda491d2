// reference_solvers.h - the plain, straightforward objectives and solvers that
// the fast ones in solvers/ must match bit for bit.
//
// Each routine has the contract of its namesake in solvers/solvers.h without
// the "reference" prefix: same arguments, same printed lines, same results and
// the same rescaled weights. The loops are the obvious ones, each sum in the
// fixed order, with no index, skipping or interleaving. The time-seeded
// solvers read the same solver clock (setSolverClock) as solvers/.
#ifndef TESTS_REFERENCE_REFERENCE_SOLVERS_H
#define TESTS_REFERENCE_REFERENCE_SOLVERS_H

#include <cstdint>

double referenceSelectionObjective(const double* weights, const double* conflicts, int32_t n,
                                   const unsigned char* selection);
double referenceRelaxedObjective(const double* weights, const double* conflicts, int32_t n,
                                 const double* point);
double referenceRidgeObjective(const double* weights, double lambda, int32_t n,
                               const double* point);
double referenceRidgeSelectionObjective(const double* weights, double lambda, int32_t n,
                                        const unsigned char* selection);
double referenceQuadraticForm(const double* conflicts, int32_t n, const double* point);

// Component i of w - 2 A y, (A y)_i summed over j from 0.
double referenceRelaxedGradientComponent(const double* weights, const double* conflicts, int32_t n,
                                         const double* point, int32_t i);

unsigned char* referenceSolveProjectedGradient(double* weights, const double* conflicts, int32_t n,
                                               unsigned char* output);
unsigned char* referenceSolveSelection(double* weights, const double* conflicts, int32_t n,
                                       unsigned char* output);
unsigned char* referenceSolveBestResponse(double* weights, const double* conflicts, int32_t n,
                                          unsigned char* output);
unsigned char* referenceSolveSigmoid(double* weights, const double* conflicts, int32_t n,
                                     unsigned char* output);
unsigned char* referenceSolveConsensus(double* weights, const double* conflicts, int32_t n,
                                       unsigned char* output);

#endif
