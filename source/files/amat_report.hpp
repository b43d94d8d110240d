// How the matrix-file library reports: each failure formats its message, in
// the "C" locale, into the calling thread's message buffer, replacing what
// was there. Texts that a message inserts are bounded by their conversions,
// and the buffer bounds the whole, so a report never overruns.
#pragma once

#include <cstdint>

namespace velkor {

void amatReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports "Unexpected null-pointer" and returns amatNullPointer.
std::int32_t amatReportNullPointer();

// The text of the last system error (errno), for messages.
const char* amatSystemError();

// The text of a failed read: end of file or the system error.
const char* amatReadErrorText(bool endOfFile);

// The path of a write handle for messages; standard output has none.
const char* amatShownPath(const char* path);

inline constexpr const char* amatEndOfFileText = "End-Of-File reached.";

}  // namespace velkor
