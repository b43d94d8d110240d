// The bodies that generated code has for the Modelica functions wrapping
// some external functions: each calls its externals and returns the several
// outputs as one record. Strings and arrays live in the calling thread's
// scratch memory.
#pragma once

#include <cstdint>

#include "modelica/array.hpp"

namespace velkor {

struct ReadLineResult {
  const char* line;
  std::int32_t endOfFile;
};
ReadLineResult ModelicaInternal_readLineWrapper(const char* fileName, std::int32_t lineNumber);

// All lines of the file as a String vector.
StringArray ModelicaInternal_readFileWrapper(const char* fileName);

struct GetenvResult {
  const char* content;
  std::int32_t exist;
};
// Runs as a generated function body: its name is on the stack of function
// names while it runs, so that an error report names it.
GetenvResult ModelicaInternal_getenv(const char* name, std::int32_t convertToSlash);

// The nFiles entry names of the folder as a String vector.
StringArray ModelicaInternal_readDirectoryWrapper(const char* directory, std::int32_t nFiles);

}  // namespace velkor
