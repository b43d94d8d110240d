// The glue between an instance and its model data block, written once for
// every model and driven by `theModel.shape` and `theModel.variables`.
//
// Every accessor that takes a block also accepts null and then works on the
// shared default block, the block of the plain `dsblock_` entry. The default
// image (`defaultInstanceImage`) from which blocks are filled is made once
// from the shape and never changes afterwards. Only the making of the image
// and of the shared block can fail, for want of memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/model_data.hpp"

namespace velkor {

// One entry of a block's profiling table. No model profiles its blocks, so
// the table is always empty.
struct ProfilingEntry {
  std::int32_t count;
  double largest, smallest, total;  // seconds per call, and in all
  const char* name;
};

// Size of every block of this model, in bytes.
std::size_t instanceDataSize();
// The constant default image and its size.
void defaultInstanceImage(const InstanceModelData** image, std::size_t* size);
// The shared block of the plain `dsblock_` entry and of the null accessors.
InstanceModelData& defaultInstanceData();

// Clears the sample flags of the current event iteration.
void clearSampleFlags(InstanceModelData* block);
// Fills a block from the default image; clears the calling thread's state
// word and current instance first. A null block is left alone. False, with
// the block untouched, when the default image could not be made (only its
// first use allocates).
bool initInstanceData(InstanceModelData* block);
// Returns a block's run-time tables to their initial values after a run and
// releases its delay storage. The homotopy fields survive (see homotopy.hpp).
void resetInstanceData(InstanceModelData* block);
void resetDefaultInstanceData();

std::int32_t getEventPhase(const InstanceModelData* block);
void setEventPhase(InstanceModelData* block, std::int32_t phase);
void setInlineIntegration(InstanceModelData* block, std::int32_t value);
void setDirectionalDerivativeMode(InstanceModelData* block, std::int32_t value);
std::int32_t eventThisCallOf(const InstanceModelData* block);
// Time of the calling thread's current block, else of the default block.
double modelTimeValue();

// Stores a linearisation request in the block; the Ex form also records
// whether an out-flag was given and clears it.
void setLinearizationRequest(InstanceModelData* block, double* a, double* b, double* c, double* d,
                             std::int32_t nx, std::int32_t nu, std::int32_t ny, std::int32_t size1,
                             std::int32_t size2, std::int32_t size3, std::int32_t option);
void setLinearizationRequestEx(InstanceModelData* block, double* a, double* b, double* c, double* d,
                               std::int32_t nx, std::int32_t nu, std::int32_t ny,
                               std::int32_t size1, std::int32_t size2, std::int32_t size3,
                               std::int32_t option, std::int32_t* outFlag);

// The block's profiling table and its number of entries in use (none).
ProfilingEntry* profilingEntries(InstanceModelData* block, std::int32_t* count);

// Copy the extra values into the block around a model call; no model has any.
void beforeModelCall(InstanceModelData* block, double* extraA, double* extraB);
void afterModelCall(InstanceModelData* block, double* extraA, double* extraB);

// The model's start values into X, DP and U (each may be null); the string
// table is left alone (no model has string parameters). *qiErr := 0.
void declare_(double* x, double* dp, double* u, char** sp, std::int32_t* qiErr);
// With a result writer the call declares the model's result variables to it
// instead; no model declares any, so nothing is written then.
void declareWithWriter(double* x, double* dp, double* u, char** sp, std::int32_t* qiErr,
                       std::int32_t writerMode, void* writer);
// Writes the start values of the variable table (parameters, inputs, states)
// into each of X, DP, U that is not null.
void set_start_values(double* x, double* dp, double* u, char** sp);

// DUSER slots FixedStepSize, CrossingStepFactor, EventTimeScale and
// OutputInterval := 0, 1, 0, 0; IUSER[InlineIntegration] := 0.
void initUserArrays(double* duser, std::int32_t* iuser);

// The block's delay-buffer records and their number (1).
void delayBuffersOf(InstanceModelData* block, DelayBuffer** records, std::int32_t* count);

// The dimension functions, derived from the shape.
void get_model_dimensions(std::int32_t* nx, std::int32_t* zero1, std::int32_t* nu, std::int32_t* ny,
                          std::int32_t* nw, std::int32_t* ndp, std::int32_t* nrel,
                          std::int32_t* zero2, std::int32_t* zero3);
void get_driver_dimensions(std::int32_t* nx, std::int32_t* zero1, std::int32_t* nu,
                           std::int32_t* ny, std::int32_t* nw, std::int32_t* ndp, std::int32_t* nsp,
                           std::int32_t* ncross, std::int32_t* nrel, std::int32_t* zero2,
                           std::int32_t* zero3);
void get_event_dimensions(std::int32_t* nrel, std::int32_t* e2, std::int32_t* zero1,
                          std::int32_t* nsample, std::int32_t* nwhen, std::int32_t* e6,
                          std::int32_t* e7, std::int32_t* zero2, std::int32_t* ndiscrete,
                          std::int32_t* zero3);
// The eleven values of get_driver_dimensions, then two zeros (the extra
// vectors).
void get_storage_sizes(std::int32_t* nx, std::int32_t* zero1, std::int32_t* nu, std::int32_t* ny,
                       std::int32_t* nw, std::int32_t* ndp, std::int32_t* nsp, std::int32_t* ncross,
                       std::int32_t* nrel, std::int32_t* zero2, std::int32_t* zero3,
                       std::int32_t* nextraA, std::int32_t* nextraB);

}  // namespace velkor
