// FMU-state images: a saved state (fmu_state.hpp) written to bytes and read
// back by any instance of the unit, in this process or another.
//
// An image is the parcel image of one map over a state's values, its model
// data block and its delay histories. It holds no address (the addresses
// that the block's owner keeps in it are cleared in the image) and no byte
// that two equal runs could leave different. Reading checks the image
// against the unit's map, then every size, index and switch in it, before
// anything of a state changes: a refused image leaves an existing state as
// it was and leaves no new one behind. A state read from an image holds no
// integrator data; a co-simulation instance that takes it up goes on with an
// integrator of its own. Refusals and failures of parcel log through the
// instance and return fmi2Error, as does memory that runs out; the instance
// is not terminated. parcel also reports its own failures
// through its error hook.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/work_arrays.hpp"
#include "files/parcel.hpp"
#include "fmi/instance.hpp"

namespace velkor {

// IUSER slots that an image carries; the last two belong to the running call.
inline constexpr std::size_t ImageIuserSlots = 11;

// What the map binds: a state's scalar values, its arrays (each of its
// dimension and the spare element) and its staged delay histories. The model
// data block travels in the instance's `parcelBuffer`.
struct StateImage {
  std::uint64_t nx, nu, ny, nw, ndp, nsp, nz, nExtraA, nExtraB;
  std::int32_t toleranceDefined;
  double tolerance;
  std::int32_t loggingOn;
  double *X, *F, *DP, *U, *Y, *W, *Z, *stateNominals, *extraA, *extraB;
  char** SP;  // nsp slots and a null
  double time;
  std::int32_t computedLevel, mode, terminatedByModel, resultGenerationOn, inputsChanged,
      newDiscreteStatesNeeded, needsEvaluation, forceEvaluation, inputSetSinceStep,
      firstEventIteration, eventPhaseSeen;
  std::uint64_t fixedStepCounter;
  double nextResultTime;
  std::int32_t dirDerUsesFMUstate;
  double DUSER[DuserSize];
  std::int32_t IUSER[ImageIuserSlots];
  double* delays;             // every delay record's positions and values, record after record
  std::uint64_t delayValues;  // doubles at `delays`
};

// The parcel tree of the image map over `image` and the instance's
// `parcelBuffer`, or null after "createParcelMap: parcel_map returned NULL"
// (also for a count beyond parcel's range). The caller frees the tree.
parcel_node* createParcelMap(ModelInstance& instance, StateImage& image);

// The image size of `state`, measured once per shape of state and then
// remembered for the loaded library.
fmi2Status fmiSerializedFMUstateSize(ModelInstance& instance, fmi2FMUstate state,
                                     std::size_t* size);

// Writes the image of `state` into the host's buffer of `size` bytes; a
// buffer smaller than the image is refused.
fmi2Status fmiSerializeFMUstate(ModelInstance& instance, fmi2FMUstate state, fmi2Byte buffer[],
                                std::size_t size);

// Reads an image of `size` bytes into *state, or into a new state when
// *state is null (on failure *state stays as it was).
fmi2Status fmiDeSerializeFMUstate(ModelInstance& instance, const fmi2Byte buffer[],
                                  std::size_t size, fmi2FMUstate* state);

}  // namespace velkor
