// The fixture model's variables as a host addresses them: value references
// built from the fixture's own slot names, so that a test reads as the
// variables it sets and gets.
#pragma once

#include "fixture/fixture.hpp"
#include "host.hpp"

namespace fx {

using namespace velkor::fixture;
using testhost::reference;

inline constexpr fmi2ValueReference scenario = reference(0, 1, ScenarioNumber);
inline constexpr fmi2ValueReference p1 = reference(0, 1, P1);
inline constexpr fmi2ValueReference interval = reference(0, 1, Interval);
inline constexpr fmi2ValueReference eventTime = reference(0, 1, EventTime);
inline constexpr fmi2ValueReference level = reference(0, 1, Level);
inline constexpr fmi2ValueReference x = reference(0, 2, Decaying);
inline constexpr fmi2ValueReference v = reference(0, 2, Travelled);
inline constexpr fmi2ValueReference u = reference(0, 5, InputU);
inline constexpr fmi2ValueReference y = reference(1, 4, RelationOutput);
inline constexpr fmi2ValueReference y2 = reference(1, 4, SecondOutput);
inline constexpr fmi2ValueReference ticks = reference(3, 6, Ticks);
inline constexpr fmi2ValueReference evaluations = reference(3, 6, Evaluations);
inline constexpr fmi2ValueReference stopRequested = reference(3, 6, StopRequested);
inline constexpr fmi2ValueReference stopTime = reference(3, 6, StopTime);

}  // namespace fx
