// External functions of the Modelica external-function interface for files
// and folders: status, creation, removal, renaming and copying, the full and
// temporary path names and the working directory.
//
// Every failure is a model error whose text ends with the C library's text
// for the error (it unwinds the model call and closes what the function
// held open). Returned strings are made in the calling thread's simple-string
// area, with the system's folder separator turned into '/'.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

// What a path names: 1 nothing, 2 a regular file, 3 a folder, 4 anything
// else. A path that cannot be examined is tried once more in a changed form:
// a drive name ("C:") with a backslash appended, or a path ending in a
// separator without it.
std::int32_t StatFileType(const char* path);

// In place: every backslash becomes a slash, and back. Where the system's
// separator is the slash, a backslash is an ordinary character and neither
// changes anything.
void SlashesToForward(char* text);
void SlashesToBackward(char* text);

// Longest path that these functions return or build.
inline constexpr std::size_t PathBufferSize = 1024;

}  // namespace velkor

extern "C" {

void ModelicaInternal_mkdir(const char* directoryName);
void ModelicaInternal_rmdir(const char* directoryName);
int ModelicaInternal_stat(const char* name);
void ModelicaInternal_rename(const char* oldName, const char* newName);
void ModelicaInternal_removeFile(const char* file);
// Copies a regular file to a name that does not exist yet. A failed read,
// write or close leaves no partial copy behind.
void ModelicaInternal_copyFile(const char* oldFile, const char* newFile);
// The absolute path of `name` (which need not exist).
const char* ModelicaInternal_fullPathName(const char* name);
// The name of a new, empty file in the folder for temporary files, created
// under a random name that no one else can have taken.
const char* ModelicaInternal_temporaryFileName(void);
void ModelicaInternal_chdir(const char* directoryName);
const char* ModelicaInternal_getcwd(int dummy);

}  // extern "C"
