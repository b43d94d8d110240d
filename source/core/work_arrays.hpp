// The two work arrays that every instance owns and hands to each model call:
// DUSER (doubles) and IUSER (32-bit integers). Their slots are named here once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

// Slots of DUSER.
enum DuserSlot : std::size_t {
  FixedStepSize = 0,       // step of the inline fixed-step integration
  CrossingStepFactor = 1,  // written by the crossing step limiter
  NextTimeEvent = 2,       // earliest pending time event; NoTimeEvent when none
  EventTimeScale = 3,      // largest magnitude of a sample start time
  OutputInterval = 4,      // grid of internal result generation
  DuserSize = 5,
};

// Slots of IUSER.
enum IuserSlot : std::size_t {
  CrossingLimiterMode = 0,        // non-zero: run the crossing step limiter
  RunSettings = 1,                // RunSetting bits
  DirectionalDerivativeBusy = 3,  // a directional derivative is being computed
  InlineRestartCheck = 4,         // restart checks under inline crossing calls
  InlineIntegration = 5,          // co-simulation with the built-in fixed-step method
  StepStopRequest = 6,            // stop after the current internal step
  ChangeCounter = 8,              // incremented by every parameter change
  EventCallFlag = 9,              // the running call is an event call
  SkipBoundParameters = 10,       // read by generated models; nothing sets it
  ClearedEachCall = 12,           // cleared by the driver at every call
  IuserSize = 13,
};

// Bits of IUSER[RunSettings].
enum RunSetting : std::int32_t {
  TraceEvents = 0x2,
  TraceInitialEvents = 0x4,
  SuppressMessages = 0x400,
};

// DUSER[NextTimeEvent] when no time event is pending.
inline constexpr double NoTimeEvent = 1e100;

}  // namespace velkor
