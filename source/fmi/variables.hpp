// Access to variables by value reference. A reference encodes the demand
// level that must be computed before the value can be read (bits 28..31),
// the category (bits 24..27) and the index into the category's vector (bits
// 0..23); 0xFFFFFFFF is the time. Integer and Boolean variables are held as
// doubles. Getters evaluate the model lazily; setters store and flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fmi/instance.hpp"
#include "kernel/model.hpp"

namespace velkor {

inline constexpr fmi2ValueReference TimeReference = 0xFFFFFFFFu;

constexpr std::uint32_t referenceLevel(fmi2ValueReference vr) { return vr >> 28; }
constexpr VariableCategory referenceCategory(fmi2ValueReference vr) {
  return static_cast<VariableCategory>((vr >> 24) & 0xFu);
}
constexpr std::uint32_t referenceIndex(fmi2ValueReference vr) { return vr & 0xFFFFFFu; }

fmi2Status fmiGetReal(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr,
                      double value[]);
fmi2Status fmiGetInteger(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr,
                         fmi2Integer value[]);
fmi2Status fmiGetBoolean(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr,
                         fmi2Boolean value[]);
fmi2Status fmiGetString(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr,
                        fmi2String value[]);
fmi2Status fmiSetReal(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr,
                      const double value[]);
fmi2Status fmiSetInteger(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr,
                         const fmi2Integer value[]);
fmi2Status fmiSetBoolean(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr,
                         const fmi2Boolean value[]);
fmi2Status fmiSetString(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr,
                        const fmi2String value[]);

// Whether fmiGetReal would read, and fmiSetReal store, every reference of a
// request in the current mode: fmi2OK, or fmi2Error with the refusal's
// message. Nothing is evaluated or stored.
fmi2Status fmiCheckGetReal(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr);
fmi2Status fmiCheckSetReal(ModelInstance& instance, const fmi2ValueReference vr[], std::size_t nvr);

}  // namespace velkor
