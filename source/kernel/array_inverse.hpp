// The inverse of a Real matrix, for model code: a new array on the calling
// thread's scratch buffers, computed column by column with the linear-system
// solver. It lives in the kernel beside the solver, which the array runtime
// below cannot reach. A non-matrix, a non-square matrix or a matrix the
// solver cannot invert is a model error; a 1 x 1 matrix that cannot be
// inverted gives {{0}}.
#pragma once

#include "modelica/array.hpp"

namespace velkor {

RealArray RealInverse(RealArray a);

}  // namespace velkor
