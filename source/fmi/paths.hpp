// The resources folder of an instance (with a process-wide fallback next to
// the unit's library) and the runtime-context slots that name the work
// arrays of the latest instantiation.
#pragma once

#include <cstdint>

#include "core/model_data.hpp"

namespace velkor {

// The path of a resources location: what follows "file://" when the
// location starts with "file:///", so that a POSIX path keeps its leading
// slash ("file:///tmp/r" gives "/tmp/r") and a drive letter loses the slash
// before it ("file:///C:/r" gives "C:/r"). Null for any other location.
const char* resourcesLocationPath(const char* location);

// Stores `path` with a trailing "/" (unless it ends in '/' or '\') in the
// block, at most ResourcesFolderSize - 2 characters; an empty or null path
// clears it. Without a block, the process-wide path is set or cleared.
void setResourcesPath(InstanceModelData* block, const char* path);
void setGlobalResourcesPath(const char* path);

// The block's folder when set; else the process-wide one (derived once from
// the unit's own path: two levels above its folder, then "resources/"), else
// "QuilletResources/".
const char* resourcesPath(const InstanceModelData* block);

// The runtime-context slots: the work arrays of the latest instantiation,
// read only as a fallback for a block without work arrays. Releasing an
// instance clears them when they still name its arrays.
void setCurrentUserArrays(double* duser, std::int32_t* iuser);
void clearCurrentUserArrays(const double* duser, const std::int32_t* iuser);
double* currentDUSER();
std::int32_t* currentIUSER();

}  // namespace velkor
