// Text matrices as read: "#" comments and any white space before a
// declaration "type name(rows,columns)" and between numbers, numbers in any
// syntax of the "C" locale, and char rows one per line with "\n" and "\\"
// escapes. The reader accepts more spacing than the writer produces.
#include <cstdlib>
#include <cstring>

#include "core/c_locale.hpp"
#include "files/amat_elements.hpp"
#include "files/amat_get_formats.hpp"
#include "files/amat_report.hpp"

namespace velkor {

namespace {

// Reads a matrix from a text stream in two steps: amatTextGetHeader takes the declaration line and
// fills type, dimensions and name, and amatTextGetData then reads the elements into storage that
// matrix->data must already point to. Numbers pass through nextValue, which skips white space and
// comments before each one, while char rows are taken line by line and treat a # as text. The
// stream position links the two steps, so the header must be read first and nothing else may read
// in between. A failure is reported where it is found and ends the read.
constexpr std::size_t declarationLength = 199;
// A type word of at most 10 characters and a name of at most amatNameLength.
constexpr const char* declarationFormat = "%10s %100[^( \t](%d,%d)";
// The width in the format is a literal, so a change of amatNameLength has to be made there as
// well; this stops the build until both agree.
static_assert(amatNameLength == 100, "the declaration format bounds the name");

std::int32_t reportHeaderRead(const AmatGetFile* file, std::int32_t code, const char* reason) {
  amatReport("Error reading matrix header from file \"%.400s\":\n%.400s\n", file->path, reason);
  return code;
}

// Reads at most `capacity` - 1 characters up to and including a line end
// into `line` and terminates it; the count read (NUL bytes included).
std::size_t readLine(std::FILE* stream, char* line, std::size_t capacity) {
  std::size_t count = 0;
  while (count + 1 < capacity) {
    const int c = std::fgetc(stream);
    if (c == EOF) break;
    line[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[count] = '\0';
  return count;
}

void dropRestOfLine(std::FILE* stream) {
  for (int c = std::fgetc(stream); c != EOF && c != '\n'; c = std::fgetc(stream)) {
  }
}

// "\n" back to a line end and "\\" to one backslash, in place; any other
// backslash stays.
void undoEscapes(char* text) {
  // `out` never gets ahead of `in`, because an escape shrinks two characters to one, so no unread
  // character is overwritten.
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (in[0] == '\\' && (in[1] == 'n' || in[1] == '\\')) {
      *out++ = in[1] == 'n' ? '\n' : '\\';
      // The second character of the escape is used up here. Without this step two backslashes and
      // an n would give a backslash, a line end and an n instead of a backslash and an n.
      ++in;
    } else {
      *out++ = *in;
    }
  }
  *out = '\0';
}

std::int32_t reportNumericData(const AmatGetFile* file, const AmatMatrix* m) {
  amatReport("Error when reading numeric data of matrix \"%.400s(%d,%d)\" from file\n\"%.400s\"\n",
             NullToEmpty(m->name), m->nrow, m->ncol, file->path);
  // The end-of-file flag is set when the scan itself ran into the end, as with a lone minus sign
  // as the last character; a word such as abc gives amatReadError.
  return std::feof(file->stream) != 0 ? amatEndOfFile : amatReadError;
}

// The next number, after white space and comments.
template <typename T>
std::int32_t nextValue(AmatGetFile* file, const AmatMatrix* m, T* value) {
  if (amatSkipComments(file) != amatOk) return amatReadError;  // its message stands
  int scanned;
  if constexpr (std::is_same_v<T, float>) {
    scanned = CLocaleFscanfFloat(file->stream, value);
  } else {
    scanned = CLocaleFscanfDouble(file->stream, value);
  }
  return scanned == 1 ? amatOk : reportNumericData(file, m);
}

// The text runs row by row but the block is stored column by column, so neighbours in a row land
// nrow elements apart. With 2 rows and 3 columns the six numbers go to elements 0, 2, 4, 1, 3, 5.
template <typename Delivered>
std::int32_t readTextBlock(AmatGetFile* file, AmatMatrix* m) {
  auto* block = static_cast<Delivered*>(m->data);
  const auto nrow = static_cast<std::size_t>(m->nrow);
  for (std::size_t i = 0; i < nrow; ++i) {
    for (std::size_t j = 0; j < static_cast<std::size_t>(m->ncol); ++j) {
      Delivered& element = block[i + j * nrow];
      if constexpr (std::is_same_v<Delivered, float>) {
        if (const std::int32_t code = nextValue(file, m, &element); code != amatOk) return code;
      } else {
        double value;
        if (const std::int32_t code = nextValue(file, m, &value); code != amatOk) return code;
        element = convertElement<Delivered>(value);
      }
    }
  }
  return amatOk;
}

// Fills an array of row pointers, each of which must already have room for ncol elements. Reading
// starts at row nrowRead, so a matrix that comes in with nrowRead 2 keeps its rows 0 and 1.
template <typename Delivered>
std::int32_t readTextRows(AmatGetFile* file, AmatMatrix* m) {
  auto** rows = static_cast<Delivered**>(m->data);
  for (std::int32_t i = m->nrowRead; i < m->nrow; ++i) {
    for (std::int32_t j = 0; j < m->ncol; ++j) {
      double value;
      if (const std::int32_t code = nextValue(file, m, &value); code != amatOk) return code;
      rows[i][j] = convertElement<Delivered>(value);
    }
    // Counted only after the row is complete, so after a failure nrowRead tells how many leading
    // rows hold whole data.
    m->nrowRead = i + 1;
  }
  return amatOk;
}

}  // namespace

// On amatOk the next character is neither white space nor the start of a comment, and it is still
// unread. Running out of file is reported as an error, so a call fits only where more content is
// expected.
std::int32_t amatSkipComments(AmatGetFile* file) {
  if (file == nullptr) return amatReportNullPointer();
  std::FILE* stream = file->stream;
  for (;;) {
    int c = std::fgetc(stream);
    if (c == '#') {
      while (c != EOF && c != '\n') c = std::fgetc(stream);
      if (c == EOF) break;
      continue;
    }
    if (c == EOF) break;
    if (CLocaleIsSpace(c) != 0) continue;
    if (std::ungetc(c, stream) == EOF)
      return reportHeaderRead(file, amatReadError, amatSystemError());
    return amatOk;
  }
  if (std::ferror(stream) != 0) return reportHeaderRead(file, amatReadError, amatSystemError());
  return reportHeaderRead(file, amatEndOfFile, "End-of-File reached");
}

std::int32_t amatTextGetHeader(AmatGetFile* file, AmatMatrix* matrix, AmatNameBuffer& name) {
  if (file == nullptr || matrix == nullptr) return amatReportNullPointer();
  if (const std::int32_t code = amatSkipComments(file); code != amatOk) return code;
  char line[declarationLength + 1];
  // fgets takes the line end along with the declaration, so the rows of a char matrix start at the
  // following line.
  if (std::fgets(line, sizeof line, file->stream) == nullptr) {
    const bool atEnd = std::ferror(file->stream) == 0;
    return reportHeaderRead(file, atEnd ? amatEndOfFile : amatReadError, amatReadErrorText(atEnd));
  }
  char typeWord[11];
  std::int32_t nrow = 0;
  std::int32_t ncol = 0;
  const int items = CLocaleSscanf4(line, declarationFormat, typeWord, name, &nrow, &ncol);
  AmatType type = AmatType::voidMatrix;
  if (items == 4) {
    if (std::strcmp(typeWord, "int") == 0) type = AmatType::integerMatrix;
    if (std::strcmp(typeWord, "float") == 0) type = AmatType::realMatrix;
    if (std::strcmp(typeWord, "double") == 0) type = AmatType::doubleMatrix;
    if (std::strcmp(typeWord, "char") == 0) type = AmatType::charMatrix;
  }
  if (type == AmatType::voidMatrix) {
    amatReport(
        "Error scanning the following declaration on file \"%.400s\":\n%.400sExpected is: "
        "<type> <name> (<row_dimension>, <column_dimension>)\nwhere <type> is \"integer\", "
        "\"real\", \"double\" or \"char\" and\n<name> is the name of the matrix.\n",
        file->path, line);
    return amatReadError;
  }
  // Set before the name is compared, so after amatMismatch the record describes the matrix that
  // was found.
  matrix->type = type;
  matrix->nrow = nrow;
  matrix->ncol = ncol;
  // A name given by the caller is a demand on the file: it is compared and not replaced. With a
  // null name the record receives a malloc'ed copy, because `name` is only the caller's buffer.
  if (matrix->name != nullptr) {
    if (std::strcmp(name, matrix->name) != 0) {
      amatReport(
          "Error scanning the following declaration on file \"%.400s\":\n%.400sName of "
          "matrix is wrong, should be \"%.400s\".\n",
          file->path, line, matrix->name);
      return amatMismatch;
    }
    return amatOk;
  }
  const std::size_t length = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(std::malloc(length));
  if (copy == nullptr) {
    amatReport(
        "Error when reading matrix from file \"%.400s\",\nbecause it is not possible to "
        "allocate storage for\nthe matrix name (length = %llu)\n:%.400s\n",
        file->path, static_cast<unsigned long long>(length), amatSystemError());
    return amatReadError;
  }
  std::memcpy(copy, name, length);
  matrix->name = copy;
  return amatOk;
}

std::int32_t amatTextGetData(AmatGetFile* file, AmatMatrix* matrix) {
  if (file == nullptr || matrix == nullptr) return amatReportNullPointer();
  switch (matrix->type) {
    case AmatType::integerMatrix:
    case AmatType::realMatrix:
    case AmatType::doubleMatrix:
    case AmatType::realRowMatrix:
    case AmatType::doubleRowMatrix:
      return amatTextGetNumeric(file, matrix);
    case AmatType::charMatrix:
      return amatReadTextChar(file, matrix);
    default:
      break;
  }
  amatReport("Error should never occur when reading file \"%.400s\"\n(matrix.type = %d).\n",
             file->path, static_cast<int>(matrix->type));
  return amatReadError;
}

std::int32_t amatTextGetNumeric(AmatGetFile* file, AmatMatrix* matrix) {
  if (file == nullptr || matrix == nullptr) return amatReportNullPointer();
  switch (matrix->type) {
    case AmatType::integerMatrix:
      return readTextBlock<std::int32_t>(file, matrix);
    case AmatType::realMatrix:
      return readTextBlock<float>(file, matrix);
    case AmatType::doubleMatrix:
      return readTextBlock<double>(file, matrix);
    case AmatType::realRowMatrix:
      return readTextRows<float>(file, matrix);
    case AmatType::doubleRowMatrix:
      return readTextRows<double>(file, matrix);
    default:
      break;
  }
  amatReport("Error should never occur when reading file \"%.400s\"\n(matrix.type = %d).\n",
             file->path, static_cast<int>(matrix->type));
  return amatReadError;
}

// matrix->data must hold nrow pointers, whose old values are overwritten without being freed. On
// success each points to its own malloc'ed text and ncol becomes the longest length: (2,10) with
// the rows ab and abcd ends with ncol 4.
std::int32_t amatReadTextChar(AmatGetFile* file, AmatMatrix* matrix) {
  if (file == nullptr || matrix == nullptr) return amatReportNullPointer();
  const std::int32_t nrow = matrix->nrow;
  const std::int32_t ncol = matrix->ncol;
  // A row of ncol characters takes at most 2*ncol with its escapes; no line
  // is longer than what is left of the file.
  std::uint64_t capacity = 2 * static_cast<std::uint64_t>(ncol) + 2;
  // The buffer is bounded by the file, so a huge declared column count does not lead to a huge
  // allocation. With 3 columns the capacity is 8: six for the escaped text, two for line end and
  // terminator. With 1000 columns and 50 bytes left it is 52.
  const std::uint64_t remaining = amatRemainingBytes(file);
  if (remaining < capacity - 2) capacity = remaining + 2;
  auto* line = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (line == nullptr)
    return amatReportTextStorage(file, matrix, 2 * static_cast<std::uint64_t>(ncol) + 2);
  auto** texts = static_cast<char**>(matrix->data);
  const auto rows = static_cast<std::size_t>(nrow);
  // amatFinishTextRows frees every entry after a failure, so rows not yet reached must be null.
  for (std::size_t r = 0; r < rows; ++r) texts[r] = nullptr;
  std::int32_t code = amatOk;
  std::size_t widest = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t count = readLine(file->stream, line, static_cast<std::size_t>(capacity));
    // An empty line still counts 1 for its line end and becomes an empty row; 0 means that the
    // file ended or failed before the row began.
    if (count == 0) {
      code = amatReportTextData(file, matrix);
      break;
    }
    // The line end is looked for before the escapes are undone, so that an
    // escaped line end at the end of a cut line is not taken for it.
    if (line[count - 1] == '\n') {
      line[count - 1] = '\0';
    } else {
      dropRestOfLine(file->stream);
    }
    undoEscapes(line);
    const std::size_t length = std::strlen(line);
    texts[r] = static_cast<char*>(std::malloc(length + 1));
    if (texts[r] == nullptr) {
      code = amatReportTextStorage(file, matrix, length + 1);
      break;
    }
    std::memcpy(texts[r], line, length + 1);
    if (length > widest) widest = length;
  }
  std::free(line);
  return amatFinishTextRows(matrix, widest, code);
}

}  // namespace velkor
