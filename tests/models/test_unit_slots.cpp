// Every unit's auxiliaries after initialisation with its defaults, from the
// formulas of its blocks: cut-offs, filter coefficients and time constants,
// the high-pass pole, amplitudes, limits, clock periods and constants.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "../fmi/host.hpp"

namespace {

// Turns a frequency in Hz into rad/s. The table also uses it bare where the frequency is 1, and
// inverted for a time constant: 1 / TwoPi is about 0.159 s, 1 / (TwoPi * 0.1) about 1.59 s.
constexpr double TwoPi = 2 * std::numbers::pi;
// Ts 2 pi fc - 1 of a sampled filter, Ts = 0.1 s: fc = 0.1 f and fc = f.
constexpr double Feedback = 0.1 * (TwoPi * 0.1) - 1;
// About -0.3717, where Feedback is about -0.9372. One plus either gives back Ts 2 pi fc, about
// 0.628 and 0.0628.
constexpr double Band = 0.1 * (TwoPi * 1) - 1;

// One expected auxiliary. Rows are brace-initialised by position, so the index must stay ahead of
// the value.
struct Slot {
  // Index into W, which auxiliaryRef turns into the value reference that is read.
  unsigned w;
  double value;
};

// The expectations for one unit. An index left out of the slots is simply not checked, and their
// order does not matter because each slot is read on its own.
struct UnitSlots {
  const char* unit;
  std::vector<Slot> slots;
  // The continuous units' values come from their filter designs: within a
  // relative 1e-15 of the formula; the sampled units' within four units in
  // the last place.
  bool designed;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UnitSlots. Without it a failure would print the parameter as raw bytes.
void PrintTo(const UnitSlots& c, std::ostream* out) { *out << c.unit; }

// Values are written as formulas so that they round as a computed slot would. 1 + Feedback is not
// shortened to 0.1 * (TwoPi * 0.1): taking 1 away and adding it back drops low bits of 0.0628,
// which alone can use up the four units allowed. In a double 1e31 - 0.1 is 1e31 itself, so with
// the default bounds the amplitude leaves no trace in those limits.
const UnitSlots Units[] = {
    {"Corvel",
     {{0, 0.1},      {1, 0.1},          {2, 100},
      {3, -1e31},    {4, 0.1},          {5, 0.1},
      {6, 1},        {7, 0.1},          {8, TwoPi * 0.1},
      {9, Feedback}, {11, Feedback},    {12, 0.01},
      {111, 0.01},   {112, 1},          {113, 0},
      {217, 0.1},    {218, 1},          {219, 0},
      {223, 10},     {224, 1},          {225, 0},
      {229, 1},      {230, Feedback},   {231, 0.1},
      {236, 2},      {237, 2},          {241, 1 + Feedback},
      {242, 1},      {243, Feedback},   {244, 0.1},
      {249, 1},      {250, 2},          {254, -1},
      {256, 0.1},    {261, 10},         {262, 0.1},
      {263, 1},      {264, -1},         {265, 0},
      {266, 2},      {267, 1},          {269, 0.01},
      {368, 0.01},   {369, 1},          {370, 0},
      {468, 0},      {469, 0.1},        {572, 100},
      {573, 100},    {675, 10},         {679, 0.1},
      {683, 10},     {686, 1e31 - 0.1}, {687, -1e31 + 0.1},
      {688, 1e31},   {689, -1e31},      {690, 0},
      {691, 2},      {692, 1},          {695, 10}},
     false},
    {"Dantry",
     {{0, 0.1},          {1, 0.1},
      {2, 100},          {3, -1e31},
      {4, 10},           {9, 1e31 - 0.1},
      {10, -1e31 + 0.1}, {11, 1e31 - 0.1},
      {12, -1e31 + 0.1}, {13, 0},
      {14, 2},           {15, 1},
      {18, 10},          {22, 0.1},
      {23, 0.1},         {24, 0.1},
      {25, TwoPi * 0.1}, {26, Feedback},
      {27, TwoPi * 0.1}, {28, Feedback},
      {29, 0.01},        {128, 0.01},
      {129, 1},          {130, 0},
      {228, 0},          {231, -0.1},
      {235, 0.1},        {236, 1},
      {237, 0},          {241, 10},
      {242, 1},          {243, 0},
      {247, 1},          {248, Feedback},
      {249, 0.1},        {254, 2},
      {255, 2},          {259, 1 + Feedback},
      {260, 1},          {261, Feedback},
      {262, 0.1},        {267, 1},
      {268, 2},          {276, -0.05},
      {277, 0.05},       {278, 0},
      {279, 0.01},       {378, 0.01},
      {379, 1},          {380, 0},
      {478, 0},          {479, 0.1},
      {582, 100},        {583, 100},
      {685, 10},         {689, 0.1}},
     false},
    {"Istrel",
     {{0, 0.1},           {1, 0.1},         {2, 0.1},
      {3, TwoPi * 0.1},   {4, Feedback},    {5, TwoPi * 0.1},
      {6, Feedback},      {7, 1},           {8, Feedback},
      {9, 0.1},           {14, 2},          {15, 2},
      {21, 1 + Feedback}, {22, 1},          {23, Feedback},
      {24, 0.1},          {29, 1},          {30, 2},
      {34, 20},           {35, 1},          {36, 0},
      {40, 0.1},          {41, 1},          {42, 0},
      {43, 0.1},          {49, -0.1 * 0.1}, {50, 0.1}},
     false},
    {"Garrow",
     {{0, 1},           {1, 0.1},         {2, -1e31},        {3, 0.1},       {8, 1e31 - 0.1},
      {9, -1e31 + 0.1}, {10, 1e31 - 0.1}, {11, -1e31 + 0.1}, {12, 0},        {13, 2},
      {14, 1},          {17, 0.1},        {21, 0.1},         {22, TwoPi},    {23, Band},
      {24, TwoPi},      {25, Band},       {26, TwoPi * 0.1}, {27, Feedback}, {28, 1},
      {29, Band},       {30, 0.1},        {35, 2},           {36, 2},        {43, 1 + Feedback},
      {44, 1},          {45, Feedback},   {46, 0.1},         {51, 1},        {52, 2},
      {56, 20},         {57, 1},          {58, 0},           {61, 0.1},      {62, 1},
      {63, 0},          {64, 0.1},        {68, -0.1 * 0.1},  {69, 1 + Band}, {70, 1},
      {71, Band},       {72, 0.1},        {77, 1},           {78, 2}},
     false},
    {"Hollin",
     {{0, 1},     {1, 0.1},  {3, 0.1}, {5, 0.1},          {6, 1},
      {11, 20},   {15, 0.1}, {16, 2},  {19, TwoPi * 0.1}, {22, 1 / (TwoPi * 0.1)},
      {23, 3},    {24, 2},   {25, 1},  {26, 0.1},         {27, 2},
      {28, 1},    {30, 0},   {32, 1},  {33, 1},           {34, -TwoPi * 0.1},
      {37, -0.1}, {40, 3}},
     true},
    {"Fennick",
     {{1, 1},      {2, 0.1},       {3, 2},      {9, 1 / (TwoPi * 0.1)},
      {11, 0.1},   {13, 1},        {14, -1e31}, {22, 20},
      {26, 3},     {29, 1},        {36, 1},     {37, -TwoPi},
      {40, -0.1},  {43, 3},        {49, 1},     {52, 1e31},
      {53, -1e31}, {55, 2},        {57, 1},     {58, 1},
      {62, TwoPi}, {65, 1 / TwoPi}},
     true},
    {"Elmsway",
     {{0, 1},
      {1, 0.1},
      {3, 1},
      {6, 0.1},
      {13, 1 / (TwoPi * 0.1)},
      {14, 0.1},
      {21, 0.1},
      {31, 20},
      {33, std::numbers::pi / 2},
      {46, -TwoPi},
      {49, -0.1},
      {61, 1e31},
      {62, -1e31},
      {74, 1 / TwoPi},
      {75, 1},
      {86, 0.1},
      {105, 0},
      {118, -TwoPi},
      {146, 1 / TwoPi}},
     true},
};

class UnitSlotsAfterInitialisation : public testing::TestWithParam<UnitSlots> {};

// No parameter or input is set and no step is taken, so every slot is read at time 0 with the
// unit's defaults.
TEST_P(UnitSlotsAfterInitialisation, HoldTheirValues) {
  const UnitSlots& u = GetParam();
  testhost::Unit unit{testhost::unitPath(u.unit)};
  testhost::Host host;
  // Declared after the unit and the host it is given, so that it is destroyed before them.
  testhost::Instance i(unit, host, fmi2CoSimulation, testhost::unitGuid(unit));
  // These three calls must succeed in this order before a slot means anything, hence ASSERT. The
  // slot checks use EXPECT, so one run reports every slot that is off.
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  for (const Slot& s : u.slots) {
    const double value = i.real(testhost::auxiliaryRef(s.w));
    if (u.designed) {
      // The added 1 keeps the allowance above zero for a slot expected to be 0: 1e-15 there, about
      // 2.1e-14 for a value of 20.
      EXPECT_NEAR(value, s.value, 1e-15 * (1 + std::fabs(s.value))) << "W[" << s.w << "]";
    } else {
      // Four units in the last place scale with the value, so a slot expected to be 0 has
      // practically no room: even 1e-300 would fail.
      EXPECT_DOUBLE_EQ(value, s.value) << "W[" << s.w << "]";
    }
  }
}

// The unit's name becomes the test's suffix. googletest needs these to be unique and made of
// letters, digits and underscores, so a unit can have only one entry in the table.
INSTANTIATE_TEST_SUITE_P(Units, UnitSlotsAfterInitialisation, testing::ValuesIn(Units),
                         [](const testing::TestParamInfo<UnitSlots>& p) { return p.param.unit; });

}  // namespace
