// State images through the built units: an image restores the run in any
// instance of its unit; its size is that of the state asked about; a
// running image of a model without states loads in a fresh instance; images
// hold no address and no stray byte; cut, damaged, foreign and hostile
// images are refused and leave an existing state as it was, or load as a
// state that is safe to set, and parcel's own reports of them stay off the
// host's standard error; a unit whose one instance shares the default
// block takes parcel's memory from that instance's host.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "../fixture/fixture.hpp"
#include "core/model_data.hpp"
#include "core/work_arrays.hpp"
#include "files/parcel.hpp"
#include "kernel/delay_buffers.hpp"
#include "test_serialisation_host.hpp"

namespace {

using serialisation::Image;
using serialisation::Session;
using testhost::Allocator;
using velkor::ChangeCounter;

constexpr fmi2ValueReference reference(unsigned level, unsigned category, unsigned index) {
  return level << 28 | category << 24 | index;
}

namespace fx {
using namespace velkor::fixture;
constexpr fmi2ValueReference scenario = reference(0, 1, ScenarioNumber);
constexpr fmi2ValueReference p1 = reference(0, 1, P1);
constexpr fmi2ValueReference interval = reference(0, 1, Interval);
constexpr fmi2ValueReference eventTime = reference(0, 1, EventTime);
constexpr fmi2ValueReference x = reference(0, 2, Decaying);
constexpr fmi2ValueReference v = reference(0, 2, Travelled);
constexpr fmi2ValueReference u = reference(0, 5, InputU);
constexpr fmi2ValueReference y = reference(1, 4, RelationOutput);
constexpr fmi2ValueReference y2 = reference(1, 4, SecondOutput);
constexpr fmi2ValueReference ticks = reference(3, 6, Ticks);
}  // namespace fx

constexpr fmi2ValueReference corvelInput = reference(0, 5, 0);
constexpr fmi2ValueReference corvelOutputs[3] = {reference(1, 4, 0), reference(1, 4, 1),
                                                 reference(1, 4, 2)};

using Trace = std::vector<double>;

// The fixture's models for these tests:
//  - events: x' = -x, v' = p1, a clock of 0.125 counting ticks, a time event
//    at 0.8 (y2), relation u > 1 (y) on an input that rises with time;
//  - transport: u carried through a delay buffer at speed p1 (y2).
void configureEvents(Session& s) {
  ASSERT_EQ(s.set(fx::scenario, velkor::fixture::Events), fmi2OK);
  ASSERT_EQ(s.set(fx::p1, 2.0), fmi2OK);
  ASSERT_EQ(s.set(fx::interval, 0.125), fmi2OK);
  ASSERT_EQ(s.set(fx::eventTime, 0.8), fmi2OK);
}
void configureTransport(Session& s) {
  ASSERT_EQ(s.set(fx::scenario, velkor::fixture::Transport), fmi2OK);
  ASSERT_EQ(s.set(fx::p1, 4.0), fmi2OK);
}

// Co-simulation steps of 0.1 with the input u = 2t set before each, from the
// instance's time to `until`.
Trace runFixture(Session& s, double until) {
  Trace trace;
  while (s.time() < until - 0.05) {
    EXPECT_EQ(s.set(fx::u, 2 * s.time()), fmi2OK);
    EXPECT_EQ(s.step(0.1), fmi2OK) << s.host.all();
    for (fmi2ValueReference vr : {fx::x, fx::v, fx::y, fx::y2, fx::ticks})
      trace.push_back(s.get(vr));
    trace.push_back(s.time());
  }
  return trace;
}

// Corvel in a loop with the objective -(y - 3)^2, steps of 0.25.
Trace runCorvel(Session& s, int steps) {
  Trace trace;
  for (int n = 0; n < steps; ++n) {
    const double y = s.get(corvelOutputs[2]);
    EXPECT_EQ(s.set(corvelInput, -(y - 3) * (y - 3)), fmi2OK);
    EXPECT_EQ(s.step(0.25), fmi2OK) << s.host.all();
    for (fmi2ValueReference vr : corvelOutputs) trace.push_back(s.get(vr));
  }
  return trace;
}

// An image restores the run where it was taken, in a fresh instance, in a
// running one and in the instance it came from; the delay histories and the
// clock, time event and relation travel with it. The continuation is the one
// that an in-memory state gives, bit for bit.
TEST(StateImage, RestoresTheRunInAnyInstance) {
  for (const auto configure : {configureEvents, configureTransport}) {
    Session source("Fixture", fmi2CoSimulation);
    configure(source);
    source.start();
    runFixture(source, 0.6);
    fmi2FMUstate state = source.take();
    const Image image = source.image(state);
    ASSERT_EQ(source.u.fmi2SetFMUstate(source.c, state), fmi2OK);
    const Trace expected = runFixture(source, 1.5);
    source.release(state);

    source.restore(image);
    EXPECT_EQ(source.time(), 0.6);
    EXPECT_EQ(runFixture(source, 1.5), expected);

    Session fresh("Fixture", fmi2CoSimulation);
    fresh.restore(image);
    EXPECT_EQ(runFixture(fresh, 1.5), expected);

    Session running("Fixture", fmi2CoSimulation);
    configureEvents(running);
    running.start();
    runFixture(running, 0.3);
    running.restore(image);
    EXPECT_EQ(runFixture(running, 1.5), expected);

    Session terminated("Fixture", fmi2CoSimulation);
    terminated.start();
    ASSERT_EQ(terminated.u.fmi2Terminate(terminated.c), fmi2OK);
    terminated.restore(image);
    EXPECT_EQ(runFixture(terminated, 1.5), expected);
  }
  // The image of a terminated instance is a state like any other: set, it
  // leaves the instance terminated.
  Session ended("Fixture", fmi2CoSimulation);
  configureEvents(ended);
  ended.start();
  runFixture(ended, 0.3);
  ASSERT_EQ(ended.u.fmi2Terminate(ended.c), fmi2OK);
  const Image last = ended.image();
  Session running("Fixture", fmi2CoSimulation);
  configureEvents(running);
  running.start();
  running.restore(last);
  EXPECT_EQ(running.step(0.1), fmi2Error);
  EXPECT_TRUE(running.host.saw("model is terminated", fmi2Error)) << running.host.all();
}

// The size of an image is that of the state asked about, whichever was asked
// first: co-simulation gives a model without states one dummy state, which
// adds one value to each of X, F and the nominals of a running state. Each
// image fits a buffer of its own size and no smaller one.
TEST(StateImage, SizeIsThatOfTheStateAskedAbout) {
  Session fresh("Corvel", fmi2CoSimulation);
  Session running("Corvel", fmi2CoSimulation);
  running.start();
  runCorvel(running, 8);
  fmi2FMUstate before = fresh.take();
  fmi2FMUstate during = running.take();
  std::size_t sizes[4] = {};
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(running.u.fmi2SerializedFMUstateSize(running.c, during, &sizes[2 * round + 1]),
              fmi2OK);
    ASSERT_EQ(fresh.u.fmi2SerializedFMUstateSize(fresh.c, before, &sizes[2 * round]), fmi2OK);
  }
  EXPECT_EQ(sizes[1], sizes[0] + 3 * sizeof(double));
  EXPECT_EQ(sizes[2], sizes[0]);
  EXPECT_EQ(sizes[3], sizes[1]);

  for (auto [session, state, size] :
       {std::tuple{&fresh, before, sizes[0]}, std::tuple{&running, during, sizes[1]}}) {
    Image buffer(size);
    EXPECT_EQ(session->u.fmi2SerializeFMUstate(session->c, state, buffer.data(), size), fmi2OK);
    session->host.messages.clear();
    EXPECT_EQ(session->u.fmi2SerializeFMUstate(session->c, state, buffer.data(), size - 1),
              fmi2Error);
    EXPECT_TRUE(session->host.saw("fmi2SerializeFMUstate: parcel_dump failed", fmi2Error))
        << session->host.all();
  }
  Image small(sizes[0]);
  EXPECT_EQ(running.u.fmi2SerializeFMUstate(running.c, during, small.data(), small.size()),
            fmi2Error);
  fresh.release(before);
  running.release(during);
}

// The image of a running co-simulation instance of a model without states
// carries the dummy state: a fresh instance reads it and steps on exactly as
// the source does. The other way round, a state of a running instance takes
// up the image of a fresh one, and sends the instance back to the start.
TEST(StateImage, ModelWithoutStatesMovesBetweenFreshAndRunning) {
  Session source("Corvel", fmi2CoSimulation);
  source.start();
  runCorvel(source, 40);
  const Image image = source.image();
  const Trace expected = runCorvel(source, 40);

  Session fresh("Corvel", fmi2CoSimulation);
  const Image initial = fresh.image();
  fresh.restore(image);
  EXPECT_EQ(runCorvel(fresh, 40), expected);

  Session reference("Corvel", fmi2CoSimulation);
  reference.start();
  const Trace fromStart = runCorvel(reference, 20);
  fmi2FMUstate state = fresh.take();
  ASSERT_EQ(fresh.read(initial, state), fmi2OK) << fresh.host.all();
  ASSERT_EQ(fresh.u.fmi2SetFMUstate(fresh.c, state), fmi2OK);
  EXPECT_EQ(fresh.step(0.25), fmi2Error);
  EXPECT_TRUE(fresh.host.saw("Initialization must be finished", fmi2Error));
  fresh.start();
  EXPECT_EQ(runCorvel(fresh, 20), fromStart);
  fresh.release(state);
}

// Two equal runs in two instances that live side by side, so that none of
// their addresses are the same, give byte-equal images: an image holds no
// address and no byte left to chance. Reading an image and writing it again
// gives the same bytes.
TEST(StateImage, EqualRunsGiveEqualImages) {
  for (const auto configure : {configureEvents, configureTransport}) {
    Session first("Fixture", fmi2CoSimulation);
    Session second("Fixture", fmi2CoSimulation);
    for (Session* s : {&first, &second}) {
      configure(*s);
      s->start();
      runFixture(*s, 0.7);
    }
    const Image image = first.image();
    EXPECT_TRUE(image == second.image());

    Session other("Fixture", fmi2ModelExchange);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(other.read(image, state), fmi2OK) << other.host.all();
    EXPECT_TRUE(other.image(state) == image);
    other.release(state);
  }
  Session a("Corvel", fmi2CoSimulation);
  Session b("Corvel", fmi2CoSimulation);
  for (Session* s : {&a, &b}) {
    s->start();
    runCorvel(*s, 12);
  }
  EXPECT_TRUE(a.image() == b.image());
}

// A state taken in initialisation mode after an input was set carries that
// change: the instance that takes it up, from memory or from an image,
// evaluates with the new input at its next read, as its source does. The
// linearised scenario's y = 4x - v + u/2 at x = 1, v = 0: 4 before, and 5
// once u = 2.
TEST(StateImage, AnInputSetBeforeTheStateWasTakenReachesTheRestoredInstance) {
  for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    for (const bool fromImage : {false, true}) {
      SCOPED_TRACE(std::string(typeName(type)) + (fromImage ? ", image" : ", memory"));
      Session source("Fixture", type);
      ASSERT_EQ(source.set(fx::scenario, velkor::fixture::Linearised), fmi2OK);
      ASSERT_EQ(source.u.fmi2SetupExperiment(source.c, 0, 0, 0, 0, 0), fmi2OK);
      ASSERT_EQ(source.u.fmi2EnterInitializationMode(source.c), fmi2OK) << source.host.all();
      EXPECT_EQ(source.get(fx::y), 4.0);
      ASSERT_EQ(source.set(fx::u, 2.0), fmi2OK);
      fmi2FMUstate state = source.take();
      const Image bytes = source.image(state);

      Session target("Fixture", type);
      if (fromImage)
        target.restore(bytes);
      else
        ASSERT_EQ(target.u.fmi2SetFMUstate(target.c, state), fmi2OK) << target.host.all();
      EXPECT_EQ(target.get(fx::y), 5.0);
      EXPECT_EQ(source.get(fx::y), 5.0);
      source.release(state);
    }
  }
}

// A fixture image taken apart with the test's own parcel map of the unit's
// layout, and put together again after an edit: a hostile image that is
// otherwise well formed.
namespace layout = velkor::fixture;
constexpr std::size_t Levels =
    11;  // computedLevel, mode, terminatedByModel, resultGenerationOn, ...
constexpr std::size_t ModeLevel = 1, ResultGenerationLevel = 3;

struct FixtureImage {
  std::int32_t toleranceDefined, loggingOn;
  double tolerance;
  double X[layout::StateCount + 1], F[layout::StateCount + 1], DP[layout::ParameterCount + 1];
  double U[layout::InputCount + 1], Y[layout::OutputCount + 1], W[layout::AuxiliaryCount + 1];
  double Z[2 * layout::RelationCount + 1], nominals[layout::StateCount + 1], extraA[1], extraB[1];
  char* SP[1];
  double time;
  std::int32_t levels[Levels];
  std::uint64_t fixedStepCounter;
  double nextResultTime;
  std::int32_t dirDerUsesFMUstate;
  double DUSER[5];
  std::int32_t IUSER[11];
  velkor::parcel_bin block;
  std::vector<double> delays = std::vector<double>(2 * velkor::Buffersize);
  std::vector<unsigned char> blockBytes;

  velkor::parcel_node* map() {
    std::int32_t* l = levels;
    return velkor::parcel_map(
        "ifif#f#f#f#f#f#f#f#f#f#s#fiiiiiiiiiiiUfiS(fffff)S(iiiiiiiiiii)Bf#", &toleranceDefined,
        &tolerance, &loggingOn, X, 3, F, 3, DP, 8, U, 2, Y, 3, W, int(std::size(W)), Z, 7, nominals,
        3, extraA, 1, extraB, 1, SP, 1, &time, l, l + 1, l + 2, l + 3, l + 4, l + 5, l + 6, l + 7,
        l + 8, l + 9, l + 10, &fixedStepCounter, &nextResultTime, &dirDerUsesFMUstate, DUSER, IUSER,
        &block, delays.data(), int(delays.size()));
  }
  explicit FixtureImage(const Image& image) {
    velkor::parcel_node* tree = map();
    EXPECT_EQ(velkor::parcel_load(tree, velkor::PARCEL_MEM, image.data(), image.size()), 0);
    EXPECT_EQ(velkor::parcel_unpack(tree, 0), 1);
    velkor::parcel_free(tree);
    const auto* bytes = static_cast<const unsigned char*>(block.addr);
    blockBytes.assign(bytes, bytes + block.sz);
    velkor::parcel_hook().free(block.addr);
  }
  velkor::InstanceModelData head() const {
    velkor::InstanceModelData h;
    std::memcpy(&h, blockBytes.data(), sizeof h);
    return h;
  }
  void setHead(const velkor::InstanceModelData& h) { std::memcpy(blockBytes.data(), &h, sizeof h); }
  Image image() {
    block = velkor::parcel_bin{blockBytes.data(), static_cast<std::uint32_t>(blockBytes.size())};
    velkor::parcel_node* tree = map();
    EXPECT_EQ(velkor::parcel_pack(tree, 0), 0);
    std::size_t size = 0;
    EXPECT_EQ(velkor::parcel_dump(tree, velkor::PARCEL_GETSIZE, &size), 0);
    Image bytes(size);
    EXPECT_EQ(velkor::parcel_dump(tree, velkor::PARCEL_MEM | velkor::PARCEL_PREALLOCD,
                                  static_cast<void*>(bytes.data()), size),
              0);
    velkor::parcel_free(tree);
    return bytes;
  }
};

using Edit = void (*)(FixtureImage&);
template <typename Change>
void editHead(FixtureImage& i, Change change) {
  velkor::InstanceModelData h = i.head();
  change(h);
  i.setHead(h);
}

// A transport run at 0.6 (its delay ring in use) and its continuation.
struct TransportImage {
  Image image;
  Trace continuation;
};
const TransportImage& transportImage() {
  static const TransportImage made = [] {
    Session s("Fixture", fmi2CoSimulation);
    configureTransport(s);
    s.start();
    runFixture(s, 0.6);
    TransportImage t;
    t.image = s.image();
    t.continuation = runFixture(s, 1.2);
    return t;
  }();
  return made;
}

// A read that is refused changes nothing: a new state is not made (and
// nothing stays allocated), an existing one keeps its image.
void expectRefused(const Image& image, const std::string& message) {
  Session s("Fixture", fmi2CoSimulation);
  configureEvents(s);
  s.start();
  runFixture(s, 0.3);
  const long live = Allocator::live;
  fmi2FMUstate none = nullptr;
  EXPECT_EQ(s.read(image, none), fmi2Error);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Allocator::live, live);
  EXPECT_TRUE(s.host.saw("fmi2DeSerializeFMUstate: " + message, fmi2Error)) << s.host.all();

  fmi2FMUstate state = s.take();
  const Image before = s.image(state);
  EXPECT_EQ(s.read(image, state), fmi2Error);
  EXPECT_TRUE(s.image(state) == before);
  s.release(state);
}

// Values that would send an instance outside what it has, or hold it where
// it is, are refused after unpacking: modes outside the state machine,
// result generation (no unit has its records), a delay ring of another
// capacity or with an index outside its storage, texts without their end, a
// block of another size, a text where the closing null stands, a next
// result time that is not ahead, counters without room to count, a homotopy
// in progress that cannot end; a time, states, parameters, inputs, nominals,
// work values or a tolerance that are not finite.
TEST(StateImage, HostileValuesAreRefused) {
  struct Case {
    const char* what;
    Edit edit;
  };
  const Case cases[] = {
      {"mode beyond the last", [](FixtureImage& i) { i.levels[ModeLevel] = 8; }},
      {"negative mode", [](FixtureImage& i) { i.levels[ModeLevel] = -1; }},
      {"result generation", [](FixtureImage& i) { i.levels[ResultGenerationLevel] = 1; }},
      {"delay capacity",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) { h.delayBuffers[0].size += 1; });
       }},
      {"ring start past the end",
       [](FixtureImage& i) {
         editHead(
             i, [](velkor::InstanceModelData& h) { h.delayBuffers[0].first = velkor::Buffersize; });
       }},
      {"negative ring cursor",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) { h.delayBuffers[0].cursor = -1; });
       }},
      {"ring end far outside",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) { h.delayBuffers[0].last = 1 << 30; });
       }},
      {"endless resources path",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) {
           std::memset(h.resourcesFolder, 'r', sizeof h.resourcesFolder);
         });
       }},
      {"endless string variable",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) {
           std::memset(h.stringVariables, 's', sizeof h.stringVariables);
         });
       }},
      {"shorter block", [](FixtureImage& i) { i.blockBytes.resize(i.blockBytes.size() - 8); }},
      {"longer block", [](FixtureImage& i) { i.blockBytes.resize(i.blockBytes.size() + 8); }},
      {"text for the closing null",
       [](FixtureImage& i) {
         static char text[] = "text";
         i.SP[0] = text;
       }},
      {"next result time passed", [](FixtureImage& i) { i.nextResultTime = i.time - 1; }},
      {"next result time now", [](FixtureImage& i) { i.nextResultTime = i.time; }},
      {"negative count of parameter changes", [](FixtureImage& i) { i.IUSER[ChangeCounter] = -1; }},
      {"count of parameter changes without room",
       [](FixtureImage& i) { i.IUSER[ChangeCounter] = 0x7FFFFFFF; }},
      {"negative count of initial calls",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) { h.initCallCount = -1; });
       }},
      {"event iteration far past its limit",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) { h.eventIteration = 1000; });
       }},
      {"another limit of event iterations",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) { h.maxEventIterations = 1 << 30; });
       }},
      {"homotopy that does not step",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) {
           h.inHomotopy = 1;
           h.lambda = 0.5;
           h.lambdaStep = 0;
         });
       }},
      {"homotopy far from its way",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) {
           h.inHomotopy = 1;
           h.lambda = -1e300;
         });
       }},
      // What the instance runs from: finite numbers, as a host must give them.
      {"time not a number", [](FixtureImage& i) { i.time = std::nan(""); }},
      {"endless time", [](FixtureImage& i) { i.time = INFINITY; }},
      {"state not a number", [](FixtureImage& i) { i.X[0] = std::nan(""); }},
      {"parameter not a number", [](FixtureImage& i) { i.DP[1] = std::nan(""); }},
      {"input not a number", [](FixtureImage& i) { i.U[0] = -std::nan(""); }},
      {"endless parameter", [](FixtureImage& i) { i.DP[1] = INFINITY; }},
      {"endless state", [](FixtureImage& i) { i.X[1] = -INFINITY; }},
      {"nominal not a number", [](FixtureImage& i) { i.nominals[0] = std::nan(""); }},
      {"next time event not a number",
       [](FixtureImage& i) { i.DUSER[velkor::NextTimeEvent] = std::nan(""); }},
      {"endless fixed step", [](FixtureImage& i) { i.DUSER[velkor::FixedStepSize] = INFINITY; }},
      {"tolerance not a number",
       [](FixtureImage& i) {
         i.toleranceDefined = 1;
         i.tolerance = std::nan("");
       }},
      {"homotopy without a lambda",
       [](FixtureImage& i) {
         editHead(i, [](velkor::InstanceModelData& h) {
           h.inHomotopy = 1;
           h.lambdaAtFailure = std::nan("");
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureImage image(transportImage().image);
    c.edit(image);
    expectRefused(image.image(), "parcel_unpack failed");
  }
  // The unedited image is taken, so the refusals above are the edits'.
  FixtureImage plain(transportImage().image);
  Session s("Fixture", fmi2CoSimulation);
  s.restore(plain.image());
  EXPECT_EQ(runFixture(s, 1.2), transportImage().continuation);
}

// The tick numbers of the clocks are counts: found as the values of the
// block that grow by one over a tick of the event run's clock, each is
// refused negative, fractional or beyond counting, and taken as it was.
TEST(StateImage, TickNumbersAreCounts) {
  Session s("Fixture", fmi2CoSimulation);
  configureEvents(s);
  s.start();
  runFixture(s, 0.6);
  const Image before = s.image();
  runFixture(s, 0.7);  // the clock ticks at 0.625
  FixtureImage earlier(before), later(s.image());
  ASSERT_EQ(earlier.blockBytes.size(), later.blockBytes.size());
  std::vector<std::size_t> ticks;
  for (std::size_t at = sizeof(velkor::InstanceModelData); at + 8 <= earlier.blockBytes.size();
       at += 8) {
    double a = 0, b = 0;
    std::memcpy(&a, earlier.blockBytes.data() + at, 8);
    std::memcpy(&b, later.blockBytes.data() + at, 8);
    if (a >= 1 && a == std::floor(a) && b == a + 1) ticks.push_back(at);
  }
  ASSERT_FALSE(ticks.empty());
  for (const std::size_t at : ticks) {
    for (const double tick : {-3.0, 2.5, 1e300, std::nan("")}) {
      SCOPED_TRACE(tick);
      FixtureImage edited(before);
      std::memcpy(edited.blockBytes.data() + at, &tick, 8);
      expectRefused(edited.image(), "parcel_unpack failed");
    }
  }
  Session restored("Fixture", fmi2CoSimulation);
  restored.restore(FixtureImage(before).image());
  EXPECT_EQ(restored.time(), 0.6);
}

// An image may carry the switch that no unit sets: directional derivatives
// that save the whole instance before their evaluations and restore it
// after. The derivative of x' = -x, v' = p1 by x is the same, and the
// instance is afterwards the one before the call, the fixture's evaluation
// count included; with the switch off the restored knowns count as a change
// and the model is evaluated again.
TEST(StateImage, DirectionalDerivativesMayRestoreTheWholeInstance) {
  Session plain("Fixture", fmi2CoSimulation);
  configureEvents(plain);
  plain.start();
  runFixture(plain, 0.3);
  FixtureImage edited(plain.image());
  edited.dirDerUsesFMUstate = 1;
  Session whole("Fixture", fmi2CoSimulation);
  whole.restore(edited.image());

  const fmi2ValueReference evaluations = reference(3, 6, velkor::fixture::Evaluations);
  const fmi2ValueReference rates[2] = {reference(2, 3, velkor::fixture::Decaying),
                                       reference(2, 3, velkor::fixture::Travelled)};
  const double seed = 1;
  for (Session* s : {&plain, &whole}) {
    const bool restoresAll = s == &whole;
    SCOPED_TRACE(restoresAll);
    const double x = s->get(fx::x);
    s->get(evaluations);  // evaluates once, if it must
    const double before = s->get(evaluations);
    double d[2] = {NAN, NAN};
    ASSERT_EQ(s->u.fmi2GetDirectionalDerivative(s->c, rates, 2, &fx::x, 1, &seed, d), fmi2OK)
        << s->host.all();
    EXPECT_NEAR(d[0], -1.0, 1e-9);
    EXPECT_NEAR(d[1], 0.0, 1e-9);
    EXPECT_EQ(s->get(fx::x), x);
    if (restoresAll)
      EXPECT_EQ(s->get(evaluations), before);
    else
      EXPECT_GT(s->get(evaluations), before);
    ASSERT_EQ(s->step(0.1), fmi2OK) << s->host.all();
  }
  EXPECT_EQ(whole.get(fx::x), plain.get(fx::x));
}

// Addresses in the block of an image are never taken: work arrays, delay
// storage and a linearisation request with its sizes, all pointing nowhere,
// leave the run as it is.
TEST(StateImage, AddressesInTheBlockAreNotTaken) {
  FixtureImage image(transportImage().image);
  editHead(image, [](velkor::InstanceModelData& h) {
    const auto nowhere = [](std::uintptr_t address) { return reinterpret_cast<double*>(address); };
    h.duser = nowhere(0x10);
    h.iuser = reinterpret_cast<std::int32_t*>(0x18);
    h.delayBuffers[0].positions = nowhere(0x20);
    h.delayBuffers[0].values = nowhere(0x28);
    h.linearisation = {nowhere(0x30),
                       nowhere(0x38),
                       nowhere(0x40),
                       nowhere(0x48),
                       1000,
                       1000,
                       1000,
                       {1000, 1000, 1000},
                       1,
                       1};
  });
  Session s("Fixture", fmi2CoSimulation);
  s.restore(image.image());
  EXPECT_EQ(runFixture(s, 1.2), transportImage().continuation);
  EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
}

// Images that do not fit the unit's map are refused by parcel: cut, longer
// than the image, damaged in its head, another unit's, empty.
TEST(StateImage, ImagesThatDoNotFitAreRefused) {
  const Image& image = transportImage().image;
  Session corvel("Corvel", fmi2CoSimulation);
  struct Case {
    const char* what;
    Image bytes;
  };
  Image damaged = image;
  damaged[1] ^= 0x20;
  Image counts = image;
  counts[image.size() / 2] ^= 0x01;  // a value: still fits
  const Case cases[] = {
      {"cut by one byte", Image(image.begin(), image.end() - 1)},
      {"cut in half", Image(image.begin(), image.begin() + image.size() / 2)},
      {"one byte more",
       [&] {
         Image longer = image;
         longer.push_back(0);
         return longer;
       }()},
      {"damaged head", damaged},
      {"another unit", corvel.image()},
      {"nothing", Image(1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(c.bytes, "parcel_load failed");
  }
}

// A failed read leaves an existing state as it was and leaks no new one, for
// a failure of the host's allocator at each of its calls in turn; an image
// read into an existing state then makes it the image's state.
TEST(StateImage, FailedReadsLeaveTheStateAsItWas) {
  const Image& image = transportImage().image;
  Session s("Fixture", fmi2CoSimulation);
  configureEvents(s);
  s.start();
  runFixture(s, 0.3);
  fmi2FMUstate state = s.take();
  const Image before = s.image(state);
  const long live = Allocator::live;
  bool read = false;
  for (long n = 1; !read && n < 100; ++n) {
    SCOPED_TRACE(n);
    Allocator::reset(n);
    const fmi2Status status = s.read(image, state);
    Allocator::reset();
    read = status == fmi2OK;
    if (!read) {
      EXPECT_EQ(status, fmi2Error);
      EXPECT_TRUE(s.host.saw("fmi2DeSerializeFMUstate: out of memory", fmi2Error));
      EXPECT_EQ(Allocator::live, live);
      EXPECT_TRUE(s.image(state) == before);
    }
  }
  ASSERT_TRUE(read);
  EXPECT_TRUE(s.image(state) == image);
  ASSERT_EQ(s.u.fmi2SetFMUstate(s.c, state), fmi2OK);
  EXPECT_EQ(runFixture(s, 1.2), transportImage().continuation);
  s.release(state);

  // Into a new state: a failure leaves none behind, and nothing allocated.
  bool made = false;
  for (long n = 1; !made && n < 200; ++n) {
    SCOPED_TRACE(n);
    Session fresh("Fixture", fmi2CoSimulation);
    const long baseline = Allocator::live;
    fmi2FMUstate none = nullptr;
    Allocator::reset(n);
    const fmi2Status status = fresh.read(image, none);
    Allocator::reset();
    made = status == fmi2OK;
    if (made) {
      fresh.release(none);
    } else {
      EXPECT_EQ(status, fmi2Error);
      EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(Allocator::live, baseline);
  }
  EXPECT_TRUE(made);
}

// Null arguments are refused with their messages, and nothing changes.
TEST(StateImage, NullArguments) {
  Session s("Fixture", fmi2CoSimulation);
  fmi2FMUstate state = s.take();
  std::size_t size = 7;
  Image bytes(16);
  const auto& u = s.u;
  EXPECT_EQ(u.fmi2SerializedFMUstateSize(s.c, nullptr, &size), fmi2Error);
  EXPECT_EQ(u.fmi2SerializedFMUstateSize(s.c, state, nullptr), fmi2Error);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(u.fmi2SerializeFMUstate(s.c, nullptr, bytes.data(), bytes.size()), fmi2Error);
  EXPECT_EQ(u.fmi2SerializeFMUstate(s.c, state, nullptr, 16), fmi2Error);
  EXPECT_EQ(u.fmi2DeSerializeFMUstate(s.c, nullptr, 16, &state), fmi2Error);
  EXPECT_EQ(u.fmi2DeSerializeFMUstate(s.c, bytes.data(), bytes.size(), nullptr), fmi2Error);
  for (const char* text :
       {"fmi2SerializedFMUstateSize: FMUstate == NULL", "fmi2SerializedFMUstateSize: size == NULL",
        "fmi2SerializeFMUstate: FMUstate == NULL", "fmi2SerializeFMUstate: serializedState == NULL",
        "fmi2DeSerializeFMUstate: serializedState == NULL",
        "fmi2DeSerializeFMUstate: FMUstate == NULL"})
    EXPECT_TRUE(s.host.saw(text, fmi2Error)) << text;
  EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 6u) << s.host.all();
  s.release(state);
}

// A unit that generates results internally refuses images in every call,
// before it looks at any argument.
TEST(StateImage, ResultGenerationRefusesImages) {
  Session s("FixtureResults", fmi2CoSimulation);
  s.start();
  std::size_t size = 7;
  Image bytes = transportImage().image;
  fmi2FMUstate state = nullptr;
  EXPECT_EQ(s.u.fmi2SerializedFMUstateSize(s.c, nullptr, &size), fmi2Error);
  EXPECT_EQ(s.u.fmi2SerializeFMUstate(s.c, nullptr, bytes.data(), bytes.size()), fmi2Error);
  EXPECT_EQ(s.read(bytes, state), fmi2Error);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(state, nullptr);
  for (const std::string name :
       {"fmi2SerializedFMUstateSize", "fmi2SerializeFMUstate", "fmi2DeSerializeFMUstate"})
    EXPECT_TRUE(s.host.saw(name +
                               " failed, FMU uses internal result generation; this is not "
                               "possible to combine with " +
                               name,
                           fmi2Error))
        << s.host.all();
}

// A unit whose one instance keeps its state in the process's default block
// takes parcel's working memory from that instance's allocator: a failure of
// the host's allocator inside parcel fails the read with parcel's message,
// and nothing stays allocated. Its images round-trip all the same.
TEST(StateImage, SingleInstanceUnitGivesParcelTheHostsMemory) {
  Session s("FixtureShared", fmi2CoSimulation);
  configureEvents(s);
  s.start();
  runFixture(s, 0.3);
  const long withoutState = Allocator::live;
  fmi2FMUstate state = s.take();
  const Image image = s.image(state);
  const long live = Allocator::live;
  bool parcelRefused = false, read = false;
  for (long n = 1; !read && n < 2000; ++n) {
    SCOPED_TRACE(n);
    s.host.messages.clear();
    Allocator::reset(n);
    const fmi2Status status = s.read(image, state);
    Allocator::reset();
    read = status == fmi2OK;
    if (!read) {
      EXPECT_EQ(Allocator::live, live);
      parcelRefused |= status == fmi2Error &&
                       (s.host.saw("parcel_load failed") || s.host.saw("parcel_unpack failed") ||
                        s.host.saw("parcel_map returned NULL"));
    }
  }
  EXPECT_TRUE(read);
  EXPECT_TRUE(parcelRefused);
  EXPECT_TRUE(s.image(state) == image);
  ASSERT_EQ(s.u.fmi2SetFMUstate(s.c, state), fmi2OK);
  s.release(state);
  EXPECT_EQ(Allocator::live, withoutState);
}

// parcel's own reports of a bad image and of a short buffer reach no
// standard stream of the host's process: the host hears of both through its
// logger, from a unit whose instances own their blocks and from one whose
// instance shares the default block.
TEST(StateImage, RefusalsReachTheLoggerAndNotStandardError) {
  for (const char* name : {"Corvel", "FixtureShared"}) {
    SCOPED_TRACE(name);
    Session s(name, fmi2CoSimulation);
    s.start();
    fmi2FMUstate state = s.take();
    const Image image = s.image(state);
    Image bad = image;
    bad[0] ^= 0x20;  // the head no longer names an image
    Image small(image.size() - 1);
    fmi2FMUstate none = nullptr;
    testing::internal::CaptureStderr();
    const fmi2Status read = s.read(bad, none);
    const fmi2Status written = s.u.fmi2SerializeFMUstate(s.c, state, small.data(), small.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read, fmi2Error);
    EXPECT_EQ(written, fmi2Error);
    EXPECT_TRUE(s.host.saw("fmi2DeSerializeFMUstate: parcel_load failed", fmi2Error))
        << s.host.all();
    EXPECT_TRUE(s.host.saw("fmi2SerializeFMUstate: parcel_dump failed", fmi2Error)) << s.host.all();
    s.release(state);
  }
}

}  // namespace
