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

// Both walks are one: they step through the subscripted array (`indexed`)
// and the array that holds the selected elements densely (`dense`, the
// result of a gather, the value of a scatter) together, and differ only in
// which way the elements go at the end entry.
enum class Direction { Gather, Scatter };

template <Direction D, class T>
void Walk(Array<T> dense, Position dPos, std::int32_t dDim, Array<T> indexed, Position iPos,
          std::int32_t iDim, std::int32_t block, const SubscriptEntry* e,
          const SubscriptEntry* end) {
  if (e == nullptr) return;
  const SubscriptEntry* next = e + 1;
  switch (e == end ? SubscriptKind::End : e->kind) {
    case SubscriptKind::Whole: {
      // The two sizes agree (the operations check them); a gather takes the
      // source's, a scatter the value's.
      const std::int32_t n = D == Direction::Gather ? indexed.dims[iDim] : dense.dims[dDim];
      for (std::int32_t i = 0; i < n; ++i)
        Walk<D>(dense, dPos * n + i, dDim + 1, indexed, iPos * n + i, iDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Range:
    case SubscriptKind::SteppedRange: {
      const std::int32_t n = dense.dims[dDim];
      Position p = iPos * indexed.dims[iDim] + e->start - 1;
      for (std::int32_t i = 0; i < n; ++i, p += e->step)
        Walk<D>(dense, dPos * n + i, dDim + 1, indexed, p, iDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Vector: {
      for (std::int32_t i = 0; i < e->vector.dims[0]; ++i)
        Walk<D>(dense, dPos * dense.dims[dDim] + i, dDim + 1, indexed,
                iPos * indexed.dims[iDim] + e->vector.data[i] - 1, iDim + 1, block, next, end);
      break;
    }
    case SubscriptKind::Index:
      Walk<D>(dense, dPos, dDim, indexed, iPos * indexed.dims[iDim] + e->start - 1, iDim + 1, block,
              next, end);
      break;
    case SubscriptKind::End:
      if constexpr (D == Direction::Gather)
        std::copy_n(indexed.data + iPos * block, block, dense.data + dPos * block);
      else
        std::copy_n(dense.data + dPos * block, block, indexed.data + iPos * block);
      break;
  }
}

template <class T>
void Gather(Array<T> r, Position rPos, std::int32_t rDim, Array<T> s, Position sPos,
            std::int32_t sDim, std::int32_t block, const SubscriptEntry* e,
            const SubscriptEntry* end) {
  Walk<Direction::Gather>(r, rPos, rDim, s, sPos, sDim, block, e, end);
}

template <class T>
void Scatter(Array<T> t, Position tPos, std::int32_t tDim, Array<T> v, Position vPos,
             std::int32_t vDim, std::int32_t block, const SubscriptEntry* e,
             const SubscriptEntry* end) {
  Walk<Direction::Scatter>(v, vPos, vDim, t, tPos, tDim, block, e, end);
}

}  // namespace velkor::walk
