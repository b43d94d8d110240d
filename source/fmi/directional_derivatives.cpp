// Directional derivatives by finite differences along the seed direction
// (two evaluations whatever the number of knowns), and the dormant path in
// which the model fills its linearisation matrices itself.

#include "fmi/directional_derivatives.hpp"

#include <cmath>
#include <optional>

#include "core/work_arrays.hpp"
#include "fmi/cosimulation.hpp"
#include "fmi/logging.hpp"
#include "fmi/modes.hpp"
#include "fmi/variables.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"

namespace velkor {

namespace {

constexpr const char* Label = "fmi2GetDirectionalDerivative";
constexpr double LargestStep = 1e6;
constexpr double RelativeStep = 1e-5;

// Releases `a`, `b`, `c` and allocates `n` doubles for each; false when an
// allocation fails (the arrays then stay released).
bool regrow(ModelInstance& m, double*& a, double*& b, double*& c, std::size_t n) {
  const fmi2CallbackFunctions& f = *m.functions;
  for (double** p : {&a, &b, &c}) {
    if (*p) f.freeMemory(*p);
    *p = nullptr;
  }
  a = static_cast<double*>(f.allocateMemory(n, sizeof(double)));
  b = static_cast<double*>(f.allocateMemory(n, sizeof(double)));
  c = static_cast<double*>(f.allocateMemory(n, sizeof(double)));
  return a && b && c;
}

bool growWorkArrays(ModelInstance& m, std::size_t nKnown, std::size_t nUnknown) {
  if (nKnown > 0 && m.knownCapacity < nKnown) {
    m.knownCapacity = 0;
    if (!regrow(m, m.knownBase, m.knownPlus, m.knownMinus, nKnown)) return false;
    m.knownCapacity = nKnown;
  }
  if (nUnknown > 0 && m.unknownCapacity < nUnknown) {
    m.unknownCapacity = 0;
    if (!regrow(m, m.unknownBase, m.unknownPlus, m.unknownMinus, nUnknown)) return false;
    m.unknownCapacity = nUnknown;
  }
  return true;
}

// The finite-difference step: the largest that keeps every perturbed known
// within its relative step, and no larger than LargestStep.
double stepSize(const double base[], const double seed[], std::size_t nKnown) {
  double h = LargestStep;
  for (std::size_t j = 0; j < nKnown; ++j) {
    if (seed[j] == 0) continue;  // a NaN seed is not 0
    const double limit = (std::fabs(base[j]) + 1) * RelativeStep / std::fabs(seed[j]);
    if (limit < h) h = limit;
  }
  return h;
}

// One perturbed side: the unknowns, evaluated afresh.
fmi2Status readSide(ModelInstance& m, const fmi2ValueReference vUnknown[], std::size_t nUnknown,
                    double out[]) {
  m.forceEvaluation = 1;
  const fmi2Status status = fmiGetReal(m, vUnknown, nUnknown, out);
  m.forceEvaluation = 0;
  return status;
}

// Saves the whole state before the first side, so that the second side
// starts from the same state.
fmi2Status saveWholeState(ModelInstance& m) {
  fmi2FMUstate saved = m.dirDerState;
  const fmi2Status status = fmiGetFMUstate(m, &saved);
  m.dirDerState = static_cast<FMUstateRecord*>(saved);
  if (status != fmi2OK) return status;
  setDirectionalDerivativeMode(m.modelData, 1);
  m.computedLevel = 0;
  return fmi2OK;
}

// The knowns at their base values plus and minus `h` times the seed.
void perturbKnowns(ModelInstance& m, const double dvKnown[], std::size_t nKnown, double h) {
  for (std::size_t j = 0; j < nKnown; ++j) {
    m.knownPlus[j] = m.knownBase[j] + h * dvKnown[j];
    m.knownMinus[j] = m.knownBase[j] - h * dvKnown[j];
    if (dvKnown[j] == 0) m.knownPlus[j] = m.knownMinus[j] = m.knownBase[j];
  }
}

// The quotients from the sides that were evaluated: central where both
// were, one-sided from the base values where only one was.
void quotients(const ModelInstance& m, std::size_t nUnknown, double h, bool plus, bool minus,
               double dvUnknown[]) {
  for (std::size_t i = 0; i < nUnknown; ++i) {
    if (plus && minus)
      dvUnknown[i] = (m.unknownPlus[i] - m.unknownMinus[i]) / (2 * h);
    else if (plus)
      dvUnknown[i] = (m.unknownPlus[i] - m.unknownBase[i]) / h;
    else
      dvUnknown[i] = (m.unknownBase[i] - m.unknownMinus[i]) / h;
  }
}

// Both sides and their quotients. The first status that ends the
// differences is returned; none when the quotients were taken. A side that
// fails other than by a model error has terminated the instance: no
// difference may be taken from the other side then.
std::optional<fmi2Status> evaluateSides(ModelInstance& m, const fmi2ValueReference vUnknown[],
                                        std::size_t nUnknown, const fmi2ValueReference vKnown[],
                                        std::size_t nKnown, double h, bool wholeState,
                                        double dvUnknown[]) {
  fmi2Status status = fmiSetReal(m, vKnown, nKnown, m.knownPlus);
  if (status != fmi2OK) return status;
  const fmi2Status plusStatus = readSide(m, vUnknown, nUnknown, m.unknownPlus);
  if (plusStatus > fmi2Discard) return plusStatus;
  if (wholeState) {
    status = fmiSetFMUstate(m, m.dirDerState);
    setDirectionalDerivativeMode(m.modelData, 1);
    if (status != fmi2OK) return status;
  }
  status = fmiSetReal(m, vKnown, nKnown, m.knownMinus);
  if (status != fmi2OK) return status;
  const fmi2Status minusStatus = readSide(m, vUnknown, nUnknown, m.unknownMinus);
  const bool plus = plusStatus == fmi2OK;
  const bool minus = minusStatus == fmi2OK;
  if (minusStatus > fmi2Discard || (!plus && !minus)) return minusStatus;
  quotients(m, nUnknown, h, plus, minus, dvUnknown);
  return std::nullopt;
}

// The knowns put back: the whole state, or their base values.
fmi2Status restoreKnowns(ModelInstance& m, const fmi2ValueReference vKnown[], std::size_t nKnown,
                         bool wholeState) {
  if (!wholeState) return fmiSetReal(m, vKnown, nKnown, m.knownBase);
  const fmi2Status restored = fmiSetFMUstate(m, m.dirDerState);
  setDirectionalDerivativeMode(m.modelData, 0);
  return restored;
}

// Finite differences; the knowns are put back on every way out once their
// base values are known.
fmi2Status finiteDifferences(ModelInstance& m, const fmi2ValueReference vUnknown[],
                             std::size_t nUnknown, const fmi2ValueReference vKnown[],
                             std::size_t nKnown, const double dvKnown[], double dvUnknown[]) {
  if (!growWorkArrays(m, nKnown, nUnknown)) {
    fmiLog(m, fmi2Error, "%s: memory allocation failed", Label);
    return fmi2Error;
  }
  fmi2Status status = fmiGetReal(m, vKnown, nKnown, m.knownBase);
  if (status == fmi2OK) status = fmiGetReal(m, vUnknown, nUnknown, m.unknownBase);
  if (status != fmi2OK) return status;

  const bool wholeState = m.dirDerUsesFMUstate != 0;
  if (wholeState) {
    status = saveWholeState(m);
    if (status != fmi2OK) return status;
  }
  const double h = stepSize(m.knownBase, dvKnown, nKnown);
  perturbKnowns(m, dvKnown, nKnown, h);
  const std::optional<fmi2Status> ended =
      evaluateSides(m, vUnknown, nUnknown, vKnown, nKnown, h, wholeState, dvUnknown);
  const fmi2Status restored = restoreKnowns(m, vKnown, nKnown, wholeState);
  return ended ? *ended : restored;
}

// The model's own linearisation (no unit has it): A, B, C, D column-major.
bool growMatrix(ModelInstance& m, double*& matrix, std::int32_t& capacity, std::int32_t need) {
  if (matrix && capacity >= need) return true;
  if (matrix) m.functions->freeMemory(matrix);
  matrix = static_cast<double*>(
      m.functions->allocateMemory(static_cast<std::size_t>(need) + 1, sizeof(double)));
  capacity = matrix ? need : 0;
  return matrix != nullptr;
}

fmi2Status linearisation(ModelInstance& m, const fmi2ValueReference vUnknown[],
                         std::size_t nUnknown, const fmi2ValueReference vKnown[],
                         std::size_t nKnown, const double dvKnown[], double dvUnknown[]) {
  std::int32_t nx, zero1, nu, ny, nw, ndp, nrel, zero2, zero3;
  get_model_dimensions(&nx, &zero1, &nu, &ny, &nw, &ndp, &nrel, &zero2, &zero3);
  if (!growMatrix(m, m.linA, m.linCapacityA, nx * nx) ||
      !growMatrix(m, m.linB, m.linCapacityB, nx * nu) ||
      !growMatrix(m, m.linC, m.linCapacityC, nx * ny) ||
      !growMatrix(m, m.linD, m.linCapacityD, nu * ny)) {
    fmiLog(m, fmi2Error, "%s: memory allocation failed", Label);
    return fmi2Error;
  }
  if (m.computedLevel < DemandDerivatives || m.needsEvaluation) {
    setLinearizationRequest(m.modelData, m.linA, m.linB, m.linC, m.linD, nx, nu, ny, 0, 0, 0, 0);
    if (fmiCallModel(m, DemandDerivatives, Label, nullptr) != QiErrOk) return fmi2Error;
    m.needsEvaluation = 0;
  }
  for (std::size_t j = 0; j < nKnown; ++j) {
    if (dvKnown[j] == 0) continue;
    const VariableCategory known = referenceCategory(vKnown[j]);
    const std::int64_t kj = referenceIndex(vKnown[j]);
    const bool state = known == VariableCategory::State && kj < nx;
    if (!state && !(known == VariableCategory::Input && kj < nu)) {
      fmiLog(m, fmi2Error, "%s: v_ref[%d] refers neither to state nor input", Label,
             static_cast<int>(j));
      return fmi2Error;
    }
    for (std::size_t i = 0; i < nUnknown; ++i) {
      const VariableCategory unknown = referenceCategory(vUnknown[i]);
      const std::int64_t ki = referenceIndex(vUnknown[i]);
      if (unknown == VariableCategory::Derivative && ki < nx) {
        const double* matrix = state ? m.linA : m.linB;
        dvUnknown[i] += matrix[nx * kj + ki] * dvKnown[j];
      } else if (unknown == VariableCategory::Output && ki < ny) {
        const double* matrix = state ? m.linC : m.linD;
        dvUnknown[i] += matrix[ny * kj + ki] * dvKnown[j];
      } else {
        fmiLog(m, fmi2Error, "%s: z_ref[%d] refers neither to state derivative nor output", Label,
               static_cast<int>(i));
        return fmi2Error;
      }
    }
  }
  return fmi2OK;
}

}  // namespace

fmi2Status fmiGetDirectionalDerivative(ModelInstance& m, const fmi2ValueReference vUnknown_ref[],
                                       std::size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                       std::size_t nKnown, const double dvKnown[],
                                       double dvUnknown[]) {
  if ((nUnknown > 0 && (!vUnknown_ref || !dvUnknown)) ||
      (nKnown > 0 && (!vKnown_ref || !dvKnown))) {
    fmiLog(m, fmi2Error, "%s: null array argument", Label);
    return fmi2Error;
  }
  fmiLog(m, fmi2OK, "%s", Label);
  for (std::size_t i = 0; i < nUnknown; ++i) dvUnknown[i] = 0;
  // An instance that was never initialised has no point to differentiate
  // at. The refusals change nothing and do not end the instance; only a
  // failure after them does.
  if (m.mode == InstanceMode::Instantiated) {
    fmiLog(m, fmi2Error, "%s: Not allowed before call of %s", Label, "fmi2EnterInitializationMode");
    return fmi2Error;
  }
  const bool linearised = theModel.linearizationAvailable && !m.dirDerUsesFMUstate;
  // The differences read and set the knowns and read the unknowns: a
  // request that the getters or the setters would refuse is refused before
  // a known moves.
  if (!linearised && (fmiCheckGetReal(m, vKnown_ref, nKnown) != fmi2OK ||
                      fmiCheckGetReal(m, vUnknown_ref, nUnknown) != fmi2OK ||
                      fmiCheckSetReal(m, vKnown_ref, nKnown) != fmi2OK))
    return fmi2Error;

  fmi2Status status;
  if (linearised) {
    status = linearisation(m, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown);
    setLinearizationRequest(m.modelData, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
  } else {
    m.IUSER[DirectionalDerivativeBusy] = 1;
    status = finiteDifferences(m, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown);
    m.IUSER[DirectionalDerivativeBusy] = 0;
  }
  if (status == fmi2Error) return fmiTerminateOnError(m);
  return status;
}

}  // namespace velkor
