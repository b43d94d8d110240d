// Scratch memory of the runtime: per-thread bump buffers for Real, Integer,
// Size and String elements and simple strings, released in bulk by marks,
// and one process-wide set of static buffers ("Non") that is never released.
//
// Every allocator returns the old position and advances it by n elements.
// A request that would end at or past a buffer's end (so at most size - 1
// elements are usable at once), a negative request, or a request on a thread
// whose buffers cannot be created raises a model error through RuntimeAssert
// with the buffer's out-of-memory message; the position then stays where it
// was. Memory handed out is not cleared. Buffers come into being on a
// thread's first mark or allocation; operations on a thread without a record
// (the C heap refused it) allocate nothing and move no mark.
#pragma once

#include <cstdint>

#include "core/thread_state.hpp"

namespace velkor {

// Elements of the per-thread buffers.
inline constexpr std::int32_t RealBufferSize = 500000;
inline constexpr std::int32_t IntegerBufferSize = 50000;
inline constexpr std::int32_t SizeBufferSize = 50000;
inline constexpr std::int32_t StringBufferSize = 10000;
inline constexpr std::int32_t SimpleStringAreaSize = 10000;

// Elements of the static buffers.
inline constexpr std::int32_t RealBufferNonSize = 70000;
inline constexpr std::int32_t IntegerBufferNonSize = 500000;
inline constexpr std::int32_t SizeBufferNonSize = 500000;
inline constexpr std::int32_t StringBufferNonSize = 10000;
inline constexpr std::int32_t StaticStringAreaSize = 100000;

// Creates the calling thread's five buffers when its record exists and has
// none; the marks and the string area then start at the buffer starts. False
// when there is no record or the C heap refused a buffer (nothing is kept).
bool AllocThreadBuffers();

// Frees the record's buffers and nulls every buffer pointer of it; the
// function stack, state word and current block stay. Null is ignored.
void FreeThreadBuffers(RuntimeThreadState* state);
void FreeCurrentThreadBuffers();
// What the FMI layer calls when an instance is freed: the buffers of the
// thread that frees it go, whichever instances used them.
void FreeArrayMemory();

double* AllocReals(std::int32_t n);
std::int32_t* AllocIntegers(std::int32_t n);
std::int32_t* AllocSizes(std::int32_t n);
char** AllocStrings(std::int32_t n);

// The static family: process-wide, positions only grow.
double* AllocRealsNon(std::int32_t n);
std::int32_t* AllocIntegersNon(std::int32_t n);
std::int32_t* AllocSizesNon(std::int32_t n);
char** AllocStringsNon(std::int32_t n);

// Room for len characters and a terminator in the process-wide static string
// area, or null when it has no room (len + 1 would reach its end) or len is
// negative; the caller reports that.
char* AllocStaticString(std::int32_t len);
// Whether `text` lies inside the static string area.
bool InStaticStringArea(const char* text);

// Returns the current mark and opens a new one at the current positions.
Mark PushMark();
// Opens a new mark at the current positions and, when `mark` is given, moves
// its place there too (its previous part stays), so that what was allocated
// since it was taken survives its PopMark.
void UpdateMark(Mark* mark);
// Releases what was allocated since the innermost open mark; it stays open.
void ReleaseToPreviousMark();
// Releases everything after the mark's place and reinstates the enclosing
// mark. A mark taken while the thread had no buffers releases everything.
void PopMark(Mark mark);
// Releases all per-thread scratch memory, arrays and simple strings alike.
void ResetMarks();
// The same for a thread's record that the caller has at hand.
void ResetMarksOf(RuntimeThreadState& state);

// The simple-string area's position; null without buffers.
char* GetStringMark();
// Moves the position to p; null is ignored.
void SetStringMark(char* p);
// Releases the area down to buf but keeps the string str (copied down to buf
// when it lies between buf and the position); returns where str now is.
char* ReleaseStringsKeep(char* str, char* buf);

}  // namespace velkor
