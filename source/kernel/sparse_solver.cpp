/*
 * Stub entries that leave their arguments untouched, so the count behind the long pointer stays
 * unwritten.
 */
#include "kernel/sparse_solver.hpp"

namespace velkor {

namespace {
constexpr int Unavailable = -1;
}  // namespace

int CVSuperLUMT(void*, int, int, int) { return Unavailable; }
int CVSlsSetSparseJacFn(void*, void*) { return Unavailable; }
int CVSlsGetNumJacEvals(void*, long*) { return Unavailable; }

}  // namespace velkor
