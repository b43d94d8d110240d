// What a model provides to the runtime. Exactly one model is linked into a
// unit; it defines `theModel`, and the runtime reaches it only through that
// record. The runtime is compiled once for every model: all it knows of a
// model is what stands here.
#pragma once

#include <cstdint>
#include <span>

#include "core/model_data.hpp"

namespace velkor {

struct RuntimeThreadState;

// What a model call must compute.
enum DemandLevel : std::int32_t {
  DemandInitial = 0,
  DemandOutputs = 1,
  DemandDerivatives = 2,
  DemandAuxiliaries = 3,
  DemandCrossings = 4,
  DemandEvent = 5,
  DemandTerminal = 7,
};

// Status word of an evaluation (QiErr); 0 is success.
enum QiErrCode : std::int32_t {
  QiErrOk = 0,
  QiErrError = 1,
  QiErrDelayAllocation = -500,
  QiErrEventRelationChanged = -994,
  QiErrEventDone = -995,
  QiErrHomotopyStep = -996,
  QiErrStartHomotopy = -997,
  QiErrStopRequested = -998,
  QiErrTerminate = -999,
};

// Values of the phase word `eventPhase`.
enum EventPhase : std::int32_t {
  PhaseNormal = 0,
  PhaseFirstIteration = 2,
  PhaseIterateAgain = 3,
  PhaseExitInitialization = 4,
  PhaseEventCall = 5,
};

// The DSblock argument list, travelling as one record behind the entry points.
struct ModelCall {
  std::int32_t& demandLevel;
  std::int32_t& computedLevel;
  double time;
  double* x;         // nx states
  double* xd;        // always null
  double* u;         // nu inputs
  double* dp;        // ndp parameters
  std::int32_t* ip;  // always null
  std::int32_t* lp;  // always null
  double* f;         // nx derivatives
  double* y;         // ny outputs
  double* w;         // nw auxiliaries
  double* z;         // 2*nrel crossing functions
  double* duser;
  std::int32_t* iuser;
  char** sp;
  InstanceModelData& block;
  std::int32_t& qiErr;
  // The calling thread's record, looked up once where the call enters the
  // driver and handed on to what the model uses of it on every evaluation;
  // null when the call was made without the driver (or has no record).
  RuntimeThreadState* thread = nullptr;
};

// Where a variable lives, as encoded in bits 24 to 27 of its value reference.
enum class VariableCategory : std::uint32_t {
  Parameter = 1,
  State = 2,
  Derivative = 3,
  Output = 4,
  Input = 5,
  Auxiliary = 6,
  StringParameter = 8,
  InputReadOnly = 10,
  ExtraA = 11,
  ExtraB = 12,
  StringReadOnly = 13,
  ParameterReadOnly = 14,
  Time = 15,
};

enum class ValueType : std::uint8_t { Real, Integer, Boolean };

// How the host may treat a variable (FMI causality and variability).
enum class VariableRole : std::uint8_t {
  Parameter,         // fixed parameter: takes effect at initialisation only
  TunableParameter,  // a change after initialisation takes full effect
  Input,
  Output,
  State,
  Derivative,
  Discrete,    // computed auxiliary that changes at events only
  Continuous,  // computed auxiliary that changes continuously
  Constant,    // computed once at initialisation from parameters
};

// One row of a model's variable table: the source of the start values and of
// the model description.
struct Variable {
  const char* name;
  VariableCategory category;
  std::int32_t index;  // position in the category's vector
  ValueType type;
  VariableRole role;
  double start;  // parameters, inputs and states
  const char* description;
  std::int32_t derivativeOf = -1;  // a derivative names its state's index
};

// Demand level that must be computed before a variable can be read.
constexpr std::uint32_t evaluationLevel(VariableCategory c) {
  switch (c) {
    case VariableCategory::Output:
      return 1;
    case VariableCategory::Derivative:
      return 2;
    case VariableCategory::Auxiliary:
      return 3;
    case VariableCategory::Time:
      return 15;
    default:
      return 0;
  }
}

constexpr std::uint32_t valueReference(const Variable& v) {
  return evaluationLevel(v.category) << 28 | static_cast<std::uint32_t>(v.category) << 24 |
         static_cast<std::uint32_t>(v.index);
}

// The run a host is offered when it chooses none: from time 0 to `stopTime`,
// long enough for the controller to settle with its default parameters, in
// communication steps of `stepSize` (a sampled unit's sample period).
struct DefaultExperiment {
  double stopTime;
  double stepSize;
};

struct ModelDefinition {
  const char* identifier;  // the unit's name, "Corvel"
  const char* guid;
  const char* description;
  ModelShape shape;
  std::span<const Variable> variables;
  // Grouped Jacobian of co-simulation: the group table and the row table.
  std::span<const std::int32_t> jacobianGroups;
  std::span<const std::int32_t> jacobianRows;

  // One evaluation under the demand protocol (evaluate_equations).
  void (*evaluateEquations)(ModelCall& call);
  // Deferred resets of state integrals (apply_pending_resets); null when the
  // model has none.
  void (*applyPendingResets)(double time, double* x, double* w, double* u, double* y,
                             InstanceModelData& block);
  // The libraries that hold the model's external functions, a null-terminated
  // list of paths (".\" or "./" first: next to the unit); null when it has none.
  const char* const* externalLibraries = nullptr;
  // The model keeps its state in the process's default block: its instances
  // have no block of their own, so only one may exist at a time.
  bool sharesDefaultBlock = false;
  // Instances write their own result file (internal result generation);
  // off in every unit, on only in a test model.
  bool resultGeneration = false;
  // The model answers a linearisation request (the matrices A, B, C, D in
  // its block) with its own Jacobians at demand 2; directional derivatives
  // are then built from them. Off in every unit, on only in a test model.
  bool linearizationAvailable = false;
  // The run its model description offers a host.
  DefaultExperiment experiment = {};
  // Where the tables of the model's block lie: worked out from `shape` when
  // the record is made, so a constant of the unit like the record itself.
  TableLayout layout = tableLayout(shape);
};

// Defined by the model linked into the unit.
extern const ModelDefinition theModel;

}  // namespace velkor
