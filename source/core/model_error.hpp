// A model error: thrown by the error report once the message is out, caught
// only by the evaluation driver's trap. Unwinding releases what the frames in
// between hold (open files, marks). Nothing else in the runtime throws it.
#pragma once

namespace velkor {

struct ModelError {};

}  // namespace velkor
