// What every unit's library offers and needs, read from its file: the 44
// functions of the FMI 2.0 interface and no other name, and functions taken
// only from the system's own libraries, so that a host needs nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "host.hpp"
#include "lifecycle.hpp"
#include "support/image_interface.hpp"
#include "support/system.hpp"

namespace {

// The interface's functions, as the standard names them.
const std::set<std::string> InterfaceFunctions = {"fmi2GetTypesPlatform",
                                                  "fmi2GetVersion",
                                                  "fmi2SetDebugLogging",
                                                  "fmi2Instantiate",
                                                  "fmi2FreeInstance",
                                                  "fmi2SetupExperiment",
                                                  "fmi2EnterInitializationMode",
                                                  "fmi2ExitInitializationMode",
                                                  "fmi2Terminate",
                                                  "fmi2Reset",
                                                  "fmi2GetReal",
                                                  "fmi2GetInteger",
                                                  "fmi2GetBoolean",
                                                  "fmi2GetString",
                                                  "fmi2SetReal",
                                                  "fmi2SetInteger",
                                                  "fmi2SetBoolean",
                                                  "fmi2SetString",
                                                  "fmi2GetFMUstate",
                                                  "fmi2SetFMUstate",
                                                  "fmi2FreeFMUstate",
                                                  "fmi2SerializedFMUstateSize",
                                                  "fmi2SerializeFMUstate",
                                                  "fmi2DeSerializeFMUstate",
                                                  "fmi2GetDirectionalDerivative",
                                                  "fmi2EnterEventMode",
                                                  "fmi2NewDiscreteStates",
                                                  "fmi2EnterContinuousTimeMode",
                                                  "fmi2CompletedIntegratorStep",
                                                  "fmi2SetTime",
                                                  "fmi2SetContinuousStates",
                                                  "fmi2GetDerivatives",
                                                  "fmi2GetEventIndicators",
                                                  "fmi2GetContinuousStates",
                                                  "fmi2GetNominalsOfContinuousStates",
                                                  "fmi2SetRealInputDerivatives",
                                                  "fmi2GetRealOutputDerivatives",
                                                  "fmi2DoStep",
                                                  "fmi2CancelStep",
                                                  "fmi2GetStatus",
                                                  "fmi2GetRealStatus",
                                                  "fmi2GetIntegerStatus",
                                                  "fmi2GetBooleanStatus",
                                                  "fmi2GetStringStatus"};

// The system's own libraries, by file name (Windows compares them without
// regard to case).
std::set<std::string> systemLibraries() {
  // These entries must be lower case: an import passes through folded before it is looked up here,
  // so an entry with a capital letter would never match.
  if (testsupport::OnWindows()) return {"kernel32.dll", "msvcrt.dll", "shlwapi.dll"};
  // The names carry their version suffix and are matched exactly, so an import of libm.so without
  // the .6 would count as foreign. The dynamic loader stands in the list beside the C and maths
  // libraries because a unit may name it as a dependency too.
  return {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"};
}

// Works on its own copy, so the caller still has the name as the image spells it for the failure
// message.
std::string folded(std::string name) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold. Elsewhere the case of a file name counts, and the name
  // stays as it is.
  if (testsupport::OnWindows())
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// Units built for a sanitizer take its runtime library as well, on purpose;
// what ships is the plain build, which this test checks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizerRuntimeLinked = true;
#else
// Defined in both branches so that the test body compiles in either build. The macros tell how
// this test file is compiled, so the flag speaks for the units only while both are built with the
// same options.
constexpr bool SanitizerRuntimeLinked = false;
#endif

TEST(BinaryInterface, EachUnitExportsTheInterfaceAloneAndNeedsOnlyTheSystem) {
  // The skip leaves the whole test, the check of the exports included.
  if (SanitizerRuntimeLinked) GTEST_SKIP() << "units built for a sanitizer link its runtime";
  // A set swallows a name entered twice, so this count catches a slip in the list above before any
  // unit is measured against it.
  ASSERT_EQ(InterfaceFunctions.size(), 44u);
  const std::set<std::string> allowed = systemLibraries();
  // The fixture is not among the controllers, so its library is not checked here.
  for (const std::string& name : lifecycle::controllers()) {
    const std::string path = testhost::unitPath(name);
    const testsupport::ImageInterface image = testsupport::ReadImageInterface(path);
    // Ends the test at the first image that cannot be read; the expectations below let the
    // remaining units be checked.
    ASSERT_TRUE(image.read) << path;
    const std::set<std::string> exported(image.exported.begin(), image.exported.end());
    // The set comparison below cannot see repeats: 45 entries with one name twice still make a set
    // of 44.
    EXPECT_EQ(image.exported.size(), exported.size()) << path << ": a name exported twice";
    // Equality works both ways: a missing function fails as surely as an extra one, and the order
    // in the image does not matter.
    EXPECT_EQ(exported, InterfaceFunctions) << path;
    // With no imports the loop below would pass without having checked anything.
    EXPECT_FALSE(image.imported.empty()) << path;
    // Only membership is asked, so a unit need not use every allowed library. On Windows
    // KERNEL32.dll is looked up as kernel32.dll and found.
    for (const std::string& library : image.imported)
      EXPECT_TRUE(allowed.count(folded(library))) << path << " needs " << library;
  }
}

}  // namespace
