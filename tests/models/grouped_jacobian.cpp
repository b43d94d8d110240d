// The co-simulation Jacobian of a continuous unit, formed with one
// right-hand side per column group and read through the model's row table,
// against the plain Jacobian of the same right-hand side formed column by
// column by central differences, at several states. A row table that misses
// an entry leaves that derivative's element at zero, where CVODE cleared it.
// The program is built once per continuous unit, with that unit's model
// and the exports linked in, so that it reaches the integrator's callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nvector/nvector_serial.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "../fmi/host.hpp"
#include "fmi/cvode_callbacks.hpp"
#include "fmi/instance.hpp"
#include "kernel/model.hpp"

namespace {

using velkor::ModelInstance;
using velkor::theModel;

struct Vector {
  N_Vector v;
  Vector(sunindextype n, SUNContext context) : v(N_VNew_Serial(n, context)) {}
  ~Vector() { N_VDestroy(v); }
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;
  double& operator[](std::size_t i) { return N_VGetArrayPointer(v)[i]; }
};

class GroupedJacobian : public testing::Test {
 protected:
  void SetUp() override {
    c_ = fmi2Instantiate(theModel.identifier, fmi2CoSimulation, theModel.guid, "", &host_.callbacks,
                         fmi2False, fmi2False);
    ASSERT_NE(c_, nullptr) << host_.all();
    ASSERT_EQ(fmi2SetupExperiment(c_, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(fmi2EnterInitializationMode(c_), fmi2OK);
    ASSERT_EQ(fmi2ExitInitializationMode(c_), fmi2OK);
    // A step sets the integrator up and leaves it with a step size and
    // error weights, from which the grouped increments are taken.
    ASSERT_EQ(fmi2DoStep(c_, 0, 0.5, fmi2True), fmi2OK) << host_.all();
    ASSERT_NE(instance().csIntegrator, nullptr);
  }
  void TearDown() override {
    if (c_) fmi2FreeInstance(c_);
  }
  ModelInstance& instance() { return *static_cast<ModelInstance*>(c_); }

  testhost::Host host_;
  fmi2Component c_ = nullptr;
};

TEST_F(GroupedJacobian, EqualsThePlainJacobianAtSeveralStates) {
  ASSERT_GT(velkor::fmiCvodeGroupCount(), 0) << "the unit forms its Jacobian in column groups";
  ModelInstance& m = instance();
  const auto n = static_cast<sunindextype>(theModel.shape.nx);
  const auto size = static_cast<std::size_t>(n);
  SUNContext context = m.csIntegrator->context;
  const double t = m.time;
  const std::vector<double> reached(m.X, m.X + size);

  // The state the step reached, and states far from it on both sides.
  for (const double offset : {0.0, 0.7, -2.5, 40.0}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    Vector y(n, context), fy(n, context), work(n, context), tmp1(n, context), tmp2(n, context),
        tmp3(n, context);
    for (std::size_t k = 0; k < size; ++k)
      y[k] = reached[k] + offset * (1 + 0.37 * static_cast<double>(k)) * (k % 2 ? -1 : 1);
    ASSERT_EQ(velkor::fmiCvodeRhs(t, y.v, fy.v, &m), 0);

    SUNMatrix grouped = SUNDenseMatrix(n, n, context);
    SUNMatZero(grouped);  // as CVODE hands it over
    ASSERT_EQ(velkor::fmiCvodeDenseJac(t, y.v, fy.v, grouped, &m, tmp1.v, tmp2.v, tmp3.v), 0);

    for (sunindextype j = 0; j < n; ++j) {
      const auto col = static_cast<std::size_t>(j);
      const double yj = y[col];
      const double h = 1e-6 * std::fmax(1.0, std::fabs(yj));
      std::vector<double> up(size), down(size);
      y[col] = yj + h;
      ASSERT_EQ(velkor::fmiCvodeRhs(t, y.v, work.v, &m), 0);
      for (std::size_t i = 0; i < size; ++i) up[i] = work[i];
      y[col] = yj - h;
      ASSERT_EQ(velkor::fmiCvodeRhs(t, y.v, work.v, &m), 0);
      for (std::size_t i = 0; i < size; ++i) down[i] = work[i];
      y[col] = yj;
      for (sunindextype i = 0; i < n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        const double plain = (up[row] - down[row]) / (2 * h);
        EXPECT_NEAR(SM_ELEMENT_D(grouped, i, j), plain, 1e-6 * (1 + std::fabs(plain)))
            << "d der(x" << i << ") / d x" << j;
      }
    }
    SUNMatDestroy(grouped);
  }
  // The callbacks put the instance's own states back.
  EXPECT_EQ(std::vector<double>(m.X, m.X + size), reached);
}

}  // namespace
