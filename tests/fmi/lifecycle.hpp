// A whole life cycle of one instance of a unit as a host runs it, one call
// at a time: instantiation, set-up, initialisation, closed-loop steps (the
// unit's own co-simulation steps, or a Model Exchange host's Euler steps
// with time and state events), a state taken, serialised, read back and set
// in the middle of the run, a directional derivative, terminate, reset, a
// second short run, terminate and release.
//
// The record of a run (time, outputs and states after every step) lets runs
// be compared bit for bit; the first call that fails (a null instance, or a
// status above fmi2Warning) ends the run, and what was obtained so far is
// released as a host releases it. The abuse tests drive it: with a failing
// allocator, on many threads, across loads and unloads.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host.hpp"

namespace lifecycle {

// The seven controllers.
inline const std::vector<std::string>& controllers() {
  static const std::vector<std::string> names = {"Corvel", "Dantry", "Elmsway", "Fennick",
                                                 "Garrow", "Hollin", "Istrel"};
  return names;
}

// What a host learns of a unit once: states, event indicators and outputs.
struct Shape {
  std::size_t nx = 0, nz = 0, ny = 0;
};

namespace detail {
// The count that a count-mismatch warning names ("..., should be N").
inline std::size_t namedCount(const testhost::Host& host, const std::string& argument) {
  for (const testhost::Message& m : host.messages) {
    if (m.text.find("argument " + argument + " = ") == std::string::npos) continue;
    const std::size_t at = m.text.find("should be ");
    if (at != std::string::npos) return std::stoul(m.text.substr(at + 10));
  }
  return 0;
}
}  // namespace detail

inline Shape learnShape(testhost::Unit& unit, const std::string& guid) {
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2ModelExchange, guid);
  Shape shape;
  if (!i.c) return shape;
  unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0);
  unit.fmi2EnterInitializationMode(i.c);
  unit.fmi2ExitInitializationMode(i.c);
  double probe[1];
  unit.fmi2GetNominalsOfContinuousStates(i.c, probe, 0);
  unit.fmi2GetEventIndicators(i.c, probe, 0);
  shape.nx = detail::namedCount(host, "nx");
  shape.nz = detail::namedCount(host, "ni");
  // Outputs are numbered from 0; the first reference beyond them is refused.
  while (shape.ny < 64) {
    const fmi2ValueReference vr = testhost::outputRef(static_cast<unsigned>(shape.ny));
    double y = 0;
    if (unit.fmi2GetReal(i.c, &vr, 1, &y) != fmi2OK) break;
    ++shape.ny;
  }
  return shape;
}

struct Outcome {
  std::vector<double> record;  // time, outputs and states after each step
  std::string failedCall;      // the first call that failed; empty when none did
  fmi2Status failedStatus = fmi2OK;
  int calls = 0;  // calls made, the release included
};

class Run {
 public:
  Run(testhost::Unit& unit, const std::string& guid, Shape shape, testhost::Host& host,
      fmi2Type type, double stopTime = 2)
      : u_(unit), guid_(guid), shape_(shape), host_(host), type_(type) {
    const bool cs = type == fmi2CoSimulation;
    const double h = cs ? 0.1 : 0.05;
    const int steps = static_cast<int>(stopTime / h + 0.5);
    add("fmi2Instantiate", [this] {
      c_ = u_.fmi2Instantiate("lifecycle", type_, guid_.c_str(), nullptr, &host_.callbacks,
                              fmi2False, fmi2False);
      return c_ ? fmi2OK : fmi2Error;
    });
    addStart(stopTime);
    for (int k = 0; k < steps; ++k) {
      addStep(h);
      if (k == steps / 2) addStateRoundTrip();
    }
    add("fmi2Terminate", [this] { return u_.fmi2Terminate(c_); });
    add("fmi2Reset", [this] { return u_.fmi2Reset(c_); });
    addStart(stopTime);
    for (int k = 0; k < 3; ++k) addStep(h);
    add("fmi2Terminate", [this] { return u_.fmi2Terminate(c_); });
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { release(); }

  // Makes the next call of the life cycle; false once it is over (after the
  // release, which follows the last call or the first failure).
  bool next() {
    if (released_) return false;
    if (at_ == calls_.size() || !outcome.failedCall.empty()) {
      release();
      return false;
    }
    const auto& [name, call] = calls_[at_++];
    ++outcome.calls;
    const fmi2Status status = call();
    if (status > fmi2Warning) {
      outcome.failedCall = name;
      outcome.failedStatus = status;
    }
    return true;
  }

  Outcome outcome;

 private:
  using Call = std::function<fmi2Status()>;
  void add(std::string name, Call call) { calls_.emplace_back(std::move(name), std::move(call)); }

  void addStart(double stopTime) {
    add("fmi2SetupExperiment", [this, stopTime] {
      time_ = 0;
      return u_.fmi2SetupExperiment(c_, fmi2False, 0, 0, fmi2True, stopTime);
    });
    add("fmi2SetReal", [this] { return setInput(1.0); });
    add("fmi2EnterInitializationMode", [this] { return u_.fmi2EnterInitializationMode(c_); });
    add("fmi2ExitInitializationMode", [this] { return u_.fmi2ExitInitializationMode(c_); });
    if (type_ == fmi2ModelExchange) {
      add("fmi2NewDiscreteStates", [this] { return iterateEvent(); });
      add("fmi2EnterContinuousTimeMode", [this] { return u_.fmi2EnterContinuousTimeMode(c_); });
    }
  }

  void addStep(double h) {
    if (type_ == fmi2CoSimulation) {
      add("fmi2DoStep", [this, h] {
        const fmi2Status status = u_.fmi2DoStep(c_, time_, h, fmi2True);
        time_ += h;
        return status > fmi2Warning ? status : recordAndFeed();
      });
    } else {
      add("Model Exchange step", [this, h] { return exchangeStep(h); });
    }
  }

  // A state taken, measured, serialised, read back into a new state and set:
  // the run goes on from the same point, so the record must not change.
  void addStateRoundTrip() {
    add("fmi2GetFMUstate", [this] { return u_.fmi2GetFMUstate(c_, &state_); });
    add("fmi2SerializedFMUstateSize",
        [this] { return u_.fmi2SerializedFMUstateSize(c_, state_, &imageSize_); });
    add("fmi2SerializeFMUstate", [this] {
      image_.assign(imageSize_, 0);
      return u_.fmi2SerializeFMUstate(c_, state_, image_.data(), image_.size());
    });
    add("fmi2DeSerializeFMUstate",
        [this] { return u_.fmi2DeSerializeFMUstate(c_, image_.data(), image_.size(), &copy_); });
    add("fmi2SetFMUstate", [this] { return u_.fmi2SetFMUstate(c_, copy_); });
    add("fmi2FreeFMUstate", [this] { return u_.fmi2FreeFMUstate(c_, &state_); });
    add("fmi2FreeFMUstate", [this] { return u_.fmi2FreeFMUstate(c_, &copy_); });
    if (shape_.nx > 0) {
      add("fmi2GetDirectionalDerivative", [this] {
        const fmi2ValueReference unknown = testhost::derivativeRef(0);
        const fmi2ValueReference known = testhost::stateRef(0);
        const double seed = 1;
        double derivative = 0;
        const fmi2Status status =
            u_.fmi2GetDirectionalDerivative(c_, &unknown, 1, &known, 1, &seed, &derivative);
        if (status <= fmi2Warning) outcome.record.push_back(derivative);
        return status;
      });
    }
  }

  fmi2Status setInput(double value) {
    const fmi2ValueReference vr = testhost::inputRef(0);
    return u_.fmi2SetReal(c_, &vr, 1, &value);
  }

  // Outputs and states into the record; the objective (y - 1)^2 of the last
  // output back into the input.
  fmi2Status recordAndFeed() {
    std::vector<fmi2ValueReference> vr(shape_.ny);
    std::vector<double> y(shape_.ny), x(shape_.nx);
    for (std::size_t k = 0; k < shape_.ny; ++k)
      vr[k] = testhost::outputRef(static_cast<unsigned>(k));
    fmi2Status status = u_.fmi2GetReal(c_, vr.data(), vr.size(), y.data());
    if (status > fmi2Warning) return status;
    if (type_ == fmi2ModelExchange && shape_.nx > 0) {
      status = u_.fmi2GetContinuousStates(c_, x.data(), x.size());
      if (status > fmi2Warning) return status;
    }
    outcome.record.push_back(time_);
    outcome.record.insert(outcome.record.end(), y.begin(), y.end());
    outcome.record.insert(outcome.record.end(), x.begin(), x.end());
    const double last = y.empty() ? 0 : y.back();
    return setInput((last - 1) * (last - 1));
  }

  fmi2Status iterateEvent() {
    info_ = {};
    info_.newDiscreteStatesNeeded = fmi2True;
    for (int n = 0; n < 50 && info_.newDiscreteStatesNeeded && !info_.terminateSimulation; ++n) {
      const fmi2Status status = u_.fmi2NewDiscreteStates(c_, &info_);
      if (status > fmi2Warning) return status;
    }
    return fmi2OK;
  }

  // One explicit Euler step of a Model Exchange host, shortened to meet an
  // announced time event; an event wherever an indicator changed sign.
  fmi2Status exchangeStep(double h) {
    const std::size_t nx = shape_.nx, nz = shape_.nz;
    std::vector<double> x(nx), dx(nx), z(nz), before(nz);
    fmi2Status status = u_.fmi2GetEventIndicators(c_, before.data(), nz);
    if (status > fmi2Warning) return status;
    double next = time_ + h;
    const bool timeEvent = info_.nextEventTimeDefined && info_.nextEventTime <= next;
    if (timeEvent) next = info_.nextEventTime;
    if ((status = u_.fmi2GetContinuousStates(c_, x.data(), nx)) > fmi2Warning) return status;
    if ((status = u_.fmi2GetDerivatives(c_, dx.data(), nx)) > fmi2Warning) return status;
    for (std::size_t k = 0; k < nx; ++k) x[k] += (next - time_) * dx[k];
    time_ = next;
    if ((status = u_.fmi2SetTime(c_, time_)) > fmi2Warning) return status;
    if ((status = u_.fmi2SetContinuousStates(c_, x.data(), nx)) > fmi2Warning) return status;
    if ((status = u_.fmi2GetEventIndicators(c_, z.data(), nz)) > fmi2Warning) return status;
    bool stateEvent = false;
    for (std::size_t k = 0; k < nz; ++k) stateEvent |= (z[k] > 0) != (before[k] > 0);
    fmi2Boolean enter = fmi2False, terminate = fmi2False;
    status = u_.fmi2CompletedIntegratorStep(c_, fmi2True, &enter, &terminate);
    if (status > fmi2Warning) return status;
    if (timeEvent || stateEvent || enter) {
      if ((status = u_.fmi2EnterEventMode(c_)) > fmi2Warning) return status;
      if ((status = iterateEvent()) > fmi2Warning) return status;
      if ((status = u_.fmi2EnterContinuousTimeMode(c_)) > fmi2Warning) return status;
    }
    return recordAndFeed();
  }

  // What the host holds goes back: the states, then the instance.
  void release() {
    if (released_) return;
    released_ = true;
    if (c_) {
      if (state_) u_.fmi2FreeFMUstate(c_, &state_);
      if (copy_) u_.fmi2FreeFMUstate(c_, &copy_);
      u_.fmi2FreeInstance(c_);
      ++outcome.calls;
      c_ = nullptr;
    }
  }

  testhost::Unit& u_;
  std::string guid_;
  Shape shape_;
  testhost::Host& host_;
  fmi2Type type_;
  std::vector<std::pair<std::string, Call>> calls_;
  std::size_t at_ = 0;
  bool released_ = false;
  fmi2Component c_ = nullptr;
  double time_ = 0;
  fmi2EventInfo info_{};
  fmi2FMUstate state_ = nullptr, copy_ = nullptr;
  std::size_t imageSize_ = 0;
  std::vector<char> image_;
};

// The whole life cycle on the calling thread.
inline Outcome runWhole(testhost::Unit& unit, const std::string& guid, Shape shape,
                        testhost::Host& host, fmi2Type type, double stopTime = 2) {
  Run run(unit, guid, shape, host, type, stopTime);
  while (run.next()) {
  }
  return run.outcome;
}

}  // namespace lifecycle
