// FMU-state copies: a saved copy of an instance that the host can set back
// into any instance of the same unit, any number of times, until it frees it.
//
// A state has the layout of the instance record and owns deep copies of
// everything it holds: the vectors, the work arrays, its own model data block
// with its own delay storage, and the integrator data of a co-simulation
// instance (without CVODE memory). It keeps no callbacks and no reference to
// the instance it came from: every allocation and release uses the memory
// functions of the instance named in the call. A state's model data block
// keeps its own addresses: copies move only the model's values.
#pragma once

#include <cstdint>
#include <span>

#include "core/model_data.hpp"
#include "fmi/instance.hpp"

namespace velkor {

// A state read from an image (fmu_serialisation.hpp) holds no integrator
// data, like one of a Model Exchange instance: a co-simulation instance that
// takes up its run goes on with an integrator of its own.
struct FMUstateRecord {
  ModelInstance fields;  // dimensions, arrays and values as in an instance
};

inline ModelInstance& stateFields(fmi2FMUstate state) {
  return static_cast<FMUstateRecord*>(state)->fields;
}

enum class StateCopyResult : std::int32_t {
  Done = 0,
  OutOfMemory = 1,
  DelayMismatch = 2,  // the delay-buffer records of the two blocks differ
};

// The dimensions of `from` into a record that names them alike: a state,
// or the image record of one.
template <class Record>
void fmiCopyDimensions(Record& to, const ModelInstance& from) {
  to.nx = from.nx;
  to.nu = from.nu;
  to.ny = from.ny;
  to.nw = from.nw;
  to.ndp = from.ndp;
  to.nsp = from.nsp;
  to.nz = from.nz;
  to.nExtraA = from.nExtraA;
  to.nExtraB = from.nExtraB;
}

// The delay-buffer records of a model data block (of an instance or a
// state); empty for a null block or one without delays.
std::span<DelayBuffer> fmiDelayRecords(InstanceModelData* block);

// A new state sized like `instance`, all zero except its dimensions and the
// arrays, block and delay storage it owns. On failure logs, releases what was
// made and terminates the instance (fmi2Error); *state is then null.
fmi2Status fmiAllocFMUstate(FMUstateRecord** state, ModelInstance& instance);

// Copies the values of `source` into `target` (instance to state or back);
// each keeps its own arrays, addresses and delay storage. Counts that differ
// between the two (the dummy state of a model without states) are copied up
// to the smaller one.
StateCopyResult fmiCopyInstanceState(const ModelInstance& source, ModelInstance& target,
                                     const fmi2CallbackFunctions& functions);

// Releases everything a state owns, and the state, through the memory
// functions of `instance`.
void fmiReleaseFMUstate(ModelInstance& instance, FMUstateRecord* state);

fmi2Status fmiGetFMUstate(ModelInstance& instance, fmi2FMUstate* state);
fmi2Status fmiSetFMUstate(ModelInstance& instance, fmi2FMUstate state);
fmi2Status fmiFreeFMUstate(ModelInstance& instance, fmi2FMUstate* state);

}  // namespace velkor
