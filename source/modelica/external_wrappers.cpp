// Generated bodies of the wrapping Modelica functions.
#include "modelica/external_wrappers.hpp"

#include "core/scratch.hpp"
#include "core/thread_state.hpp"
#include "modelica/array_construct.hpp"
#include "modelica/external_directories.hpp"
#include "modelica/external_environment.hpp"
#include "modelica/external_streams.hpp"

namespace velkor {

ReadLineResult ModelicaInternal_readLineWrapper(const char* fileName, std::int32_t lineNumber) {
  ReadLineResult result{};
  // The external writes through an int pointer, hence the local. It ends as 1, with an empty line,
  // when the file has fewer than lineNumber lines, and as 0 otherwise.
  int endOfFile = 0;
  result.line = ModelicaInternal_readLine(fileName, lineNumber, &endOfFile);
  result.endOfFile = endOfFile;
  return result;
}

StringArray ModelicaInternal_readFileWrapper(const char* fileName) {
  // Counting comes first because the reader fills a vector of known size; each of the two opens
  // the file for itself. "a\nb" counts 2 lines, an empty file 0, and then no line is read.
  const std::int32_t n = ModelicaInternal_countLines(fileName);
  StringArray lines = StringAllocVector(n);
  ModelicaInternal_readFile(fileName, lines.data, static_cast<size_t>(n));
  return lines;
}

GetenvResult ModelicaInternal_getenv(const char* name, std::int32_t convertToSlash) {
  // The calling protocol of generated bodies. An error unwinds past the
  // restoring steps; the error report has emptied the stack by then.
  RuntimeThreadState* state = GetThreadState();
  FunctionFrame frame{"ModelicaInternal_getenv", state ? state->functionStack : nullptr};
  const std::int32_t savedWord = state ? state->stateWord : 0;
  if (state) state->functionStack = &frame;
  GetenvResult result{};
  int exist = 0;
  ModelicaInternal_getenvImpl(name, convertToSlash, &result.content, &exist);
  result.exist = exist;
  // The frame is a local: it must be off the name stack before the return, or the thread's state
  // would point at a dead object.
  if (state) {
    state->functionStack = frame.previous;
    state->stateWord = savedWord;
  }
  return result;
}

StringArray ModelicaInternal_readDirectoryWrapper(const char* directory, std::int32_t nFiles) {
  // The vector is allocated ahead of the mark, so it is not among what PopMark gives back.
  StringArray names = StringAllocDims(1, nFiles);
  const Mark mark = PushMark();
  StringFill(names, "");
  ModelicaInternal_readDirectory(directory, nFiles, names.data);
  PopMark(mark);
  return names;
}

}  // namespace velkor
