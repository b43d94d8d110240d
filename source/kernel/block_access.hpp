// The kernel's view of a block of this unit's model: its tables, sized by
// `theModel.shape`, and the trace settings the services read.
#pragma once

#include <cstdint>
#include <span>

#include "core/model_data.hpp"
#include "core/work_arrays.hpp"
#include "kernel/model.hpp"

namespace velkor {

// The layout of this model's tables.
inline const TableLayout& modelTableLayout() { return theModel.layout; }

inline BlockTables tablesOf(InstanceModelData& block) {
  return blockTables(block, modelTableLayout());
}

// A view of one table of a block at its place in the layout, for the
// services that need a few tables on every call rather than all of them.
// T is the table's element type (double or std::int32_t).
template <typename T>
std::span<T> tableAt(InstanceModelData& block, TablePlace place) {
  return {reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&block) + place.offset),
          place.count};
}

inline bool hasBits(std::int32_t word, std::int32_t bits) { return (word & bits) != 0; }

// Trace flag of an operation that runs during an event evaluation: tracing on,
// and either not initialising or initial events traced too.
inline bool traceThisCall(std::int32_t runSettings, std::int32_t initial) {
  return hasBits(runSettings, TraceEvents) &&
         (initial == 0 || hasBits(runSettings, TraceInitialEvents));
}

}  // namespace velkor
