// String parameters, which no controller has, through the fixture unit that
// has one: its slot as the setter cuts and the getter reads it, the
// references it refuses, the text reaching the model, and the text going
// with FMU states, their images and fmi2Reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixture/fixture.hpp"
#include "host.hpp"

namespace {

using testhost::Allocator;
using testhost::Host;
using testhost::reference;
using testhost::Unit;

constexpr fmi2ValueReference text = reference(0, 8, 0);
constexpr fmi2ValueReference textReadOnly = reference(0, 13, 0);
constexpr fmi2ValueReference beyond = reference(0, 8, 1);
constexpr fmi2ValueReference parameter = reference(0, 1, velkor::fixture::P1);
constexpr fmi2ValueReference textLength = testhost::auxiliaryRef(velkor::fixture::TextLength);

// A slot holds 500 characters and its terminator.
constexpr std::size_t SlotCharacters = 500;

Unit& unit() {
  static Unit u(testhost::unitPath("FixtureStrings"));
  return u;
}

struct Session {
  Host host;
  fmi2Component c = nullptr;

  Session() {
    static const std::string guid = testhost::unitGuid(unit());
    c = unit().fmi2Instantiate("strings", fmi2CoSimulation, guid.c_str(), nullptr, &host.callbacks,
                               0, 1);
    if (!c) throw std::runtime_error("instantiation failed");
  }
  ~Session() { unit().fmi2FreeInstance(c); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void start() {
    ASSERT_EQ(unit().fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit().fmi2EnterInitializationMode(c), fmi2OK) << host.all();
    ASSERT_EQ(unit().fmi2ExitInitializationMode(c), fmi2OK) << host.all();
  }
  fmi2Status set(fmi2ValueReference vr, const char* value) {
    return unit().fmi2SetString(c, &vr, 1, &value);
  }
  std::string get(fmi2ValueReference vr = text) {
    fmi2String value = nullptr;
    EXPECT_EQ(unit().fmi2GetString(c, &vr, 1, &value), fmi2OK) << host.all();
    return value ? value : "<null>";
  }
  double real(fmi2ValueReference vr) {
    double value = -1;
    EXPECT_EQ(unit().fmi2GetReal(c, &vr, 1, &value), fmi2OK) << host.all();
    return value;
  }
  double time() {
    double t = -1;
    EXPECT_EQ(unit().fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &t), fmi2OK);
    return t;
  }
  fmi2Status step() { return unit().fmi2DoStep(c, time(), 0.125, fmi2True); }
};

TEST(StringParameters, TheSlotKeepsFiveHundredCharactersAndRefusesWhatIsNotIt) {
  Session s;
  fmi2String none = nullptr;
  EXPECT_EQ(unit().fmi2GetString(s.c, &text, 1, &none), fmi2Error);
  EXPECT_TRUE(s.host.saw("fmi2GetString: Not allowed before call of fmi2EnterInitializationMode",
                         fmi2Error))
      << s.host.all();

  // Accepted in every mode, before initialisation too.
  const std::string long700(700, 'a');
  ASSERT_EQ(s.set(text, long700.c_str()), fmi2OK) << s.host.all();
  s.start();
  EXPECT_EQ(s.get(), std::string(SlotCharacters, 'a'));
  EXPECT_EQ(s.get(textReadOnly), std::string(SlotCharacters, 'a'));

  struct Refusal {
    fmi2ValueReference vr;
    const char* value;
    const char* message;
  };
  for (const Refusal& r : {Refusal{textReadOnly, "ro", "fmi2SetString: cannot set #s"},
                           Refusal{beyond, "far", "fmi2SetString: cannot set #s"},
                           Refusal{parameter, "p1", "fmi2SetString: cannot set #s"},
                           Refusal{text, nullptr, "fmi2SetString: null text"}}) {
    SCOPED_TRACE(r.vr);
    s.host.messages.clear();
    EXPECT_EQ(s.set(r.vr, r.value), fmi2Error);
    EXPECT_TRUE(s.host.saw(r.message, fmi2Error)) << s.host.all();
    EXPECT_EQ(s.get(), std::string(SlotCharacters, 'a'));
  }
  fmi2String value = nullptr;
  for (const fmi2ValueReference vr : {beyond, parameter}) {
    s.host.messages.clear();
    EXPECT_EQ(unit().fmi2GetString(s.c, &vr, 1, &value), fmi2Error);
    EXPECT_TRUE(s.host.saw("fmi2GetString: cannot get #s", fmi2Error)) << s.host.all();
  }
}

// The model reads the slot itself: a text set between steps is the one the
// next step evaluates with.
TEST(StringParameters, TheModelSeesTheTextSetBetweenSteps) {
  Session s;
  ASSERT_EQ(s.set(text, "four"), fmi2OK);
  s.start();
  EXPECT_EQ(s.real(textLength), 4.0);
  for (const std::string& t :
       {std::string("abc"), std::string(SlotCharacters + 1, 'z'), std::string()}) {
    ASSERT_EQ(s.set(text, t.c_str()), fmi2OK);
    ASSERT_EQ(s.step(), fmi2OK) << s.host.all();
    EXPECT_EQ(s.real(textLength), static_cast<double>(std::min(t.size(), SlotCharacters)));
  }
}

// A state and its image carry the text; texts of different lengths give
// images of different sizes, each asked of its own state. Reset gives back
// the start value, which this model leaves empty.
TEST(StringParameters, TheTextGoesWithStatesImagesAndReset) {
  const long before = Allocator::live;
  {
    Session s;
    ASSERT_EQ(s.set(text, "saved"), fmi2OK);
    s.start();
    ASSERT_EQ(s.step(), fmi2OK) << s.host.all();
    fmi2FMUstate shortState = nullptr;
    ASSERT_EQ(unit().fmi2GetFMUstate(s.c, &shortState), fmi2OK) << s.host.all();

    const std::string longer(SlotCharacters, 'q');
    ASSERT_EQ(s.set(text, longer.c_str()), fmi2OK);
    fmi2FMUstate longState = nullptr;
    ASSERT_EQ(unit().fmi2GetFMUstate(s.c, &longState), fmi2OK) << s.host.all();

    ASSERT_EQ(unit().fmi2SetFMUstate(s.c, shortState), fmi2OK) << s.host.all();
    EXPECT_EQ(s.get(), "saved");

    std::size_t shortSize = 0, longSize = 0;
    ASSERT_EQ(unit().fmi2SerializedFMUstateSize(s.c, shortState, &shortSize), fmi2OK);
    ASSERT_EQ(unit().fmi2SerializedFMUstateSize(s.c, longState, &longSize), fmi2OK);
    // An image stores a text as a 32-bit length and its characters.
    EXPECT_EQ(longSize - shortSize, longer.size() - std::string("saved").size());
    std::vector<fmi2Byte> shortImage(shortSize), longImage(longSize);
    ASSERT_EQ(unit().fmi2SerializeFMUstate(s.c, shortState, shortImage.data(), shortSize), fmi2OK)
        << s.host.all();
    ASSERT_EQ(unit().fmi2SerializeFMUstate(s.c, longState, longImage.data(), longSize), fmi2OK)
        << s.host.all();

    // Each image read into a fresh state and set: the text it was taken with.
    for (const auto& [image, expected] :
         {std::pair{&longImage, longer}, std::pair{&shortImage, std::string("saved")}}) {
      fmi2FMUstate read = nullptr;
      ASSERT_EQ(unit().fmi2DeSerializeFMUstate(s.c, image->data(), image->size(), &read), fmi2OK)
          << s.host.all();
      ASSERT_EQ(unit().fmi2SetFMUstate(s.c, read), fmi2OK) << s.host.all();
      EXPECT_EQ(s.get(), expected);
      ASSERT_EQ(s.step(), fmi2OK) << s.host.all();
      EXPECT_EQ(s.real(textLength), static_cast<double>(expected.size()));
      ASSERT_EQ(unit().fmi2FreeFMUstate(s.c, &read), fmi2OK);
    }
    ASSERT_EQ(unit().fmi2FreeFMUstate(s.c, &shortState), fmi2OK);
    ASSERT_EQ(unit().fmi2FreeFMUstate(s.c, &longState), fmi2OK);

    ASSERT_EQ(unit().fmi2Reset(s.c), fmi2OK) << s.host.all();
    s.start();
    EXPECT_EQ(s.get(), "");
  }
  EXPECT_EQ(Allocator::live, before);
}

}  // namespace
