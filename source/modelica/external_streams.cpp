// Reading and appending lines of text files.
#include "modelica/external_streams.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/c_locale.hpp"
#include "modelica/file_cache.hpp"
#include "modelica/utility.hpp"

namespace velkor {

namespace {

// The first characters of a line are kept on the stack; a longer line is
// read a second time from the file instead of growing a buffer.
constexpr std::size_t LineHeadSize = 200;

struct LineHead {
  char text[LineHeadSize];
  std::size_t length = 0;  // of the whole line, carriage return dropped
  fpos_t start{};          // where the line begins
  fpos_t next{};           // behind its line end
};

// Reads the line at the stream's position. False when the position could
// not be taken (errno set).
bool readLineHead(std::FILE* stream, LineHead& line) {
  if (std::fgetpos(stream, &line.start) != 0) return false;
  std::size_t count = 0;
  int last = EOF;
  for (int c = std::getc(stream); c != '\n' && c != EOF; c = std::getc(stream)) {
    if (count < LineHeadSize) line.text[count] = static_cast<char>(c);
    ++count;
    last = c;
  }
  if (last == '\r') --count;
  line.length = count;
  return std::fgetpos(stream, &line.next) == 0;
}

enum class LineCopy { Done, SeekFailed, ShortRead };

// Writes the line's text and terminator to `to`; a long line is read again
// from its start, and the stream is left behind its line end.
LineCopy copyLine(std::FILE* stream, const LineHead& line, char* to) {
  if (line.length <= LineHeadSize) {
    std::memcpy(to, line.text, line.length);
  } else {
    if (std::fsetpos(stream, &line.start) != 0) return LineCopy::SeekFailed;
    if (std::fread(to, 1, line.length, stream) != line.length) return LineCopy::ShortRead;
    if (std::fsetpos(stream, &line.next) != 0) return LineCopy::SeekFailed;
  }
  to[line.length] = '\0';
  return LineCopy::Done;
}

bool atEnd(std::FILE* stream) {
  if (std::feof(stream)) return true;
  const int c = std::getc(stream);
  if (c == EOF) return true;
  // One character read just now can always be pushed back.
  (void)std::ungetc(c, stream);
  return false;
}

}  // namespace

}  // namespace velkor

using namespace velkor;

extern "C" {

void ModelicaInternal_print(const char* string, const char* fileName) {
  const char* text = NullToEmpty(string);
  const char* name = NullToEmpty(fileName);
  if (name[0] == '\0') {
    ModelicaFormatMessage("%s\n", text);
    return;
  }
  OwnedFile file = OpenFileForAppend(name);
  errno = 0;
  int error = 0;
  if (std::fputs(text, file.get()) < 0 || std::fputc('\n', file.get()) == EOF)
    error = errno ? errno : EIO;
  // Closing writes what is still buffered: a full device shows here.
  if (std::fclose(file.release()) != 0 && error == 0) error = errno ? errno : EIO;
  if (error != 0)
    ModelicaFormatError("Error when writing string to file \"%s\":\n%s\n", name,
                        std::strerror(error));
}

int ModelicaInternal_countLines(const char* fileName) {
  OwnedFile file = OpenFileAtLine(fileName, 0);
  int lines = 0;
  int previous = '\n';
  for (int c = std::getc(file.get()); c != EOF; c = std::getc(file.get())) {
    if (previous == '\n') ++lines;
    previous = c;
  }
  return lines;
}

void ModelicaInternal_readFile(const char* fileName, const char** string, size_t nLines) {
  const char* name = NullToEmpty(fileName);
  OwnedFile file = OpenFileAtLine(name, 0);
  for (std::size_t i = 1; i <= nLines; ++i) {
    LineHead line;
    if (!readLineHead(file.get(), line))
      ModelicaFormatError("Error when reading line %lu from file\n\"%s\":\n%s\n",
                          static_cast<unsigned long>(i), name, std::strerror(errno));
    char* text = ModelicaAllocateStringWithErrorReturn(line.length);
    if (!text)
      ModelicaFormatError(
          "Not enough memory to allocate string for reading line %lu from file\n\"%s\".\n(this "
          "file contains %lu lines)\n",
          static_cast<unsigned long>(i), name, static_cast<unsigned long>(nLines));
    switch (copyLine(file.get(), line, text)) {
      case LineCopy::Done:
        break;
      case LineCopy::SeekFailed:
        ModelicaFormatError("Error when reading line %lu from file\n\"%s\":\n%s\n",
                            static_cast<unsigned long>(i), name, std::strerror(errno));
      case LineCopy::ShortRead:
        ModelicaFormatError("Error when reading line %lu from file\n\"%s\"\n",
                            static_cast<unsigned long>(i), name);
    }
    string[i - 1] = text;
  }
}

const char* ModelicaInternal_readLine(const char* fileName, int lineNumber, int* endOfFile) {
  const char* name = NullToEmpty(fileName);
  // Line numbers start at 1; the cache would otherwise count the line it
  // reads wrongly and hand later readers the wrong lines.
  if (lineNumber < 1)
    ModelicaFormatError("Error when reading line %i from file\n\"%s\":\n%s", lineNumber, name,
                        "Line numbers start at 1.");
  OwnedFile file = OpenFileAtLine(name, lineNumber - 1);
  if (atEnd(file.get())) {
    file.reset();
    CloseCachedFile(name);
    *endOfFile = 1;
    return ModelicaAllocateString(0);
  }
  LineHead line;
  errno = 0;
  char* text = nullptr;
  if (readLineHead(file.get(), line)) {
    text = ModelicaAllocateStringWithErrorReturn(line.length);
    if (text && copyLine(file.get(), line, text) != LineCopy::Done) text = nullptr;
  }
  if (!text) {
    const int error = errno;
    file.reset();
    CloseCachedFile(name);
    ModelicaFormatError("Error when reading line %i from file\n\"%s\":\n%s", lineNumber, name,
                        error != 0 ? std::strerror(error)
                                   : "Not enough memory to allocate string for reading line.");
  }
  CacheOpenFile(std::move(file), name, lineNumber);
  *endOfFile = 0;
  return text;
}

void ModelicaStreams_closeFile(const char* fileName) { CloseCachedFile(fileName); }

}  // extern "C"
