// The measurements beside the timed loops, each printed as a table: the
// integrator's work per step, allocations of a running step and of saving
// into an existing FMU state, memory per instance and of a thousand
// instances, eight instances on eight threads, and a long run whose time
// per step and memory must stay flat.
#pragma once

#include <vector>

#include "loops.hpp"

namespace bench {

// The date, the number of cores and the load average of the machine, so
// that every report says where its figures come from.
void printMachine();

// The unit loaded once for the whole program (`loaded` false when absent).
Unit& loadedUnit(const char* name);

// The unit against bare CVODE in alternating rounds of steps, each timed
// by the thread's processor clock, so that a machine that changes speed or
// is shared changes both sides alike: the median time per step of each and
// the median of the rounds' ratios. False when a unit is over its limit.
bool printPairedRatios(const std::vector<const LoopSpec*>& specs);

void printIntegratorWork(const LoopSpec& spec);
void printAllocations(const std::vector<const LoopSpec*>& specs);
void printMemory(const std::vector<const LoopSpec*>& specs);
void printThreads(const std::vector<const LoopSpec*>& specs);
// A hash of the bits of every output read over a long closed loop.
void printFingerprint(const LoopSpec& spec, long steps, bool bare);
void printLongRun(const std::vector<const LoopSpec*>& specs, long steps);

}  // namespace bench
