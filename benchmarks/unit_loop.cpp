// The units' closed loops: their settings and one instance stepping.

#include <cstring>

#include "loops.hpp"

namespace bench {

namespace {

// Smallest at an output of 1, where it is 0; at the zero output before initialisation it gives 1.
// The loops feed this value back as the unit's input.
double singleObjective(const double* y) { return (y[0] - 1) * (y[0] - 1); }
// Smallest at outputs 1 and -0.5; zero outputs give 1 + 0.25 = 1.25.
double doubleObjective(const double* y) {
  return (y[0] - 1) * (y[0] - 1) + (y[1] + 0.5) * (y[1] + 0.5);
}

// The sampled controllers tick at 1/8 s, exact in binary, so that the
// communication points fall on the ticks.
constexpr double SampledStep = 0.125;
constexpr Setting SampledSettings[] = {{0, SampledStep}};
// A power of two, so multiples of the step are exact in binary and the communication points gather
// no rounding error.
constexpr double ContinuousStep = 1.0 / 64;

constexpr unsigned FirstOutput[] = {0};
constexpr unsigned BothOutputs[] = {0, 1};
constexpr unsigned HeldOutput[] = {2};  // y of the sampled controllers

// The last number of an entry is the limit that `printPairedRatios` checks, with 0 for none. The
// index lists name the outputs to read, and their order is the order in which the objective sees
// them.
constexpr LoopSpec Specs[] = {
    {"Hollin", ContinuousStep, {}, FirstOutput, singleObjective, BareSystem::Hollin, 1.3},
    {"Istrel", SampledStep, SampledSettings, HeldOutput, singleObjective, BareSystem::IdleState,
     2.0},
    {"Corvel", SampledStep, SampledSettings, HeldOutput, singleObjective, BareSystem::IdleState,
     3.5},
    {"Dantry", SampledStep, SampledSettings, HeldOutput, singleObjective, BareSystem::IdleState, 0},
    {"Garrow", SampledStep, SampledSettings, HeldOutput, singleObjective, BareSystem::IdleState, 0},
    {"Fennick", ContinuousStep, {}, FirstOutput, singleObjective, BareSystem::Fennick, 0},
    {"Elmsway", ContinuousStep, {}, BothOutputs, doubleObjective, BareSystem::Elmsway, 0},
};

}  // namespace

std::span<const LoopSpec> loopSpecs() { return Specs; }

// Compares the full name, case included, and returns null for an unknown one. The pointer refers
// to the static table and stays valid.
const LoopSpec* findSpec(const std::string& unit) {
  for (const LoopSpec& s : Specs)
    if (unit == s.unit) return &s;
  return nullptr;
}

UnitLoop::UnitLoop(Unit& u, const LoopSpec& s, const std::string& guid, const char* name)
    : unit(u), spec(s) {
  for (std::size_t k = 0; k < spec.outputs.size(); ++k) outputs[k] = outputRef(spec.outputs[k]);
  c = unit.instantiate(name, fmi2CoSimulation, guid.c_str(), nullptr, &host.callbacks, fmi2False,
                       fmi2False);
  if (!c) {
    failed = true;
    return;
  }
  // `failed` is sticky: after one bad status this returns false for good, whatever later calls
  // report.
  auto ok = [&](fmi2Status status) {
    failed |= status != fmi2OK;
    return !failed;
  };
  ok(unit.setupExperiment(c, fmi2False, 0, 0, fmi2False, 0));
  for (const Setting& setting : spec.settings) {
    const fmi2ValueReference vr = parameterRef(setting.parameter);
    ok(unit.setReal(c, &vr, 1, &setting.value));
  }
  // The output before initialisation is taken as zero.
  const double input = spec.objective(y);
  const fmi2ValueReference vr = inputRef(0);
  ok(unit.setReal(c, &vr, 1, &input));
  // `ready` needs every call so far to have returned `fmi2OK`, and initialisation mode is left
  // only if it was entered without a failure.
  ready = ok(unit.enterInitializationMode(c)) && ok(unit.exitInitializationMode(c));
}

UnitLoop::~UnitLoop() {
  if (c) unit.freeInstance(c);
}

// The order closes the loop: read the outputs, form the input from them, then advance. After a
// step `y` therefore holds the outputs from its start, not its end.
bool UnitLoop::step() {
  const std::size_t ny = spec.outputs.size();
  // The expression sets `failed` and returns false in one go. Warnings count as failures too.
  if (unit.getReal(c, outputs, ny, y) != fmi2OK) return !(failed = true);
  const double input = spec.objective(y);
  const fmi2ValueReference vr = inputRef(0);
  if (unit.setReal(c, &vr, 1, &input) != fmi2OK) return !(failed = true);
  // Communication points as whole multiples of the step, as a master
  // counts them.
  const double t = static_cast<double>(n) * spec.step;
  if (unit.doStep(c, t, spec.step, fmi2True) != fmi2OK) return !(failed = true);
  // Counted only after success, so `n` always gives the start of the next step: with a step of
  // 0.125, `n` = 3 runs from 0.375 to 0.5.
  ++n;
  return true;
}

}  // namespace bench
