// Delay buffers: rings of (position, value) points with a fixed capacity,
// held in the model data block, with their storage on the C heap; and the
// spatial-distribution operator that runs on them.
//
// Allocation and copy report failure by result (1) and never unwind, since
// they also run outside model calls. A record without storage has `size` 0.
#pragma once

#include <cstdint>
#include <span>

#include "core/model_data.hpp"
#include "modelica/array.hpp"

namespace velkor {

// Capacity in points that every buffer gets.
inline constexpr std::int32_t Buffersize = 20000;

// Gives each record a zero-filled block of 2 * size doubles. On failure logs
// the allocation message at error level, releases what this call allocated
// and returns 1; else 0.
std::int32_t DelayBuffersAllocate(std::span<DelayBuffer> records, std::int32_t size);
// Deep copy record by record into the destination's own storage (reallocated
// when the sizes differ). 1 when a block cannot be allocated: the records
// before it are copied, the failed one is left without storage.
std::int32_t DelayBuffersCopy(std::span<DelayBuffer> to, std::span<const DelayBuffer> from);
// Frees each record's storage and zeroes the record.
void DelayBuffersFree(std::span<DelayBuffer> records);

// Two values of a transported quantity: at the lower and the upper end.
struct SpatialPair {
  double out0;
  double out1;
};

// Fills buffer `row` with the constant v over [s, s + 1] with n / 10 inner
// points. Returns 1.
std::int32_t SpatialDistributionInit(std::span<DelayBuffer> buffers, std::int32_t row,
                                     std::int32_t n, double s, double v);
// The value leaving the domain [s, s + 1]: at s + 1 when `positive`, else at
// s; the other end passes its input through. Without storage both pass.
SpatialPair SpatialDistributionRead(std::span<DelayBuffer> buffers, double in0, double in1,
                                    double s, std::int32_t positive, std::int32_t row);
// Enters the inflow value at the inflow end (in0 at s when `positive`, else
// in1 at s + 1). Without storage nothing happens.
void SpatialDistributionStore(std::span<DelayBuffer> buffers, double in0, double in1, double s,
                              std::int32_t positive, std::int32_t row);
SpatialPair SpatialDistributionStep(std::span<DelayBuffer> buffers, double in0, double in1,
                                    double s, std::int32_t positive, std::int32_t row,
                                    std::int32_t store);
// spatialDistribution with x the integral of the velocity (works on s = -x).
SpatialPair SpatialDistributionOperator(std::span<DelayBuffer> buffers, std::int32_t row,
                                        double in0, double in1, double x, std::int32_t positive,
                                        std::int32_t store);
// Initialises buffer `row` from the points (positions relative to s) and
// values given (two vectors of one size, else a model error). Returns 1.
std::int32_t SpatialDistributionInitial(std::span<DelayBuffer> buffers, std::int32_t row,
                                        std::int32_t n, double s, double ignored,
                                        RealArray initialPoints, RealArray initialValues);

}  // namespace velkor
