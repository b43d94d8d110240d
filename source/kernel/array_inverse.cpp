#include "kernel/array_inverse.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/scratch.hpp"
#include "kernel/linear_solver.hpp"
#include "modelica/array_family.hpp"

namespace velkor {

namespace {

// Every column is solved by the minimum-norm path with equilibration, so
// that a singular matrix fails by its residual rather than by a pivot.
constexpr std::int32_t InverseFlags = SolveByOrthogonalFactors | EquilibrateSystem;
constexpr std::int32_t InverseSystemNumber = 0;
constexpr std::int64_t WorkSlack = 4;

// The work space of the solves, released on every way out (a model error
// included) while the result, allocated before, stays.
struct WorkMark {
  Mark mark = PushMark();
  ~WorkMark() { PopMark(mark); }
  WorkMark() = default;
  WorkMark(const WorkMark&) = delete;
  WorkMark& operator=(const WorkMark&) = delete;
};

// A request beyond int32 becomes one the allocator refuses with its report.
std::int32_t requestOf(std::int64_t count) {
  return count <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(count) : -1;
}

}  // namespace

RealArray RealInverse(RealArray a) {
  Require(a.ndims == 2, "A.ndims==2", "Can only invert matrices");
  Require(a.dims[0] == a.dims[1], "A.dims[0]==A.dims[1]", "Can only invert square matrices");
  RealArray result = NewArrayLike(a);
  const std::int32_t n = a.dims[0];
  WorkMark held;
  double* work = AllocReals(requestOf(LinearSolveWorkSize(n) + WorkSlack));
  std::int32_t* intWork = AllocIntegers(requestOf(LinearSolveIntWorkSize(n)));
  std::int32_t state = NoFactors;  // the first column factorises, the others reuse
  std::int32_t error = 0;
  // The solver reads the row-major elements column by column, so it sees
  // the transpose: the solution for the unit vector e_i is row i of the inverse.
  for (std::int32_t i = 0; i < n; ++i) {
    double* row = result.data + std::size_t(i) * std::size_t(n);
    std::fill_n(row, n, 0.0);
    row[i] = 1.0;
    LinearSystemSolveDefault(InverseSystemNumber, InverseFlags, a.data, a.dims[0], a.dims[1], row,
                             0.0, 0, 0, work, intWork, &state, &error);
    if (error == 0) continue;
    if (n == 1) {
      row[0] = 0.0;
      error = 0;
      continue;
    }
    Require(false, "IError==0", "Inverse failed");
  }
  return result;
}

}  // namespace velkor
