// Line-oriented text files for external functions: counting, reading all
// lines or one line (over the file cache, so that reading line n + 1 after
// line n goes on from where line n ended), appending a line, and closing a
// file's cached stream.
//
// A line is the characters up to the next line feed or the end of the file,
// without the line feed and without one carriage return directly before the
// line end; a last line without a line feed is a line, an empty file has
// none. Failures are model errors that close the file first; a failed write
// or close of an appended line is one of them.
#pragma once

#include <cstddef>

extern "C" {

// With an empty file name the string is passed on as a message.
void ModelicaInternal_print(const char* string, const char* fileName);
int ModelicaInternal_countLines(const char* fileName);
// Fills string[0 .. nLines-1]; lines beyond the end of the file are empty.
void ModelicaInternal_readFile(const char* fileName, const char** string, size_t nLines);
// Line `lineNumber` (from 1) with endOfFile 0, or an empty string with
// endOfFile 1 when the file has fewer lines (its cached stream is then
// closed). A line number below 1 is a model error.
const char* ModelicaInternal_readLine(const char* fileName, int lineNumber, int* endOfFile);
void ModelicaStreams_closeFile(const char* fileName);

}  // extern "C"
