// The environment, the clock and the process id for external functions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "external_support.hpp"
#include "modelica/external_environment.hpp"
#include "modelica/external_wrappers.hpp"

using namespace velkor;
using namespace velkor::testing;

namespace {

constexpr const char* Variable = "VELKOR_EXTERNAL_TEST_VARIABLE";

class Environment : public ExternalTest {
 protected:
  void TearDown() override {
    testsupport::UnsetVariable(Variable);
    ExternalTest::TearDown();
  }
};

}  // namespace

TEST_F(Environment, VariablesAreSetAndRead) {
  testsupport::UnsetVariable(Variable);
  const GetenvResult absent = ModelicaInternal_getenv(Variable, 0);
  EXPECT_STREQ(absent.content, "");
  EXPECT_EQ(absent.exist, 0);

  // With conversion the value is stored with the system's separator and read
  // back with slashes; where the separator is '/' both stand as they are.
  const bool backslashes = testsupport::OnWindows();
  for (int convert : {0, 1}) {
    const bool converted = convert == 1 && backslashes;
    ModelicaInternal_setenv(Variable, "a/b\\c", convert);
    EXPECT_STREQ(std::getenv(Variable), converted ? "a\\b\\c" : "a/b\\c");
    const char* content = nullptr;
    int exist = 0;
    ModelicaInternal_getenvImpl(Variable, convert, &content, &exist);
    EXPECT_STREQ(content, converted ? "a/b/c" : "a/b\\c");
    EXPECT_EQ(exist, 1);
  }
  // Windows keeps no empty variables: setting one removes it.
  ModelicaInternal_setenv(Variable, "", 0);
  const GetenvResult empty = ModelicaInternal_getenv(Variable, 0);
  EXPECT_STREQ(empty.content, "");
  EXPECT_EQ(empty.exist, testsupport::OnWindows() ? 0 : 1);
}

TEST_F(Environment, ABadNameIsReported) {
  EXPECT_EQ(ErrorOf([] { ModelicaInternal_setenv("A=B", "x", 0); }),
            std::string("Not possible to set environment variable:\n") + std::strerror(EINVAL));
  EXPECT_EQ(ErrorOf([] { ModelicaInternal_setenv("", "x", 1); }),
            std::string("Not possible to set environment variable:\n") + std::strerror(EINVAL));
}

TEST_F(Environment, AValueWithoutRoomNamesTheFunctionInTheReport) {
  ASSERT_TRUE(testsupport::SetVariable(Variable, std::string(12000, 'v').c_str()));
  Recorder recorder;
  EXPECT_THROW(ModelicaInternal_getenv(Variable, 0), ModelError);
  const std::vector<std::string> errors = recorder.errors();
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[1], std::string("Not enough memory to allocate string for copying "
                                   "environment variable \"") +
                           Variable + "\".\n");
  EXPECT_EQ(errors[2], "The stack of functions is:");
  EXPECT_EQ(errors[3], "ModelicaInternal_getenv");
}

TEST_F(Environment, TheFunctionFrameIsRemovedAfterTheCall) {
  RuntimeThreadState* state = GetThreadState();
  FunctionFrame outer{"outer", state->functionStack};
  state->functionStack = &outer;
  state->stateWord = 7;
  ModelicaInternal_getenv(Variable, 0);
  EXPECT_EQ(state->functionStack, &outer);
  EXPECT_EQ(state->stateWord, 7);
  state->functionStack = outer.previous;
  state->stateWord = 0;
}

TEST_F(Environment, TimeIsLocalCalendarTime) {
  int ms, sec, min, hour, mday, mon, year;
  const std::time_t before = std::time(nullptr);
  ModelicaInternal_getTime(&ms, &sec, &min, &hour, &mday, &mon, &year);
  const std::time_t after = std::time(nullptr);
  std::tm t{};
  t.tm_sec = sec;
  t.tm_min = min;
  t.tm_hour = hour;
  t.tm_mday = mday;
  t.tm_mon = mon - 1;
  t.tm_year = year - 1900;
  t.tm_isdst = -1;
  const std::time_t read = std::mktime(&t);
  // std::time may read a coarser clock that turns to the next second a few
  // milliseconds after the precise one: a second's leeway on either side.
  EXPECT_GE(read, before - 1);
  EXPECT_LE(read, after + 1);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(ModelicaInternal_getpid(), static_cast<int>(getpid()));
}
