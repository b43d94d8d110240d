// A short example host: loads each unit given on the command line (an
// unpacked .fmu folder), closes the loop around the objective
// sum_i (y_i - target_i)^2 by co-simulation for 300 s with default
// parameters, and prints where each controller settled.
//
//   demo_host <unit folder>...
//
// The controller's real outputs are its control signals; its one real input
// is the measured objective. Everything the host needs comes from the
// unit's modelDescription.xml.

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fmi/fmi2.hpp"

namespace {

constexpr double StopTime = 300.0;
constexpr double StepSize = 1.0 / 64.0;
constexpr double AveragingWindow = 10.0;
// How near the optimum the mean over the window must lie.
constexpr double Tolerance = 0.02;

struct Description {
  std::string name;
  std::string guid;
  fmi2ValueReference input = 0;
  std::vector<fmi2ValueReference> outputs;
};

std::string attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto start = element.find(key);
  if (start == std::string::npos) return {};
  const auto from = start + key.size();
  return element.substr(from, element.find('"', from) - from);
}

// Reads the GUID, the real input and the real outputs from the description.
bool readDescription(const std::string& folder, Description& d) {
  std::ifstream in(folder + "/modelDescription.xml");
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  const auto root = xml.find("<fmiModelDescription");
  if (root == std::string::npos) return false;
  const std::string head = xml.substr(root, xml.find('>', root) - root);
  d.guid = attribute(head, "guid");
  d.name = attribute(head, "modelName");
  bool haveInput = false;
  for (auto at = xml.find("<ScalarVariable"); at != std::string::npos;
       at = xml.find("<ScalarVariable", at + 1)) {
    const auto end = xml.find("</ScalarVariable>", at);
    const std::string variable = xml.substr(at, end - at);
    if (variable.find("<Real") == std::string::npos) continue;
    const auto reference =
        static_cast<fmi2ValueReference>(std::stoul(attribute(variable, "valueReference")));
    const std::string causality = attribute(variable, "causality");
    if (causality == "input") {
      d.input = reference;
      haveInput = true;
    } else if (causality == "output") {
      d.outputs.push_back(reference);
    }
  }
  return haveInput && !d.outputs.empty() && !d.guid.empty();
}

void logger(fmi2ComponentEnvironment, fmi2String instance, fmi2Status status, fmi2String category,
            fmi2String message, ...) {
  if (status == fmi2OK) return;
  std::va_list args;
  va_start(args, message);
  (void)std::fprintf(stderr, "[%s] %s %s: ", instance ? instance : "", category ? category : "",
                     status == fmi2Warning ? "warning" : "error");
  (void)std::vfprintf(stderr, message, args);
  (void)std::fputc('\n', stderr);
  va_end(args);
}

template <typename F>
F symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

// The optimum of each output: the first at 1, a second at -0.5.
double target(std::size_t i) { return i == 0 ? 1.0 : -0.5; }

// The functions of a unit that the loop calls.
struct Functions {
  decltype(&fmi2Instantiate) instantiate;
  decltype(&fmi2SetupExperiment) setup;
  decltype(&fmi2EnterInitializationMode) enterInit;
  decltype(&fmi2ExitInitializationMode) exitInit;
  decltype(&fmi2GetReal) getReal;
  decltype(&fmi2SetReal) setReal;
  decltype(&fmi2DoStep) doStep;
  decltype(&fmi2Terminate) terminate;
  decltype(&fmi2FreeInstance) freeInstance;
};

Functions functionsOf(void* library) {
  return {symbol<decltype(&fmi2Instantiate)>(library, "fmi2Instantiate"),
          symbol<decltype(&fmi2SetupExperiment)>(library, "fmi2SetupExperiment"),
          symbol<decltype(&fmi2EnterInitializationMode)>(library, "fmi2EnterInitializationMode"),
          symbol<decltype(&fmi2ExitInitializationMode)>(library, "fmi2ExitInitializationMode"),
          symbol<decltype(&fmi2GetReal)>(library, "fmi2GetReal"),
          symbol<decltype(&fmi2SetReal)>(library, "fmi2SetReal"),
          symbol<decltype(&fmi2DoStep)>(library, "fmi2DoStep"),
          symbol<decltype(&fmi2Terminate)>(library, "fmi2Terminate"),
          symbol<decltype(&fmi2FreeInstance)>(library, "fmi2FreeInstance")};
}

// Initialises the instance and closes the loop until StopTime; `sum` holds
// the outputs added up over the last AveragingWindow seconds, `averaged`
// how many steps they are. False when a call failed.
bool closeLoop(const Functions& f, fmi2Component c, const Description& d, std::vector<double>& sum,
               long& averaged) {
  bool failed = f.setup(c, fmi2False, 0.0, 0.0, fmi2True, StopTime) > fmi2Warning ||
                f.enterInit(c) > fmi2Warning || f.exitInit(c) > fmi2Warning;
  std::vector<double> y(d.outputs.size());
  sum.assign(d.outputs.size(), 0.0);
  averaged = 0;
  const long steps = std::lround(StopTime / StepSize);
  for (long k = 0; k < steps && !failed; ++k) {
    const double t = static_cast<double>(k) * StepSize;
    failed = f.getReal(c, d.outputs.data(), d.outputs.size(), y.data()) > fmi2Warning;
    double objective = 0;
    for (std::size_t i = 0; i < y.size(); ++i) objective += (y[i] - target(i)) * (y[i] - target(i));
    failed = failed || f.setReal(c, &d.input, 1, &objective) > fmi2Warning ||
             f.doStep(c, t, StepSize, fmi2True) > fmi2Warning;
    if (t >= StopTime - AveragingWindow) {
      for (std::size_t i = 0; i < y.size(); ++i) sum[i] += y[i];
      ++averaged;
    }
  }
  return !failed;
}

// Prints where the controller settled; false when a mean is not near its
// optimum.
bool reportSettled(const Description& d, const std::vector<double>& sum, long averaged) {
  bool settled = true;
  (void)std::printf("%-8s settled at", d.name.c_str());
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const double mean = sum[i] / static_cast<double>(averaged);
    (void)std::printf("  y%zu = %+.4f (optimum %+.1f)", i + 1, mean, target(i));
    settled = settled && std::fabs(mean - target(i)) <= Tolerance;
  }
  (void)std::printf("%s\n", settled ? "" : "  NOT SETTLED");
  return settled;
}

int runUnit(const std::string& folder) {
  Description d;
  if (!readDescription(folder, d)) {
    (void)std::fprintf(stderr, "%s: no usable modelDescription.xml\n", folder.c_str());
    return 1;
  }
  const std::string path = folder + "/binaries/linux64/" + d.name + ".so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    (void)std::fprintf(stderr, "%s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  const Functions f = functionsOf(library);
  const fmi2CallbackFunctions callbacks{logger, std::calloc, std::free, nullptr, nullptr};
  const std::string resources = "file://" + folder + "/resources";
  fmi2Component c = f.instantiate(d.name.c_str(), fmi2CoSimulation, d.guid.c_str(),
                                  resources.c_str(), &callbacks, fmi2False, fmi2False);
  if (!c) {
    (void)std::fprintf(stderr, "%s: instantiation failed\n", d.name.c_str());
    dlclose(library);
    return 1;
  }
  std::vector<double> sum;
  long averaged = 0;
  bool failed = !closeLoop(f, c, d, sum, averaged);
  if (failed)
    (void)std::fprintf(stderr, "%s: the run failed\n", d.name.c_str());
  else
    failed = !reportSettled(d, sum, averaged);
  f.terminate(c);
  f.freeInstance(c);
  dlclose(library);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    (void)std::fprintf(stderr, "usage: demo_host <unit folder>...\n");
    return 2;
  }
  int failures = 0;
  for (int i = 1; i < argc; ++i) failures += runUnit(argv[i]);
  return failures == 0 ? 0 : 1;
}
