// A model error: thrown by the error report once the message is out, caught
// only by the evaluation driver's trap. Unwinding releases what the frames in
// between hold (open files, marks). Nothing else in the runtime throws it.
#pragma once

namespace velkor {

// `lasting` marks an error that the values of the unknowns take no part in
// (a parameter that puts events too close together, say): evaluating again
// from other iterates, as homotopy does, only meets and reports it again.
struct ModelError {
  bool lasting = false;
};

}  // namespace velkor
