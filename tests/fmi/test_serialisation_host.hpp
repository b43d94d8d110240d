// What the state-image tests share: the units by name, one instance with
// its host, and a state turned into an image and back through the C
// interface, as a host does it.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host.hpp"

namespace serialisation {

using testhost::Host;
using testhost::Unit;

using Image = std::vector<fmi2Byte>;

using testhost::guidOf;
using testhost::unitNamed;

// One instance of a unit and the host that made it.
struct Session {
  Unit& u;
  Host host;
  fmi2Type type;
  fmi2Component c = nullptr;

  Session(const std::string& name, fmi2Type kind, bool logging = false)
      : u(unitNamed(name)), type(kind) {
    c = u.fmi2Instantiate("image", kind, guidOf(name).c_str(), nullptr, &host.callbacks, 0,
                          logging ? 1 : 0);
    if (!c) throw std::runtime_error("instantiation of " + name + " failed");
  }
  ~Session() { free(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void free() {
    if (c) u.fmi2FreeInstance(c);
    c = nullptr;
  }
  fmi2Status set(fmi2ValueReference vr, double value) { return u.fmi2SetReal(c, &vr, 1, &value); }
  double get(fmi2ValueReference vr) {
    double value = -1;
    EXPECT_EQ(u.fmi2GetReal(c, &vr, 1, &value), fmi2OK) << host.all();
    return value;
  }
  // Set-up and initialisation; a co-simulation instance is then stepping.
  void start(double stopTime = 0) {
    ASSERT_EQ(u.fmi2SetupExperiment(c, 0, 0, 0, stopTime > 0, stopTime), fmi2OK) << host.all();
    ASSERT_EQ(u.fmi2EnterInitializationMode(c), fmi2OK) << host.all();
    ASSERT_EQ(u.fmi2ExitInitializationMode(c), fmi2OK) << host.all();
  }
  double time() {
    double t = -1;
    EXPECT_EQ(u.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &t), fmi2OK) << host.all();
    return t;
  }
  fmi2Status step(double h) { return u.fmi2DoStep(c, time(), h, fmi2True); }

  fmi2FMUstate take() {
    fmi2FMUstate state = nullptr;
    EXPECT_EQ(u.fmi2GetFMUstate(c, &state), fmi2OK) << host.all();
    return state;
  }
  void release(fmi2FMUstate& state) { EXPECT_EQ(u.fmi2FreeFMUstate(c, &state), fmi2OK); }

  // The image of `state` in a buffer of the size the unit asks for.
  Image image(fmi2FMUstate state) {
    std::size_t size = 0;
    EXPECT_EQ(u.fmi2SerializedFMUstateSize(c, state, &size), fmi2OK) << host.all();
    Image bytes(size);
    EXPECT_EQ(u.fmi2SerializeFMUstate(c, state, bytes.data(), bytes.size()), fmi2OK) << host.all();
    return bytes;
  }
  // The image of the instance as it stands.
  Image image() {
    fmi2FMUstate state = take();
    Image bytes = image(state);
    release(state);
    return bytes;
  }
  fmi2Status read(const Image& bytes, fmi2FMUstate& state) {
    return u.fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &state);
  }
  // Reads an image into a new state, sets it and releases the state.
  void restore(const Image& bytes) {
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(read(bytes, state), fmi2OK) << host.all();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(u.fmi2SetFMUstate(c, state), fmi2OK) << host.all();
    release(state);
  }
};

}  // namespace serialisation
