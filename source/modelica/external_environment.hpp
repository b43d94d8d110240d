// The process's environment, clock and id for external functions. The
// environment belongs to the process: a change is seen by every thread and
// instance. Failures are model errors.
#pragma once

extern "C" {

// content: a copy of the variable's value (with the system's folder
// separator turned into '/' when convertToSlash is 1) and exist 1; an empty
// string and exist 0 when it is not set.
void ModelicaInternal_getenvImpl(const char* name, int convertToSlash, const char** content,
                                 int* exist);
// Sets the variable for the process; with convertFromSlash 1 a copy of the
// value with '/' turned into the system's separator.
void ModelicaInternal_setenv(const char* name, const char* value, int convertFromSlash);
// The local time: month 1 to 12 and the full year.
void ModelicaInternal_getTime(int* ms, int* sec, int* min, int* hour, int* mday, int* mon,
                              int* year);
int ModelicaInternal_getpid(void);

}  // extern "C"
