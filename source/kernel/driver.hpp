// The evaluation driver: every evaluation of the model goes through it.
//
// `dsblock_instance` guards the block against re-entry, traps model errors
// (a `ModelError` never leaves it, nor does any other exception), sets up an
// initialisation call, runs the model's `evaluateEquations` once or several
// times to reach consistent restart conditions, steers global homotopy at
// initialisation and commits the result of a converged call. All results
// travel through the arguments: `demandLevel`, `computedLevel`, the vectors,
// the block and `qiErr` (QiErrCode). Both entries return 0.
#pragma once

#include <cstdint>

#include "core/model_data.hpp"

namespace velkor {

struct RuntimeThreadState;

// The plain DSblock entry: `dsblock_instance` on the process's shared default
// block (for a host instance without a block of its own; no unit has one).
// Calls are serialised, since that block is shared; a call made from inside
// a running evaluation on the same thread meets the re-entry guard instead.
int dsblock_(std::int32_t* demandLevel, std::int32_t* computedLevel, double* time, double* x,
             double* xd, double* u, double* dp, std::int32_t* ip, std::int32_t* lp, double* f,
             double* y, double* w, double* z, double* duser, std::int32_t* iuser, char** sp,
             std::int32_t* qiErr);

// The driver on the instance's own block. `reserved` is always 0.
int dsblock_instance(std::int32_t* demandLevel, std::int32_t* computedLevel, double* time,
                     double* x, double* xd, double* u, double* dp, std::int32_t* ip,
                     std::int32_t* lp, double* f, double* y, double* w, double* z, double* duser,
                     std::int32_t* iuser, char** sp, InstanceModelData& block, std::int32_t* qiErr,
                     std::int32_t reserved);

// `dsblock_instance` for a caller that has the calling thread's record at
// hand (the FMI layer has it from installing its message route), so that a
// model call looks it up once; null looks it up here.
int dsblockOnThread(std::int32_t* demandLevel, std::int32_t* computedLevel, double* time, double* x,
                    double* xd, double* u, double* dp, std::int32_t* ip, std::int32_t* lp,
                    double* f, double* y, double* w, double* z, double* duser, std::int32_t* iuser,
                    char** sp, InstanceModelData& block, std::int32_t* qiErr,
                    RuntimeThreadState* thread);

// The DUSER and IUSER of a block: its own arrays, or the runtime context's
// slots of the latest instantiation for a block without them (or null).
double* InstanceDuser(InstanceModelData* block);
std::int32_t* InstanceIuser(InstanceModelData* block);

// Most iterations one event may take before restart conditions count as
// failed to converge.
inline constexpr std::int32_t MaxEventIterations = 25;
inline constexpr double DefaultRelationEpsilon = 1e-10;

}  // namespace velkor
