// Text matrices: an optional comment line, the declaration "type name(r,c)",
// one line per matrix row (long rows go on over several lines), an empty
// line. Numbers are written in the "C" locale in fields of fixed width, so a
// column of a printed matrix lines up.
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.hpp"
#include "files/amat_put_formats.hpp"
#include "files/amat_report.hpp"

namespace velkor {

namespace {

// Each public writer packs its arguments into a TextMatrix and, for numbers, wraps the data in
// BlockRow or RowArray, so that one template per element type serves both memory layouts. The
// order is fixed: amatCheckWrite and the row pointer check come before any output, then start, the
// values with endRow after each row, and finish. A refused matrix therefore leaves nothing in the
// stream, while a failed output step ends the writer at once and leaves what was already written.
// Field widths that depend on the data are worked out in a pass over the values before the first
// one is printed.
constexpr const char* continuation = "\n    ";
constexpr std::int32_t integersPerLine = 7;
constexpr std::int32_t realsPerLine = 5;
// Tested after a value is written, so a line may pass it: mixed columns take 24 characters each,
// and the break comes at 72, after the third.
constexpr std::int32_t doubleLineLimit = 70;
// Inclusive on both sides; -100000 fills the seven characters of %7d exactly.
constexpr double smallIntegerLimit = 100000.0;     // written as %7d when integral
constexpr double integerColumnLimit = 10000000.0;  // a whole column as integers below it

// Expects a magnitude that is not negative; 0 gives 1, 300 gives 3. The 64-bit argument leaves
// room for 2147483648, the magnitude of the smallest 32-bit integer.
std::int32_t decimalDigits(std::int64_t magnitude) {
  std::int32_t digits = 1;
  for (; magnitude >= 10; magnitude /= 10) ++digits;
  return digits;
}

// The finite test is needed because an infinity equals its own trunc.
bool isIntegral(double value) { return std::isfinite(value) && value == std::trunc(value); }

// True also guarantees that the callers' cast to int is in range.
bool isSmallInteger(double value) {
  return isIntegral(value) && value >= -smallIntegerLimit && value <= smallIntegerLimit;
}

// Turns an infinity into the largest finite value of that sign, so that a number is printed
// instead of INF.
double limitTo(double value, double limit) {
  if (value >= limit) return limit;
  if (value <= -limit) return -limit;
  return value;  // NaN stays NaN
}

// The values of matrix row i, whatever the record's layout.
template <typename T>
struct BlockRow {
  const T* data;
  std::int32_t nrow;
  // Elements lie column by column: with nrow = 3, element (1,2) is data[1 + 2 * 3] = data[7]. The
  // casts come before the product so that it cannot overflow 32 bits.
  double at(std::int32_t i, std::int32_t j) const {
    return static_cast<double>(
        data[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * nrow]);
  }
  // One block has no row pointers to test; amatCheckWrite has already looked at the data pointer.
  bool complete(std::int32_t) const { return true; }
};
template <typename T>
struct RowArray {
  const T* const* rows;
  double at(std::int32_t i, std::int32_t j) const { return static_cast<double>(rows[i][j]); }
  // Must pass before at() is used, which follows rows[i] without a test.
  bool complete(std::int32_t nrow) const {
    for (std::int32_t i = 0; i < nrow; ++i)
      if (rows[i] == nullptr) return false;
    return true;
  }
};

// Borrows all its pointers and frees none, so it is cheap to pass by value. Its bool methods
// report nothing themselves; the writer turns a false into fail().
struct TextMatrix {
  AmatPutFile* file;
  const char* name;
  std::int32_t nrow;
  std::int32_t ncol;
  const char* comment;
  const char* const* rowComments;
  std::int32_t commentColumn;

  std::int32_t fail() const {
    return amatReportWriteError(file, name, nrow, ncol, amatSystemError());
  }

  bool start(const char* keyword) const {
    if (comment != nullptr && comment[0] != '\0' && !amatEmit(file->stream, "%s\n", comment))
      return false;
    return amatEmit(file->stream, "%s %s(%d,%d)\n", keyword, name, nrow, ncol);
  }

  // The row comment of row i and the row's line end.
  bool endRow(std::int32_t i) const {
    std::FILE* stream = file->stream;
    if (rowComments != nullptr) {
      const char* text = rowComments[i] != nullptr ? rowComments[i] : "";
      // The column is counted from the end of the last value, not from the start of the line: 5
      // gives four blanks and then "# ". A null entry still gets its "# ". With 0 or less the text
      // goes out unchanged, without mark or escapes.
      if (commentColumn > 0) {
        if (!amatEmit(stream, "%*s# ", commentColumn - 1, "") || !amatEmitEscaped(stream, text))
          return false;
      } else if (!amatEmit(stream, "%s", text)) {
        return false;
      }
    }
    return amatEmit(stream, "\n");
  }

  // The empty line that ends every matrix.
  bool finish() const { return amatEmit(file->stream, "\n"); }
};

// `data` serves only the null check, the values are read through `rows`; for a row array both are
// the same pointer.
template <typename Rows>
std::int32_t putRealText(TextMatrix m, const void* data, Rows rows) {
  if (const std::int32_t code = amatCheckWrite(m.file, m.name, m.nrow, m.ncol, data);
      code != amatOk)
    return code;
  // Without columns no row is read, so null row pointers are accepted then.
  if (m.ncol > 0 && !rows.complete(m.nrow)) return amatReportNullPointer();
  if (!m.start("float")) return m.fail();
  // A matrix without columns gets no row lines and no row comments, just its declaration and the
  // closing empty line.
  for (std::int32_t i = 0; i < m.nrow && m.ncol > 0; ++i) {
    for (std::int32_t j = 0; j < m.ncol; ++j) {
      const double value = limitTo(rows.at(i, j), static_cast<double>(FLT_MAX));
      // Both forms take 15 characters: a blank, seven digits and seven blanks, or a blank and
      // %14.7E. Changing one without the other would shift the columns.
      const bool ok = isSmallInteger(value)
                          ? amatEmit(m.file->stream, " %7d       ", static_cast<int>(value))
                          : amatEmit(m.file->stream, " %14.7E", value);
      if (!ok) return m.fail();
      // Breaks only when more values follow: five columns stay on one line, six break once after
      // the fifth.
      if ((j + 1) % realsPerLine == 0 && j + 1 < m.ncol &&
          !amatEmit(m.file->stream, "%s", continuation))
        return m.fail();
    }
    if (!m.endRow(i)) return m.fail();
  }
  return m.finish() ? amatOk : m.fail();
}

// A column whose values are all integers below ten million is printed as
// integers in one width; other values each in the form that suits them.
template <typename Rows>
std::int32_t putDoubleText(TextMatrix m, const void* data, Rows rows, bool limited) {
  if (const std::int32_t code = amatCheckWrite(m.file, m.name, m.nrow, m.ncol, data);
      code != amatOk)
    return code;
  if (m.ncol > 0 && !rows.complete(m.nrow)) return amatReportNullPointer();
  // Both passes read through this, so the widths are measured on the same limited values that are
  // printed later.
  const auto valueAt = [&](std::int32_t i, std::int32_t j) {
    const double value = rows.at(i, j);
    return limited ? limitTo(value, DBL_MAX) : value;
  };
  // Digits of an integer column, 0 for a column of mixed values.
  auto* widths = static_cast<std::int32_t*>(
      std::malloc(static_cast<std::size_t>(m.ncol > 0 ? m.ncol : 1) * sizeof(std::int32_t)));
  if (widths == nullptr)
    return amatReportWriteError(m.file, m.name, m.nrow, m.ncol, "not enough memory\n");
  for (std::int32_t j = 0; j < m.ncol; ++j) {
    std::int32_t digits = 1;
    // The first value that does not fit sets digits to 0, which also ends the loop. A column
    // without rows keeps 1.
    for (std::int32_t i = 0; i < m.nrow && digits > 0; ++i) {
      const double value = valueAt(i, j);
      if (isIntegral(value) && std::fabs(value) < integerColumnLimit) {
        const std::int32_t d = decimalDigits(static_cast<std::int64_t>(std::fabs(value)));
        if (d > digits) digits = d;
      } else {
        digits = 0;
      }
    }
    widths[j] = digits;
  }
  std::int32_t code = amatOk;
  if (!m.start("double")) code = m.fail();
  for (std::int32_t i = 0; code == amatOk && i < m.nrow && m.ncol > 0; ++i) {
    std::int32_t lineLength = 0;
    for (std::int32_t j = 0; code == amatOk && j < m.ncol; ++j) {
      const double value = valueAt(i, j);
      bool ok;
      if (widths[j] > 0) {
        // The extra place holds a sign: a column of -5, 12 and 300 has 3 digits, so it is printed
        // with %4d after a blank, 5 characters in all.
        ok = amatEmit(m.file->stream, " %*d", widths[j] + 1, static_cast<int>(value));
        lineLength += widths[j] + 2;
      } else {
        ok = isSmallInteger(value)
                 ? amatEmit(m.file->stream, " %7d                ", static_cast<int>(value))
                 : amatEmit(m.file->stream, " %23.16E", value);
        lineLength += 24;
      }
      // Columns of different widths share a line, so the break follows the characters written and
      // not a count of values. The new line has no indent beyond the blank that starts each value.
      if (ok && lineLength > doubleLineLimit && j + 1 < m.ncol) {
        ok = amatEmit(m.file->stream, "\n");
        lineLength = 0;
      }
      if (!ok) code = m.fail();
    }
    if (code == amatOk && !m.endRow(i)) code = m.fail();
  }
  if (code == amatOk && !m.finish()) code = m.fail();
  // Failures after the allocation set `code` instead of returning, so that every path reaches this
  // free.
  std::free(widths);
  return code;
}

}  // namespace

bool amatEmit(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int written = CLocaleVfprintf(stream, format, arguments);
  va_end(arguments);
  return written >= 0;
}

// `text` must not be null; the callers pass "" instead. Doubling the backslash keeps a stored
// backslash followed by n distinct from a line end.
bool amatEmitEscaped(std::FILE* stream, const char* text) {
  // Runs without escapes go out in one piece.
  while (*text != '\0') {
    const std::size_t run = std::strcspn(text, "\n\\");
    if (run > 0 && std::fwrite(text, 1, run, stream) != run) return false;
    text += run;
    // strcspn also stops at the zero byte; without this break an escape would be written for it
    // and the loop would step past the end.
    if (*text == '\0') break;
    if (std::fputs(*text == '\n' ? "\\n" : "\\\\", stream) == EOF) return false;
    ++text;
  }
  return true;
}

std::int32_t amatTextPutInteger(AmatPutFile* file, const char* name, std::int32_t nrow,
                                std::int32_t ncol, const std::int32_t* data, const char* comment,
                                const char* const* rowComments, std::int32_t commentColumn) {
  if (const std::int32_t code = amatCheckWrite(file, name, nrow, ncol, data); code != amatOk)
    return code;
  const TextMatrix m{file, name, nrow, ncol, comment, rowComments, commentColumn};
  // One field width for the whole matrix: the digits of the largest
  // magnitude, and one more for a sign when any value is negative.
  const auto count = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
  // 64 bits, because negating the smallest 32-bit integer would overflow in its own type.
  std::int64_t largest = 0;
  bool negative = false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t value = data[k];
    if (value < 0) negative = true;
    if ((value < 0 ? -value : value) > largest) largest = value < 0 ? -value : value;
  }
  // For -1 and 100 this is 3 + 1 = 4, even though the negative value is the shorter one. An empty
  // matrix gets 1, which is never used.
  const std::int32_t width = decimalDigits(largest) + (negative ? 1 : 0);
  if (!m.start("int")) return m.fail();
  const BlockRow<std::int32_t> rows{data, nrow};
  for (std::int32_t i = 0; i < nrow && ncol > 0; ++i) {
    for (std::int32_t j = 0; j < ncol; ++j) {
      if (!amatEmit(file->stream, " %*d", width, static_cast<int>(rows.at(i, j)))) return m.fail();
      if ((j + 1) % integersPerLine == 0 && j + 1 < ncol &&
          !amatEmit(file->stream, "%s", continuation))
        return m.fail();
    }
    if (!m.endRow(i)) return m.fail();
  }
  return m.finish() ? amatOk : m.fail();
}

std::int32_t amatTextPutReal(AmatPutFile* file, const char* name, std::int32_t nrow,
                             std::int32_t ncol, const float* data, const char* comment,
                             const char* const* rowComments, std::int32_t commentColumn) {
  return putRealText(TextMatrix{file, name, nrow, ncol, comment, rowComments, commentColumn}, data,
                     BlockRow<float>{data, nrow});
}

std::int32_t amatTextPutRealRows(AmatPutFile* file, const char* name, std::int32_t nrow,
                                 std::int32_t ncol, const float* const* rows, const char* comment,
                                 const char* const* rowComments, std::int32_t commentColumn) {
  return putRealText(TextMatrix{file, name, nrow, ncol, comment, rowComments, commentColumn}, rows,
                     RowArray<float>{rows});
}

// Infinities are limited to DBL_MAX here, whereas amatTextPutDoubleRows passes false and prints
// them as they are.
std::int32_t amatTextPutDouble(AmatPutFile* file, const char* name, std::int32_t nrow,
                               std::int32_t ncol, const double* data, const char* comment,
                               const char* const* rowComments, std::int32_t commentColumn) {
  return putDoubleText(TextMatrix{file, name, nrow, ncol, comment, rowComments, commentColumn},
                       data, BlockRow<double>{data, nrow}, true);
}

std::int32_t amatTextPutDoubleRows(AmatPutFile* file, const char* name, std::int32_t nrow,
                                   std::int32_t ncol, const double* const* rows,
                                   const char* comment, const char* const* rowComments,
                                   std::int32_t commentColumn) {
  return putDoubleText(TextMatrix{file, name, nrow, ncol, comment, rowComments, commentColumn},
                       rows, RowArray<double>{rows}, false);
}

// Each row on a line of its own; the declared width is the longest row (or
// the record's width when that is larger), so that a reader's line buffer
// holds every row.
std::int32_t amatTextPutChar(AmatPutFile* file, const char* name, std::int32_t nrow,
                             std::int32_t ncol, const char* const* rows, const char* comment) {
  // Checked with no columns and no data, because a null row array is allowed here and stands for
  // empty rows.
  if (const std::int32_t code = amatCheckWrite(file, name, nrow, 0, nullptr); code != amatOk)
    return code;
  std::size_t longest = 0;
  for (std::int32_t k = 0; rows != nullptr && k < nrow; ++k)
    if (rows[k] != nullptr && std::strlen(rows[k]) > longest) longest = std::strlen(rows[k]);
  std::int32_t declared = static_cast<std::int32_t>(longest);
  // Rows "ab" and "hello" declare 5 with ncol = 3 and 8 with ncol = 8. Without rows the width
  // stays 0 whatever ncol says.
  if (nrow != 0 && ncol > declared) declared = ncol;
  const TextMatrix m{file, name, nrow, declared, comment, nullptr, 0};
  if (!m.start("char")) return m.fail();
  for (std::int32_t k = 0; k < nrow; ++k) {
    // A null row still gets its line, so the number of lines agrees with the declared nrow.
    const char* row = rows != nullptr && rows[k] != nullptr ? rows[k] : "";
    if (!amatEmitEscaped(file->stream, row) || !amatEmit(file->stream, "\n")) return m.fail();
  }
  return m.finish() ? amatOk : m.fail();
}

}  // namespace velkor
