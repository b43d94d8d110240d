// Test support for the Modelica runtime: a message route that records what
// the runtime reports, and a fixture that starts every test on released
// scratch memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/model_error.hpp"
#include "core/scratch.hpp"
#include "core/thread_state.hpp"

namespace velkor::testing {

struct Captured {
  std::vector<std::string> information;
  std::vector<std::string> errors;
};

inline void Record(void* context, MessageKind kind, const char* text) {
  auto* captured = static_cast<Captured*>(context);
  (kind == MessageKind::Information ? captured->information : captured->errors).emplace_back(text);
}

// The text RuntimeAssert reports for a failed check.
inline std::string Assertion(const std::string& condition, const std::string& message) {
  return "  " + message + "\n  Failed condition: " + condition + "\n";
}

inline MessageRoute RouteTo(Captured& captured) {
  MessageRoute route;
  route.deliver = Record;
  route.context = &captured;
  return route;
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMarks(); }
  void TearDown() override { ResetMarks(); }

  // Runs `f` under a recording route; it must raise a model error. Returns
  // the assertion text of the report (its second line), or "" when the
  // report did not come.
  template <class F>
  std::string ErrorOf(F&& f) {
    Captured captured;
    {
      ScopedMessageRoute route(RouteTo(captured));
      EXPECT_THROW(std::forward<F>(f)(), ModelError);
    }
    return captured.errors.size() >= 2 ? captured.errors[1] : std::string();
  }

  // Runs `f` under a recording route and returns its information lines.
  template <class F>
  std::vector<std::string> InformationOf(F&& f) {
    Captured captured;
    {
      ScopedMessageRoute route(RouteTo(captured));
      std::forward<F>(f)();
    }
    return captured.information;
  }
};

}  // namespace velkor::testing
