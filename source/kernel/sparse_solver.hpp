// The entries of the integrator's sparse direct solver. That solver is not
// part of the units: every entry fails with -1, whatever its arguments, so a
// set-up that asks for it falls back to the dense solver or reports failure.
#pragma once

namespace velkor {

int CVSuperLUMT(void* integrator, int threads, int n, int nonZeros);
int CVSlsSetSparseJacFn(void* integrator, void* jacobian);
int CVSlsGetNumJacEvals(void* integrator, long* evaluations);

}  // namespace velkor
