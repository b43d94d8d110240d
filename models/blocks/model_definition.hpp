// The record a unit's runtime reads of its model, put together from the
// model's parts, and the shapes of the two kinds of controller: the
// sampled-data ones (one input, three outputs, no states) and the
// continuous-time ones (one input, states, a clock per one-period mean).
#pragma once

#include <cstdint>
#include <span>

#include "blocks/layout.hpp"
#include "blocks/variable_table.hpp"
#include "kernel/model.hpp"

namespace velkor {

struct ModelNames {
  const char* identifier;  // the unit's name
  const char* guid;
  const char* description;
};

// A model without continuous states: the co-simulation integrator runs on
// one dummy state and forms no grouped Jacobian (group count 0).
inline constexpr std::int32_t NoJacobianGroups[] = {0};

struct SampledCounts {
  std::int32_t relations = 0;
  std::int32_t clocks = 0;
  std::int32_t whenClauses = 0;
  std::int32_t discreteStates = 0;
  std::int32_t startValues = 0;
  std::int32_t timeEvents = 0;
  std::int32_t reservedTimeEvents = 0;  // cleared with the others, never used
  std::int32_t cache = 0;               // reported by the event dimensions
};

template <class Parameters, class Auxiliaries>
constexpr ModelShape sampledShape(const SampledCounts& c) {
  return {.nx = 0,
          .nu = 1,
          .ny = 3,
          .nw = doublesOf<Auxiliaries>(),
          .ndp = doublesOf<Parameters>(),
          .nrel = c.relations,
          .ncross = c.relations,
          .nsample = c.clocks,
          .nwhen = c.whenClauses,
          .ndiscrete = c.discreteStates,
          .npre = c.startValues,
          .ntimeEvents = c.timeEvents + c.reservedTimeEvents,
          .ncache = c.cache,
          .eventDimension2 = c.timeEvents};
}

struct ContinuousCounts {
  std::int32_t outputs = 1;
  std::int32_t relations = 0;
  std::int32_t means = 0;  // one clock, discrete state and pending reset each
  std::int32_t startValues = 0;
  std::int32_t timeEvents = 0;
};

template <class Parameters, class States, class Auxiliaries, class Cache>
constexpr ModelShape continuousShape(const ContinuousCounts& c) {
  return {.nx = doublesOf<States>(),
          .nu = 1,
          .ny = c.outputs,
          .nw = doublesOf<Auxiliaries>(),
          .ndp = doublesOf<Parameters>(),
          .nrel = c.relations,
          .ncross = c.relations,
          .nsample = c.means,
          .ndiscrete = c.means,
          .npre = c.startValues,
          .ntimeEvents = c.timeEvents,
          .ncache = doublesOf<Cache>(),
          .npendingResets = c.means,
          .eventDimension2 = c.timeEvents};
}

constexpr ModelDefinition sampledModel(const ModelNames& n, const ModelShape& shape,
                                       std::span<const Variable> variables,
                                       const DefaultExperiment& experiment,
                                       void (*evaluate)(ModelCall&)) {
  return {.identifier = n.identifier,
          .guid = n.guid,
          .description = n.description,
          .shape = shape,
          .variables = variables,
          .jacobianGroups = NoJacobianGroups,
          .jacobianRows = {},
          .evaluateEquations = evaluate,
          .applyPendingResets = nullptr,
          .experiment = experiment};
}

// The co-simulation Jacobian's column groups and the row table that names,
// per group and derivative, the column that moves it.
struct JacobianGroups {
  std::span<const std::int32_t> groups;
  std::span<const std::int32_t> rows;
};

constexpr ModelDefinition continuousModel(
    const ModelNames& n, const ModelShape& shape, std::span<const Variable> variables,
    const DefaultExperiment& experiment, const JacobianGroups& jacobian,
    void (*evaluate)(ModelCall&),
    void (*resets)(double, double*, double*, double*, double*, InstanceModelData&) = nullptr) {
  return {.identifier = n.identifier,
          .guid = n.guid,
          .description = n.description,
          .shape = shape,
          .variables = variables,
          .jacobianGroups = jacobian.groups,
          .jacobianRows = jacobian.rows,
          .evaluateEquations = evaluate,
          .applyPendingResets = resets,
          .experiment = experiment};
}

// A table of variables made of parts, each adding its rows in turn.
template <std::size_t Capacity, class... Parts>
constexpr VariableTable<Capacity> tableOf(Parts... parts) {
  VariableTable<Capacity> t;
  (parts(t), ...);
  return t;
}

}  // namespace velkor
