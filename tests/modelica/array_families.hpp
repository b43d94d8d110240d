// The three element families side by side, so that one typed test drives
// the Real, Integer and String names of an operation. Values are distinct
// per index: numbers for Real and Integer, distinct text pointers for String.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modelica/array_construct.hpp"
#include "modelica/array_helpers.hpp"
#include "modelica/array_shape.hpp"
#include "modelica/array_subscript.hpp"

namespace velkor::testing {

// Maps an element type to the operations of its family, so that a test written over T calls
// Ops<T>::Cat and reaches RealCat, IntegerCat or StringCat at compile time. The primary template
// is only declared: a type without a specialization below fails to compile. A name used by a typed
// test has to exist in all three specializations, because the test body is instantiated for each
// of them.
template <class T>
struct Ops;

// The Real family. Each member forwards to the Real function of the matching name and adds no
// check or conversion of the result, so what a test observes is the behaviour of the kernel
// function itself.
template <>
struct Ops<double> {
  static constexpr const char* name = "Real";
  // Gives 0.5, 1.5, 2.5 and so on. These are exact in binary, so they can be compared with ==.
  // None is whole, so a detour through an integer would change it, and index 0 differs from zeroed
  // storage.
  static double value(int i) { return 0.5 + i; }
  // The argument pack is deduced and handed on as it is, so both plain sizes and a rank followed
  // by a span can pass through here; Numbered uses the second form.
  template <class... A>
  static RealArray AllocDims(A... a) {
    return RealAllocDims(a...);
  }
  static RealArray AllocLike(RealArray a) { return RealAllocLike(a); }
  static RealArray AllocMatrix(int r, int c) { return RealAllocMatrix(r, c); }
  static RealArray AllocVector(int n) { return RealAllocVector(n); }
  static RealArray ScalarArray(double x, int n) { return RealScalarArray(x, n); }
  // The scalars keep the type they have at the call: an int literal arrives as int, not as double,
  // because the pack is not tied to the element type. ScalarArray and Fill, with their double
  // parameter, do convert. The count n is passed on as given and is not compared here with the
  // number of scalars.
  template <class... A>
  static RealArray FromScalars(int n, A... a) {
    return RealFromScalars(n, a...);
  }
  template <class... A>
  static RealArray ArrayOfArrays(int n, A... a) {
    return RealArrayOfArrays(n, a...);
  }
  template <class... A>
  static RealArray Cat(int k, int n, A... a) {
    return RealCat(k, n, a...);
  }
  static RealArray Fill(RealArray a, double x) { return RealFill(a, x); }
  template <class... A>
  static RealArray FillDims(double x, A... a) {
    return RealFillDims(x, a...);
  }
  template <class... A>
  static RealArray FillArray(RealArray a, A... s) {
    return RealFillArray(a, s...);
  }
  static RealArray Promote(RealArray a, int n) { return RealPromote(a, n); }
  template <class... I>
  static double Element(RealArray a, I... i) {
    return RealElement(a, i...);
  }
  // The new value stands before the array, the reverse of Fill, which leaves the subscripts as a
  // trailing pack whose types can be deduced.
  template <class... I>
  static void SetElement(double x, RealArray a, I... i) {
    RealSetElement(x, a, i...);
  }
  static void Assign(RealArray a, RealArray b) { RealAssign(a, b); }
  static int Size(RealArray a, int i) { return RealSize(a, i); }
  // The result is an IntegerArray in every family, so a typed test compares it with int32 values
  // whatever T is.
  static IntegerArray Sizes(RealArray a) { return RealSizes(a); }
  static int MatchingSizes(RealArray a, RealArray b) { return RealMatchingSizes(a, b); }
  static int NrElements(RealArray a) { return RealNrElements(a); }
  static RealArray ReverseDims(RealArray a) { return RealReverseDims(a); }
  static RealArray TempCopy(RealArray a) { return RealTempCopy(a); }
  static void Print(RealArray a) { RealPrint(a); }
  static double Scalar(RealArray a) { return RealScalar(a); }
  static RealArray Vector(RealArray a) { return RealVector(a); }
  static RealArray Matrix(RealArray a) { return RealMatrix(a); }
  static RealArray Transpose(RealArray a) { return RealTranspose(a); }
  static RealArray Symmetric(RealArray a) { return RealSymmetric(a); }
  static RealArray Subscript(RealArray a, std::span<const SubscriptEntry> s) {
    return RealSubscript(a, s);
  }
  static void SubscriptAssign(RealArray v, RealArray t, std::span<const SubscriptEntry> s) {
    RealSubscriptAssign(v, t, s);
  }
  // The source is a RealArray in all three families; only the result takes the element type of the
  // family. A typed test therefore cannot build the source with Ops<T>::AllocDims, except when T
  // is double.
  static RealArray FieldSlice(RealArray a, std::size_t f) { return RealRecordFieldSlice(a, f); }
  static RealArray ArrayFieldSlice(RealArray a, std::size_t f) {
    return RealRecordArrayFieldSlice(a, f);
  }
};

// The Integer family, with the same member names as the Real one. A member added to one
// specialization has to be added to the others before a typed test can use it.
template <>
struct Ops<std::int32_t> {
  static constexpr const char* name = "Integer";
  // Gives -3, 4, 11, 18 and so on. No value is zero, since 3 is not a multiple of 7, so an element
  // left at zero shows up; index 0 also covers a negative number.
  static std::int32_t value(int i) { return 7 * i - 3; }
  template <class... A>
  static IntegerArray AllocDims(A... a) {
    return IntegerAllocDims(a...);
  }
  static IntegerArray AllocLike(IntegerArray a) { return IntegerAllocLike(a); }
  static IntegerArray AllocMatrix(int r, int c) { return IntegerAllocMatrix(r, c); }
  static IntegerArray AllocVector(int n) { return IntegerAllocVector(n); }
  static IntegerArray ScalarArray(std::int32_t x, int n) { return IntegerScalarArray(x, n); }
  template <class... A>
  static IntegerArray FromScalars(int n, A... a) {
    return IntegerFromScalars(n, a...);
  }
  template <class... A>
  static IntegerArray ArrayOfArrays(int n, A... a) {
    return IntegerArrayOfArrays(n, a...);
  }
  template <class... A>
  static IntegerArray Cat(int k, int n, A... a) {
    return IntegerCat(k, n, a...);
  }
  static IntegerArray Fill(IntegerArray a, std::int32_t x) { return IntegerFill(a, x); }
  template <class... A>
  static IntegerArray FillDims(std::int32_t x, A... a) {
    return IntegerFillDims(x, a...);
  }
  template <class... A>
  static IntegerArray FillArray(IntegerArray a, A... s) {
    return IntegerFillArray(a, s...);
  }
  static IntegerArray Promote(IntegerArray a, int n) { return IntegerPromote(a, n); }
  template <class... I>
  static std::int32_t Element(IntegerArray a, I... i) {
    return IntegerElement(a, i...);
  }
  template <class... I>
  static void SetElement(std::int32_t x, IntegerArray a, I... i) {
    IntegerSetElement(x, a, i...);
  }
  static void Assign(IntegerArray a, IntegerArray b) { IntegerAssign(a, b); }
  static int Size(IntegerArray a, int i) { return IntegerSize(a, i); }
  static IntegerArray Sizes(IntegerArray a) { return IntegerSizes(a); }
  static int MatchingSizes(IntegerArray a, IntegerArray b) { return IntegerMatchingSizes(a, b); }
  static int NrElements(IntegerArray a) { return IntegerNrElements(a); }
  static IntegerArray ReverseDims(IntegerArray a) { return IntegerReverseDims(a); }
  static IntegerArray TempCopy(IntegerArray a) { return IntegerTempCopy(a); }
  static void Print(IntegerArray a) { IntegerPrint(a); }
  static std::int32_t Scalar(IntegerArray a) { return IntegerScalar(a); }
  static IntegerArray Vector(IntegerArray a) { return IntegerVector(a); }
  static IntegerArray Matrix(IntegerArray a) { return IntegerMatrix(a); }
  static IntegerArray Transpose(IntegerArray a) { return IntegerTranspose(a); }
  static IntegerArray Symmetric(IntegerArray a) { return IntegerSymmetric(a); }
  static IntegerArray Subscript(IntegerArray a, std::span<const SubscriptEntry> s) {
    return IntegerSubscript(a, s);
  }
  static void SubscriptAssign(IntegerArray v, IntegerArray t, std::span<const SubscriptEntry> s) {
    IntegerSubscriptAssign(v, t, s);
  }
  static IntegerArray FieldSlice(RealArray a, std::size_t f) {
    return IntegerRecordFieldSlice(a, f);
  }
  static IntegerArray ArrayFieldSlice(RealArray a, std::size_t f) {
    return IntegerRecordArrayFieldSlice(a, f);
  }
};

// Returns the same pointer for the same index throughout the run, which the String comparisons
// depend on, as they compare addresses and not characters. The table is built at the first call
// and is not changed afterwards, so the pointers stay valid until static destruction.
inline const char* Text(int i) {
  static const std::array<std::string, 1000> texts = [] {
    std::array<std::string, 1000> t;
    for (int k = 0; k < 1000; ++k) t[std::size_t(k)] = "text" + std::to_string(k);
    return t;
  }();
  // The index is not checked and has to lie in 0 to 999. The pointer is taken from the finished
  // static table, not from the lambda's local one: a short string may keep its characters inside
  // the object, so its address can change when the array is moved.
  return texts[std::size_t(i)].c_str();
}

// The String family. Its elements are pointers to text, so copying or comparing elements concerns
// the pointer alone.
template <>
struct Ops<const char*> {
  static constexpr const char* name = "String";
  static const char* value(int i) { return Text(i); }
  template <class... A>
  static StringArray AllocDims(A... a) {
    return StringAllocDims(a...);
  }
  static StringArray AllocLike(StringArray a) { return StringAllocLike(a); }
  static StringArray AllocMatrix(int r, int c) { return StringAllocMatrix(r, c); }
  static StringArray AllocVector(int n) { return StringAllocVector(n); }
  static StringArray ScalarArray(const char* x, int n) { return StringScalarArray(x, n); }
  // String literals passed here decay to const char*, as the pack is taken by value.
  template <class... A>
  static StringArray FromScalars(int n, A... a) {
    return StringFromScalars(n, a...);
  }
  template <class... A>
  static StringArray ArrayOfArrays(int n, A... a) {
    return StringArrayOfArrays(n, a...);
  }
  template <class... A>
  static StringArray Cat(int k, int n, A... a) {
    return StringCat(k, n, a...);
  }
  static StringArray Fill(StringArray a, const char* x) { return StringFill(a, x); }
  template <class... A>
  static StringArray FillDims(const char* x, A... a) {
    return StringFillDims(x, a...);
  }
  template <class... A>
  static StringArray FillArray(StringArray a, A... s) {
    return StringFillArray(a, s...);
  }
  static StringArray Promote(StringArray a, int n) { return StringPromote(a, n); }
  // EXPECT_EQ on two results compares addresses, so the expected side has to come from value() or
  // from the very pointer stored, not from an equal literal.
  template <class... I>
  static const char* Element(StringArray a, I... i) {
    return StringElement(a, i...);
  }
  template <class... I>
  static void SetElement(const char* x, StringArray a, I... i) {
    StringSetElement(x, a, i...);
  }
  static void Assign(StringArray a, StringArray b) { StringAssign(a, b); }
  static int Size(StringArray a, int i) { return StringSize(a, i); }
  static IntegerArray Sizes(StringArray a) { return StringSizes(a); }
  static int MatchingSizes(StringArray a, StringArray b) { return StringMatchingSizes(a, b); }
  static int NrElements(StringArray a) { return StringNrElements(a); }
  static StringArray ReverseDims(StringArray a) { return StringReverseDims(a); }
  static StringArray TempCopy(StringArray a) { return StringTempCopy(a); }
  static void Print(StringArray a) { StringPrint(a); }
  static const char* Scalar(StringArray a) { return StringScalar(a); }
  static StringArray Vector(StringArray a) { return StringVector(a); }
  static StringArray Matrix(StringArray a) { return StringMatrix(a); }
  static StringArray Transpose(StringArray a) { return StringTranspose(a); }
  static StringArray Symmetric(StringArray a) { return StringSymmetric(a); }
  static StringArray Subscript(StringArray a, std::span<const SubscriptEntry> s) {
    return StringSubscript(a, s);
  }
  static void SubscriptAssign(StringArray v, StringArray t, std::span<const SubscriptEntry> s) {
    StringSubscriptAssign(v, t, s);
  }
  static StringArray FieldSlice(RealArray a, std::size_t f) { return StringRecordFieldSlice(a, f); }
  static StringArray ArrayFieldSlice(RealArray a, std::size_t f) {
    return StringRecordArrayFieldSlice(a, f);
  }
};

using Families = ::testing::Types<double, std::int32_t, const char*>;

// The elements of an array as a vector, for comparisons.
template <class T>
std::vector<T> ElementsOf(Array<T> a) {
  // Copies the elements in storage order, whatever the shape, so a comparison of contents needs
  // SizesOf beside it to tell a 2 by 3 array from a 3 by 2 one. An array without elements gives an
  // empty vector.
  return std::vector<T>(a.data, a.data + Ops<T>::NrElements(a));
}

// Reads the sizes straight from the array's own fields, without calling Sizes or Size, so it can
// serve as an independent check of those operations. Rank 0 gives an empty vector.
template <class T>
std::vector<std::int32_t> SizesOf(Array<T> a) {
  return std::vector<std::int32_t>(a.dims, a.dims + a.ndims);
}

// An array of the given sizes whose element k holds value(k).
template <class T>
Array<T> Numbered(std::vector<std::int32_t> sizes) {
  // Both arguments are converted explicitly because AllocDims forwards exactly the types it is
  // given: without the casts a size_t and a vector would be passed on.
  Array<T> a = Ops<T>::AllocDims(std::int32_t(sizes.size()), std::span<const std::int32_t>(sizes));
  // The index k runs through storage and ignores the subscripts: sizes {2, 3} in the Real family
  // give 0.5 to 5.5. For String the array may hold at most 1000 elements, the number of texts;
  // sizes {10, 101} would already ask for index 1009.
  for (int k = 0; k < Ops<T>::NrElements(a); ++k) a.data[k] = Ops<T>::value(k);
  return a;
}

// Builds the expected contents from source indices, to be compared with ElementsOf on a result
// made from a Numbered array. Order and repeats are kept: {0, 2, 1} gives -3, 11, 4 for Integer. T
// cannot be deduced from the indices and has to be written at the call.
template <class T>
std::vector<T> Values(std::initializer_list<int> indices) {
  std::vector<T> v;
  for (int i : indices) v.push_back(Ops<T>::value(i));
  return v;
}

}  // namespace velkor::testing
