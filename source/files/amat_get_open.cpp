// Opening a matrix file for reading: the form is told by the first bytes
// ("#1" is text, anything else binary), the class matrix is read and checked,
// and its fourth row tells whether the file stores its matrices transposed.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "files/amat_get.hpp"
#include "files/amat_get_formats.hpp"
#include "files/amat_report.hpp"
#include "platform/directories.hpp"

namespace velkor {

namespace {

constexpr int byteOrderMark[3] = {0xEF, 0xBB, 0xBF};

const char* rowText(const AmatMatrix& m, std::int32_t row) {
  const char* text = static_cast<char* const*>(m.data)[row];
  return text != nullptr ? text : "";
}

std::int32_t reportCannotOpen(const char* path) {
  amatReport("Not possible to open file \"%.400s\": %.400s\n", path, amatSystemError());
  return amatOpenError;
}

// Streams here are read only: closing them loses nothing, so their result
// is not looked at.
std::int32_t reportFirstCharacter(const char* path, std::FILE* stream) {
  amatReport("Error reading first character from file \"%.400s\":\n%.400s\n", path,
             amatReadErrorText(std::ferror(stream) == 0));
  (void)std::fclose(stream);
  return amatOpenError;
}

// Opens the stream and tells the form; the stream stands after "#1" in a
// text file and at the first byte of a binary one.
std::int32_t openStream(const char* path, AmatGetFile* file) {
  errno = 0;
  std::FILE* stream = OpenFile(path, "r");
  if (stream == nullptr) return reportCannotOpen(path);
  int first = std::fgetc(stream);
  if (first == EOF) return reportFirstCharacter(path, stream);
  if (first == byteOrderMark[0]) {
    const int second = std::fgetc(stream);
    const bool mark = second == byteOrderMark[1] && std::fgetc(stream) == byteOrderMark[2];
    if (!mark) {
      // Not a byte-order mark: the file is read from its start again.
      (void)std::fclose(stream);
      stream = OpenFile(path, "r");
      if (stream == nullptr) return reportCannotOpen(path);
    }
    first = std::fgetc(stream);
    if (first == EOF) return reportFirstCharacter(path, stream);
  }
  if (first == '#') {
    const int version = std::fgetc(stream);
    if (version == EOF) {
      const bool atEnd = std::ferror(stream) == 0;
      amatReport("Error reading matrix header from file \"%.400s\":\n%.400s\n", path,
                 amatReadErrorText(atEnd));
      (void)std::fclose(stream);
      return atEnd ? amatReadError : amatOpenError;
    }
    if (version != '1') {
      amatReport(
          "Error reading format and version information in first line of \nfile "
          "\"%.400s\": \"#%.400s\" expected, but \"#%c\" found.\n",
          path, "1", version);
      (void)std::fclose(stream);
      return amatOpenError;
    }
    file->format = AmatFormat::amatTextFormat;
  } else {
    // A binary file is read from its first byte, in binary mode.
    (void)std::fclose(stream);
    stream = OpenFile(path, "rb");
    if (stream == nullptr) return reportCannotOpen(path);
    file->format = AmatFormat::amatBinFormat;
  }
  file->stream = stream;
  return amatOk;
}

// Reads the class matrix and checks class, version and storage order.
std::int32_t checkClass(AmatGetFile* file, const char* className, const char* version) {
  AmatMatrix& m = file->classMatrix;
  m = AmatMatrix{nullptr, 0, 0, AmatType::charMatrix, nullptr, 0, 0};
  const std::int32_t read = amatGetMatrix(file, &m, AmatType::voidMatrix, nullptr, 1);
  if (read != amatOk) {
    // A class matrix without elements came back with its name alone.
    if (read == amatFailure) std::free(const_cast<char*>(m.name));
    m = AmatMatrix{};
    if (read == amatFailure || read == amatMismatch) return amatFailure;
    return read == amatEndOfFile ? amatReadError : amatOpenError;
  }
  if (std::strcmp(m.name, "class") != 0 && std::strcmp(m.name, "Aclass") != 0) {
    amatReport(
        "Not possible to read matrices from file \"%.400s\",\nbecause the first matrix on "
        "file (=\"%.400s\")\nhas not the name \"class\" or \"Aclass\".\n",
        file->path, m.name);
    return amatMismatch;
  }
  if (m.nrow < 3) {
    amatReport(
        "Not possible to read matrices from file \"%.400s\",\nbecause matrix \"Aclass\" has "
        "less than 3 rows.\n(in the first row the class-name, in the second row\nthe "
        "version-number and in the third row the description text\nmust be stored)\n",
        file->path);
    return amatOpenError;
  }
  const char* required = className != nullptr ? className : "";
  if (std::strcmp(rowText(m, 0), required) != 0) {
    amatReport(
        "Not possible to read matrices from file \"%.400s\",\nbecause the class name (= "
        "\"%.400s\") does not correspond to\nthe required class name (= \"%.400s\").\nNote, "
        "that the class name is stored in the first row\nof the first matrix \"Aclass\" on "
        "file.\n",
        file->path, rowText(m, 0), required);
    return amatMismatch;
  }
  if (version != nullptr && std::strcmp(rowText(m, 1), version) != 0) {
    amatReport(
        "Not possible to read matrices from file \"%.400s\",\nbecause the version number  "
        "(= \"%.400s\") does not correspond to\nthe required version number (= \"%.400s\")."
        "\nNote, that the version number is stored in the second row\nof the first matrix "
        "\"Aclass\" on file.\n",
        file->path, rowText(m, 1), version);
    return amatEndOfFile;
  }
  file->transposed = m.nrow >= 4 && std::strcmp(rowText(m, 3), "binTrans") == 0 ? 1 : 0;
  return amatOk;
}

}  // namespace

std::uint64_t amatRemainingBytes(const AmatGetFile* file) {
  constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();
  if (file == nullptr || file->path == nullptr || file->stream == nullptr) return unknown;
  std::error_code error;
  std::uintmax_t size = 0;
  try {
    // Asked afresh each time: a file may grow while it is read.
    size = std::filesystem::file_size(file->path, error);
  } catch (...) {
    return unknown;
  }
  if (error) return unknown;
  const long position = std::ftell(file->stream);
  if (position < 0) return size;
  const auto at = static_cast<std::uintmax_t>(position);
  return size > at ? size - at : 0;
}

std::int32_t amatGetOpen(const char* path, const char* className, const char* version,
                         AmatGetFile* file) {
  if (file == nullptr || path == nullptr) return amatReportNullPointer();
  *file = AmatGetFile{};
  if (const std::int32_t code = openStream(path, file); code != amatOk) return code;
  const std::size_t length = std::strlen(path) + 1;
  file->path = static_cast<char*>(std::malloc(length));
  if (file->path == nullptr) {
    amatReport(
        "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for "
        "reading of matrices:\n%.400s\n",
        path, amatSystemError());
    (void)std::fclose(file->stream);
    file->stream = nullptr;
    return amatOpenError;
  }
  std::memcpy(file->path, path, length);
  if (className != nullptr && std::strcmp(className, "NoClass") == 0) return amatOk;
  const std::int32_t code = checkClass(file, className, version);
  if (code != amatOk) amatGetClose(file);
  return code;
}

void amatGetClose(AmatGetFile* file) {
  if (file == nullptr || file->stream == nullptr) return;
  (void)std::fclose(file->stream);
  std::free(file->path);
  // The class matrix is a char matrix: its rows, its array and its name.
  amatFreeMatrix(&file->classMatrix);
  file->stream = nullptr;
  file->path = nullptr;
}

}  // namespace velkor
