// The array record of the Modelica runtime: number of dimensions, sizes and
// row-major elements, passed by value. Sizes and elements live in the calling
// thread's scratch buffers and are released in bulk by the marks; a copy of a
// record shares them. `IntegerArray` also carries Boolean arrays (0 and 1).
#pragma once

#include <cstdint>

namespace velkor {

template <class T>
struct Array {
  std::int32_t ndims = 0;
  std::int32_t* dims = nullptr;  // ndims sizes, each 0 or more
  T* data = nullptr;             // the product of the sizes elements, last index fastest
};

using RealArray = Array<double>;
using IntegerArray = Array<std::int32_t>;
using StringArray = Array<const char*>;  // the texts are shared, never copied

}  // namespace velkor
