// The external libraries of a model: a model whose external functions live
// in other libraries lists those (a null-terminated list of UTF-8 paths; a
// path that starts with ".\" or "./" is relative to the unit's own folder),
// and every instance loads them when it is created and unloads them when it
// is freed. A library that cannot be loaded leaves its handle null, without
// a message; the instance is created all the same.
#pragma once

#include "fmi/instance.hpp"

namespace velkor {

// load true: for each entry without a handle yet, loads the library with the
// folder of its path (of the module path for an entry relative to the unit)
// searched first; the handle array (one per entry, C heap) is made on first
// use, and without memory for it nothing is loaded. load false: unloads
// every loaded library and releases the array (null afterwards). An absent
// or empty list does nothing.
void loadExternalLibraries(const char* const* list, void*& handles, bool load,
                           const char* modulePath);

// The handle of entry `index` (null when not loaded or out of range).
void* externalLibraryHandle(const char* const* list, const void* handles, std::size_t index);

// What instantiation calls once the instance exists, with the model's list.
void fmiLoadExternalLibraries(ModelInstance& instance, const char* const* list);
// What freeing calls before the instance record is released.
void fmiUnloadExternalLibraries(ModelInstance& instance, const char* const* list);

}  // namespace velkor
