// The closed loops that the benchmarks time. A step of each reads the
// output, sets the objective of it as the input and advances one
// communication step: once through a built unit's fmi2DoStep, once on bare
// CVODE with the unit's integrator settings and one restart per step.
//
// The bare loop integrates the equations of the continuous controllers
// written out by hand (their default parameters, their event indicators as
// root functions, an analytic Jacobian), and for the sampled controllers one
// idle state, which is all that their integrator carries.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>

#include "unit_host.hpp"

namespace bench {

struct Setting {
  unsigned parameter;  // index in DP
  double value;
};

// The hand-written system of the bare loop.
enum class BareSystem { IdleState, Hollin, Fennick, Elmsway };

struct LoopSpec {
  const char* unit;
  double step;  // communication step (s)
  std::span<const Setting> settings;
  std::span<const unsigned> outputs;     // indices in Y that the objective reads
  double (*objective)(const double* y);  // of the outputs, in that order
  BareSystem bare;
  double limit;  // most time per step against the bare loop; 0: only reported
};

// Every unit, in the order of the report.
std::span<const LoopSpec> loopSpecs();
const LoopSpec* findSpec(const std::string& unit);

inline constexpr std::size_t MaxOutputs = 2;

// One instance of a unit in its closed loop. `ready` once instantiated and
// initialised; `failed` after any status other than fmi2OK.
struct UnitLoop {
  Unit& unit;
  const LoopSpec& spec;
  Host host;
  fmi2Component c = nullptr;
  fmi2ValueReference outputs[MaxOutputs] = {};
  double y[MaxOutputs] = {};
  long n = 0;  // steps taken
  bool ready = false;
  bool failed = false;

  UnitLoop(Unit& u, const LoopSpec& s, const std::string& guid, const char* name = "bench");
  ~UnitLoop();
  UnitLoop(const UnitLoop&) = delete;
  UnitLoop& operator=(const UnitLoop&) = delete;

  // Read, set, step; false once anything failed.
  bool step();
};

// Counters of the bare integrator since its start.
struct BareStatistics {
  long internalSteps, rhsEvaluations, jacobianEvaluations, rootEvaluations;
};

// The bare loop of a spec: CVODE set up as the co-simulation integrator
// sets itself up, on the hand-written system.
struct BareLoop {
  const LoopSpec& spec;
  SUNContext context = nullptr;
  N_Vector state = nullptr;
  void* cvode = nullptr;
  SUNMatrix jacobian = nullptr;
  SUNLinearSolver solver = nullptr;
  double input = 0;
  double y[MaxOutputs] = {};
  long n = 0;
  bool ready = false;
  bool failed = false;

  explicit BareLoop(const LoopSpec& s);
  ~BareLoop();
  BareLoop(const BareLoop&) = delete;
  BareLoop& operator=(const BareLoop&) = delete;

  bool step();
  // The counters of the last step (CVODE counts afresh at each restart).
  BareStatistics statistics();
};

}  // namespace bench
