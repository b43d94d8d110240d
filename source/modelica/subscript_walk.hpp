// The recursive walks of the subscript engine, for the runtime's own files:
// Gather copies the selected elements of a source into a result, Scatter
// the elements of a value into the selected elements of a target. A walk
// runs over the entries from `e` to the end entry, or to `end` when that is
// given (reaching it counts as the end entry); an unknown kind ends the walk
// at that level. Positions are counted in 64 bits: a range's running
// position may pass its last index by one step before its loop ends.
#pragma once

#include <algorithm>
#include <cstdint>

#include "modelica/array.hpp"
#include "modelica/subscript.hpp"

namespace velkor::walk {

using Position = std::int64_t;

template <class T>
void Gather(Array<T> r, Position rPos, std::int32_t rDim, Array<T> s, Position sPos,
            std::int32_t sDim, std::int32_t block, const SubscriptEntry* e,
            const SubscriptEntry* end) {
  if (e == nullptr) return;
  const SubscriptEntry* next = e + 1;
  switch (e == end ? SubscriptKind::End : e->kind) {
    case SubscriptKind::Whole: {
      const std::int32_t n = s.dims[sDim];
      for (std::int32_t i = 0; i < n; ++i)
        Gather(r, rPos * n + i, rDim + 1, s, sPos * n + i, sDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Range:
    case SubscriptKind::SteppedRange: {
      const std::int32_t n = r.dims[rDim];
      Position p = sPos * s.dims[sDim] + e->start - 1;
      for (std::int32_t i = 0; i < n; ++i, p += e->step)
        Gather(r, rPos * n + i, rDim + 1, s, p, sDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Vector: {
      for (std::int32_t i = 0; i < e->vector.dims[0]; ++i)
        Gather(r, rPos * r.dims[rDim] + i, rDim + 1, s, sPos * s.dims[sDim] + e->vector.data[i] - 1,
               sDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Index:
      Gather(r, rPos, rDim, s, sPos * s.dims[sDim] + e->start - 1, sDim + 1, block, next, end);
      break;
    case SubscriptKind::End:
      std::copy_n(s.data + sPos * block, block, r.data + rPos * block);
      break;
  }
}

template <class T>
void Scatter(Array<T> t, Position tPos, std::int32_t tDim, Array<T> v, Position vPos,
             std::int32_t vDim, std::int32_t block, const SubscriptEntry* e,
             const SubscriptEntry* end) {
  if (e == nullptr) return;
  const SubscriptEntry* next = e + 1;
  switch (e == end ? SubscriptKind::End : e->kind) {
    case SubscriptKind::Whole: {
      const std::int32_t n = v.dims[vDim];
      for (std::int32_t i = 0; i < n; ++i)
        Scatter(t, tPos * n + i, tDim + 1, v, vPos * n + i, vDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Range:
    case SubscriptKind::SteppedRange: {
      const std::int32_t n = v.dims[vDim];
      Position p = tPos * t.dims[tDim] + e->start - 1;
      for (std::int32_t i = 0; i < n; ++i, p += e->step)
        Scatter(t, p, tDim + 1, v, vPos * n + i, vDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Vector: {
      for (std::int32_t i = 0; i < e->vector.dims[0]; ++i)
        Scatter(t, tPos * t.dims[tDim] + e->vector.data[i] - 1, tDim + 1, v,
                vPos * v.dims[vDim] + i, vDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Index:
      Scatter(t, tPos * t.dims[tDim] + e->start - 1, tDim + 1, v, vPos, vDim, block, next, end);
      break;
    case SubscriptKind::End:
      std::copy_n(v.data + vPos * block, block, t.data + tPos * block);
      break;
  }
}

}  // namespace velkor::walk
