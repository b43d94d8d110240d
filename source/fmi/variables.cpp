// Getters and setters by value reference. The reference is decoded
// arithmetically; an index beyond its vector is answered like a reference of
// no readable or settable category, so nothing outside a vector is touched.

#include "fmi/variables.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/work_arrays.hpp"
#include "fmi/cosimulation.hpp"
#include "fmi/finite_values.hpp"
#include "fmi/logging.hpp"
#include "fmi/modes.hpp"

namespace velkor {

namespace {

// The names by which one numeric type appears in messages.
struct NumericKind {
  const char* function;    // "fmiGetReal" or "fmiSetReal"
  char mark;               // the type letter of a "#r%u#" reference mark
  bool discardModelError;  // a model error leaves the instance usable (Real reads)
};

constexpr NumericKind RealGet{"fmiGetReal", 'r', true}, IntegerGet{"fmiGetInteger", 'i', false},
    BooleanGet{"fmiGetBoolean", 'b', false}, RealSet{"fmiSetReal", 'r', false},
    IntegerSet{"fmiSetInteger", 'i', false}, BooleanSet{"fmiSetBoolean", 'b', false};

// The number held at a reference, or null when the reference names no
// number of the instance (no such category, or an index beyond its vector).
double* numberAt(ModelInstance& m, fmi2ValueReference vr) {
  if (vr == TimeReference) return &m.time;
  const std::uint64_t index = referenceIndex(vr);
  auto within = [&](double* vector, std::uint64_t length) -> double* {
    return index < length ? vector + index : nullptr;
  };
  switch (referenceCategory(vr)) {
    case VariableCategory::Parameter:
    case VariableCategory::ParameterReadOnly:
      return within(m.DP, m.ndp);
    case VariableCategory::State:
      return within(m.X, m.nx);
    case VariableCategory::Derivative:
      return within(m.F, m.nx);
    case VariableCategory::Output:
      return within(m.Y, m.ny);
    case VariableCategory::Input:
    case VariableCategory::InputReadOnly:
      return within(m.U, m.nu);
    case VariableCategory::Auxiliary:
      return within(m.W, m.nw);
    case VariableCategory::ExtraA:
    case VariableCategory::ExtraB:
      return within(m.extraA, m.nExtraA);
    default:
      return nullptr;
  }
}

// The string slot of a reference, or null when it names none that may be
// read (`reading`) or set.
char* textAt(ModelInstance& m, fmi2ValueReference vr, bool reading) {
  if (vr == TimeReference || referenceIndex(vr) >= m.nsp) return nullptr;
  const VariableCategory category = referenceCategory(vr);
  const bool allowed = category == VariableCategory::StringParameter ||
                       (reading && category == VariableCategory::StringReadOnly);
  return allowed ? m.SP[referenceIndex(vr)] : nullptr;
}

// What a setter may do with a numeric reference in the current mode.
enum class SetRule { Allowed, NotNow, NotANumber };

SetRule setRule(const ModelInstance& m, fmi2ValueReference vr) {
  if (vr == TimeReference) return SetRule::NotANumber;
  switch (referenceCategory(vr)) {
    case VariableCategory::Parameter:
    case VariableCategory::State:
    case VariableCategory::Input:
    case VariableCategory::ExtraA:
    case VariableCategory::ExtraB:
      return SetRule::Allowed;
    case VariableCategory::Derivative:
    case VariableCategory::Output:
      return m.mode == InstanceMode::Instantiated ? SetRule::Allowed : SetRule::NotNow;
    case VariableCategory::Auxiliary:
      return m.mode == InstanceMode::Instantiated || m.mode == InstanceMode::Initialization ||
                     m.IUSER[InlineIntegration] != 0 || m.dirDerUsesFMUstate
                 ? SetRule::Allowed
                 : SetRule::NotNow;
    case VariableCategory::InputReadOnly:
    case VariableCategory::ParameterReadOnly:
      return SetRule::NotNow;
    default:
      return SetRule::NotANumber;
  }
}

std::uint32_t requestLevel(const fmi2ValueReference vr[], std::size_t nvr) {
  std::uint32_t level = 0;
  for (std::size_t i = 0; i < nvr; ++i)
    level = referenceLevel(vr[i]) > level ? referenceLevel(vr[i]) : level;
  return level;
}

// Truncation towards zero into int32; NaN and values beyond the range have
// no int32 of their own and are taken as 0 and the nearest bound.
int toInteger(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

double convertOut(double v, double*) { return v; }
int convertOut(double v, int*) { return toInteger(v); }

bool refuseNullArrays(ModelInstance& m, const char* function, const void* vr, const void* value,
                      std::size_t nvr) {
  if (nvr == 0 || (vr && value)) return false;
  fmiLog(m, fmi2Error, "%s: null array for %u values", function, static_cast<unsigned>(nvr));
  return true;
}

// Raises the change flags after values were stored.
void markChanged(ModelInstance& m) {
  m.computedLevel = 0;
  m.inputsChanged = 1;
  m.needsEvaluation = 1;
  m.changedSinceStep = 1;
}

// Before initialisation nothing has been computed: a getter has no value
// to give.
bool refusedBeforeInitialisation(ModelInstance& m, const char* function) {
  if (m.mode != InstanceMode::Instantiated) return false;
  fmiLog(m, fmi2Error, "%s: Not allowed before call of %s", function,
         "fmi2EnterInitializationMode");
  return true;
}

// A refused reference of a getter: a message, and no value is written.
bool refusedGet(ModelInstance& m, const NumericKind& kind, fmi2ValueReference vr) {
  if (numberAt(m, vr)) return false;
  fmiLog(m, fmi2Error, "%s: cannot get #%c%u#", kind.function, kind.mark, vr);
  return true;
}

// A refused reference of a setter: a message, and no value is stored.
bool refusedSet(ModelInstance& m, const NumericKind& kind, fmi2ValueReference vr) {
  const SetRule rule = setRule(m, vr);
  if (rule == SetRule::NotNow) {
    fmiLog(m, fmi2Error, "%s: may not change #%c%u# at this stage, setting of variable ignored",
           kind.function, kind.mark, vr);
    return true;
  }
  if (rule != SetRule::Allowed || !numberAt(m, vr)) {
    fmiLog(m, fmi2Error, "%s: cannot set #%c%u#  ", kind.function, kind.mark, vr);
    return true;
  }
  return false;
}

// A refused getter writes no value and a refused setter stores none: the
// whole request is checked before the model is evaluated or a value moves,
// so that the host that reads fmi2Error finds its array and the instance as
// they were.
fmi2Status checkGet(ModelInstance& m, const NumericKind& kind, const fmi2ValueReference vr[],
                    std::size_t nvr) {
  if (refusedBeforeInitialisation(m, kind.function)) return fmi2Error;
  for (std::size_t i = 0; i < nvr; ++i)
    if (refusedGet(m, kind, vr[i])) return fmi2Error;
  return fmi2OK;
}

fmi2Status checkSet(ModelInstance& m, const NumericKind& kind, const fmi2ValueReference vr[],
                    std::size_t nvr) {
  for (std::size_t i = 0; i < nvr; ++i)
    if (refusedSet(m, kind, vr[i])) return fmi2Error;
  return fmi2OK;
}

template <typename T>
fmi2Status getNumbers(ModelInstance& m, const NumericKind& kind, const fmi2ValueReference vr[],
                      std::size_t nvr, T value[]) {
  if (refuseNullArrays(m, kind.function, vr, value, nvr)) return fmi2Error;
  if (checkGet(m, kind, vr, nvr) != fmi2OK) return fmi2Error;
  const std::uint32_t level = requestLevel(vr, nvr);
  const bool evaluate =
      m.mode != InstanceMode::Terminated &&
      ((m.computedLevel < static_cast<std::int32_t>(level) &&
        m.mode != InstanceMode::Initialization) ||
       (m.mode == InstanceMode::Initialization && m.inputsChanged) || m.forceEvaluation);
  if (evaluate) {
    std::int32_t demand = static_cast<std::int32_t>(level);
    if (m.forceEvaluation && demand < DemandOutputs) demand = DemandAuxiliaries;
    const std::int32_t qiErr = fmiCallModel(m, demand, nullptr, nullptr);
    if (qiErr != QiErrOk) {
      // Only a Real read may be retried by the host after a model error.
      if (qiErr == QiErrError && kind.discardModelError) {
        fmiLog(m, fmi2Discard, "%s: dsblock_ failed, QiErr = %d", kind.function, qiErr);
        return fmi2Discard;
      }
      fmiLog(m, fmi2Error, "%s: dsblock_ failed, QiErr = %d", kind.function, qiErr);
      return fmiTerminateOnError(m);
    }
  }
  std::size_t notFinite = nvr;  // the first value delivered that is no finite number
  for (std::size_t i = 0; i < nvr; ++i) {
    const double* number = numberAt(m, vr[i]);
    value[i] = convertOut(*number, static_cast<T*>(nullptr));
    if (notFinite == nvr && !std::isfinite(*number)) notFinite = i;
    fmiLog(m, fmi2OK, "%s: #%c%u# = %g", kind.function, kind.mark, vr[i],
           static_cast<double>(value[i]));
  }
  // An evaluation that left values which are not finite numbers has failed
  // where it ran; a value held from elsewhere (a failed evaluation, a
  // terminated run) is not valid either.
  if (notFinite != nvr) {
    fmiLog(m, fmi2Discard, "%s: %s = %g is not a finite number", kind.function,
           referenceText(vr[notFinite]).text, *numberAt(m, vr[notFinite]));
    return fmi2Discard;
  }
  return fmi2OK;
}

// A value that is not a finite number is refused for every variable, and
// before any value of the call is stored: the model would compute with it
// (a NaN objective reads as a step in some direction at every update), and
// the call leaves the instance as it was.
template <typename T>
bool refuseNonFinite(ModelInstance& m, const NumericKind& kind, const fmi2ValueReference vr[],
                     std::size_t nvr, const T value[]) {
  if constexpr (std::is_floating_point_v<T>) {
    const std::uint64_t at = firstNonFinite(value, nvr);
    if (at == nvr) return false;
    const fmi2ValueReference r = vr[at];
    fmiLog(m, fmi2Error, "%s: %s (#%c%u#) may not be set to %g, no value of the call was set",
           kind.function, referenceText(r).text, kind.mark, r, value[at]);
    return true;
  } else {
    return false;
  }
}

template <typename T>
fmi2Status setNumbers(ModelInstance& m, const NumericKind& kind, const fmi2ValueReference vr[],
                      std::size_t nvr, const T value[]) {
  if (refuseNullArrays(m, kind.function, vr, value, nvr)) return fmi2Error;
  if (checkSet(m, kind, vr, nvr) != fmi2OK) return fmi2Error;
  if (refuseNonFinite(m, kind, vr, nvr, value)) return fmi2Error;
  bool changed = false;
  for (std::size_t i = 0; i < nvr; ++i) {
    double* number = numberAt(m, vr[i]);
    const double given = static_cast<double>(value[i]);
    if (!(given == *number)) {  // a NaN on either side always counts as a change
      *number = given;
      changed = true;
      const VariableCategory category = referenceCategory(vr[i]);
      if (category == VariableCategory::Parameter) ++m.IUSER[ChangeCounter];
      if (category == VariableCategory::Input && isCoSimulation(m)) {
        fmiCvodeSetInputBase(m, referenceIndex(vr[i]));
        m.inputSetSinceStep = 1;
      }
    }
    fmiLog(m, fmi2OK, "%s: #%c%u# = %g", kind.function, kind.mark, vr[i], given);
  }
  if (changed) markChanged(m);
  return fmi2OK;
}

}  // namespace

fmi2Status fmiCheckGetReal(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr) {
  return checkGet(m, RealGet, vr, nvr);
}

fmi2Status fmiCheckSetReal(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr) {
  return checkSet(m, RealSet, vr, nvr);
}

fmi2Status fmiGetReal(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr,
                      double value[]) {
  return getNumbers(m, RealGet, vr, nvr, value);
}

fmi2Status fmiGetInteger(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr,
                         fmi2Integer value[]) {
  return getNumbers(m, IntegerGet, vr, nvr, value);
}

fmi2Status fmiGetBoolean(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr,
                         fmi2Boolean value[]) {
  return getNumbers(m, BooleanGet, vr, nvr, value);
}

fmi2Status fmiSetReal(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr,
                      const double value[]) {
  return setNumbers(m, RealSet, vr, nvr, value);
}

fmi2Status fmiSetInteger(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr,
                         const fmi2Integer value[]) {
  return setNumbers(m, IntegerSet, vr, nvr, value);
}

fmi2Status fmiSetBoolean(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr,
                         const fmi2Boolean value[]) {
  return setNumbers(m, BooleanSet, vr, nvr, value);
}

fmi2Status fmiGetString(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr,
                        fmi2String value[]) {
  const char* label = "fmi2GetString";
  if (refuseNullArrays(m, label, vr, value, nvr)) return fmi2Error;
  const std::uint32_t level = requestLevel(vr, nvr);
  if (refusedBeforeInitialisation(m, label)) return fmi2Error;
  for (std::size_t i = 0; i < nvr; ++i) {
    if (!textAt(m, vr[i], true)) {
      fmiLog(m, fmi2Error, "%s: cannot get #s%u#", label, vr[i]);
      return fmi2Error;
    }
  }
  if (m.computedLevel < static_cast<std::int32_t>(level) ||
      (m.mode == InstanceMode::Initialization && m.inputsChanged)) {
    const std::int32_t qiErr = fmiCallModel(m, static_cast<std::int32_t>(level), nullptr, nullptr);
    if (qiErr != QiErrOk) {
      fmiLog(m, fmi2Error, "%s: dsblock_ failed, QiErr = %d", label, qiErr);
      return fmiTerminateOnError(m);
    }
  }
  for (std::size_t i = 0; i < nvr; ++i) {
    value[i] = textAt(m, vr[i], true);
    fmiLog(m, fmi2OK, "%s: #s%u# = %s", label, vr[i], value[i]);
  }
  return fmi2OK;
}

fmi2Status fmiSetString(ModelInstance& m, const fmi2ValueReference vr[], std::size_t nvr,
                        const fmi2String value[]) {
  const char* label = "fmi2SetString";
  if (refuseNullArrays(m, label, vr, value, nvr)) return fmi2Error;
  // The whole request is checked first: a refused call stores no text.
  for (std::size_t i = 0; i < nvr; ++i) {
    if (!textAt(m, vr[i], false)) {
      fmiLog(m, fmi2Error, "%s: cannot set #s%u#  ", label, vr[i]);
      return fmi2Error;
    }
    if (!value[i]) {
      fmiLog(m, fmi2Error, "%s: null text for #s%u#, setting of variable ignored", label, vr[i]);
      return fmi2Error;
    }
  }
  for (std::size_t i = 0; i < nvr; ++i) {
    char* slot = textAt(m, vr[i], false);
    std::memset(slot, 0, StringSlotSize);
    std::strncpy(slot, value[i], StringSlotSize - 1);
    // The driver sees the change through the counter at its next call.
    ++m.IUSER[ChangeCounter];
    m.changedSinceStep = 1;
    fmiLog(m, fmi2OK, "%s: #s%u# = %s", label, vr[i], value[i]);
  }
  return fmi2OK;
}

}  // namespace velkor
