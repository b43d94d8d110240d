// String values: the simple-string area and its limit, concatenation, the
// String conversions and their limits, formats, static copies and the
// String variables of a block.
#include <cstring>
#include <memory>
#include <string>

#include "core/model_data.hpp"
#include "modelica/array_construct.hpp"
#include "modelica/strings.hpp"
#include "runtime_capture.hpp"

namespace velkor::testing {
namespace {

// Exercises texts that live in one shared area. AllocateSimpleString hands out room there piece
// after piece, concatenation takes its results from it, and ResetMarks rewinds it so that later
// texts overwrite earlier ones. A text that must survive the rewind goes through KeepStringStatic
// or is stored in a block's slot. Broken limits raise assertions, which ErrorOf captures for
// comparison with the text from Assertion. Slot problems only produce information lines, gathered
// by InformationOf, and the call returns normally.
class Strings : public RuntimeTest {};

TEST_F(Strings, AreaHandsOutAllButItsLastCharacter) {
  // The condition mark + len + 1 < end holds for 9998 and fails for 9999, which puts the end 10000
  // characters past the start.
  EXPECT_NE(AllocateSimpleString(9998), nullptr);
  // Without the rewind the next request would fail merely because the area is already full, and
  // would not test the limit.
  ResetMarks();
  const std::string noRoom =
      Assertion("stringmark+len+1<Endsimplestring", "Room to allocate string");
  EXPECT_EQ(ErrorOf([] { AllocateSimpleString(9999); }), noRoom);
  ResetMarks();
  // A length of -1 would satisfy the quoted condition arithmetically, so it has to be refused
  // separately, with the same message.
  EXPECT_EQ(ErrorOf([] { AllocateSimpleString(-1); }), noRoom);
  // Texts follow each other with their terminators.
  ResetMarks();
  // Three characters and their terminator take 4, which is where the next text begins.
  char* a = AllocateSimpleString(3);
  char* b = AllocateSimpleString(0);
  EXPECT_EQ(b, a + 4);
}

TEST_F(Strings, Concatenation) {
  // Even two empty inputs produce a new text in the area, as the next allocation shows.
  const char* empty = StringConcat("", "");
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(AllocateSimpleString(0), empty + 1);  // the empty text took one character
  EXPECT_STREQ(StringConcat("ab", "cd"), "abcd");
  // The limiter message of the models: pieces and two limits.
  const char* message = StringConcat(
      StringConcat(
          StringConcat(StringConcat("uMax = ", RealToStringDefaultDigits(1.5, 1, 0)), " < uMin = "),
          RealToStringDefaultDigits(-0.25, 1, 0)),
      " is not allowed");
  EXPECT_STREQ(message, "uMax = 1.5 < uMin = -0.25 is not allowed");
}

TEST_F(Strings, Conversions) {
  EXPECT_STREQ(RealToStringDefaultDigits(0.1, 1, 0), "0.1");
  // The default is six significant digits, so the value is rounded and switches to an exponent.
  EXPECT_STREQ(RealToStringDefaultDigits(123456789.0, 1, 0), "1.23457e+08");
  // After the value come the left-justify flag, the minimum width and the significant digits:
  // "2.5" is padded with 3 spaces to 6.
  EXPECT_STREQ(RealToString(2.5, 0, 6, 3), "   2.5");
  EXPECT_STREQ(RealToString(2.5, 1, 6, 3), "2.5   ");
  // The right-justified forms have no flag; width and precision follow the value directly.
  EXPECT_STREQ(RealToStringRightJustified(-1.0 / 3, 9, 2), "    -0.33");
  EXPECT_STREQ(IntegerToString(-5, 0, 4), "  -5");
  EXPECT_STREQ(IntegerToString(-5, 1, 4), "-5  ");
  // For an integer the precision is a minimum number of digits, filled up with zeros.
  EXPECT_STREQ(IntegerToStringRightJustified(7, 0, 3), "007");
  // Any nonzero value, not just 1, counts as true.
  EXPECT_STREQ(BooleanToString(2, 1, 0), "true");
  EXPECT_STREQ(BooleanToString(0, 0, 7), "  false");
  // A negative width left-justifies to its magnitude, as the C formats do.
  EXPECT_STREQ(IntegerToString(12, 0, -4), "12  ");
  // The widest result the limits allow still fits the format buffer.
  EXPECT_STREQ(RealToString(1e300, 0, 39, 39), "1.0000000000000000525047602552044202487e+300");
}

TEST_F(Strings, WidthAndPrecisionLimits) {
  // 39 is the largest magnitude accepted in either direction; the calls below step just outside
  // it.
  EXPECT_EQ(std::strlen(IntegerToString(1, 0, 39)), 39u);
  EXPECT_EQ(std::strlen(BooleanToString(1, 1, -39)), 39u);
  const std::string width = Assertion("minwidth<40", "");
  // The conversions that take a precision check it together with the width, so either one at 40
  // gives this same text.
  const std::string both = Assertion("precision<40 && minwidth<40", "");
  const std::string negative = Assertion("minwidth>-40", "");
  EXPECT_EQ(ErrorOf([] { IntegerToString(1, 0, 40); }), width);
  EXPECT_EQ(ErrorOf([] { BooleanToString(1, 0, 40); }), width);
  EXPECT_EQ(ErrorOf([] { RealToString(1, 0, 40, 3); }), both);
  EXPECT_EQ(ErrorOf([] { RealToString(1, 0, 0, 40); }), both);
  EXPECT_EQ(ErrorOf([] { IntegerToStringRightJustified(1, 0, 40); }), both);
  EXPECT_EQ(ErrorOf([] { RealToStringRightJustified(1, 40, 0); }), both);
  EXPECT_EQ(ErrorOf([] { IntegerToString(1, 0, -1000000); }), negative);
  // -40 passes the upper limit, so only the separate lower check can catch it.
  EXPECT_EQ(ErrorOf([] { RealToString(1, 0, -40, 3); }), negative);
}

TEST_F(Strings, FormatsOfOneRealConversion) {
  // The format is given without its leading percent sign.
  EXPECT_STREQ(RealToStringFormat(3.14159, ".2f"), "3.14");
  // The result has 10 characters, more than the width of 8, so the zero flag adds nothing.
  EXPECT_STREQ(RealToStringFormat(-2.5, "+08.3e"), "-2.500e+00");
  EXPECT_STREQ(RealToStringFormat(0.5, "-6g"), "0.5   ");
  EXPECT_STREQ(RealToStringFormat(1.0, "#.0f"), "1.");
  EXPECT_STREQ(RealToStringFormat(255.0, "a"), "0x1.fep+7");
  // Exactly 99 characters pass; 100 do not.
  EXPECT_EQ(std::strlen(RealToStringFormat(1.0, "99f")), 99u);
  // The last buffer character must remain the terminator, so 100 characters fail although the
  // format itself is well formed.
  EXPECT_EQ(ErrorOf([] { RealToStringFormat(1.0, "100f"); }), Assertion("buf[99]=='\\0'", ""));
  // The length can depend on the value alone: 1e300 in this format needs 301 digits before the
  // point.
  EXPECT_EQ(ErrorOf([] { RealToStringFormat(1e300, "f"); }), Assertion("buf[99]=='\\0'", ""));

  const std::string bad =
      Assertion("format is one conversion of a Real", "Bad format for the String of a Real");
  // Each of these would misread the single double argument, ask for an argument that is not
  // passed, or form no single conversion. Four digits of width or precision are refused here,
  // while "100f" gets as far as the length check.
  for (const char* format : {"s", "n", "*f", ".*f", "d", "f%s", "f%n", "%f", "Lf", "lf", "ff", "",
                             "1234f", ".1234f", "f ", "-", "10"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(ErrorOf([format] { RealToStringFormat(1.0, format); }), bad);
  }
  EXPECT_EQ(ErrorOf([] { RealToStringFormat(1.0, nullptr); }), bad);
}

TEST_F(Strings, EnumerationNames) {
  // Literals are numbered from 1, so 1 selects "a", and 0 and 3 fall outside.
  const StringArray names = StringFromScalars(2, "a", "b");
  EXPECT_STREQ(EnumerationToString(1, 1, 0, names), "a");
  EXPECT_STREQ(EnumerationToString(2, 0, 3, names), "  b");
  EXPECT_STREQ(EnumerationToString(2, 1, 3, names), "b  ");
  EXPECT_STREQ(EnumerationToString(1, 0, -3, names), "a  ");
  // A long literal comes out whole.
  const std::string longName(300, 'x');
  const StringArray one = StringFromScalars(1, longName.c_str());
  EXPECT_EQ(EnumerationToString(1, 0, 39, one), longName);

  const std::string range = Assertion("names.ndims==1 && x>=1 && x<=names.dims[0]", "");
  EXPECT_EQ(ErrorOf([&] { EnumerationToString(0, 1, 0, names); }), range);
  EXPECT_EQ(ErrorOf([&] { EnumerationToString(3, 1, 0, names); }), range);
  // The index 1 would be in range, but the names must form a vector and not a matrix.
  EXPECT_EQ(ErrorOf([&] { EnumerationToString(1, 1, 0, StringAllocMatrix(1, 1)); }), range);
  EXPECT_EQ(ErrorOf([&] { EnumerationToString(1, 1, 40, names); }), Assertion("minwidth<40", ""));
}

TEST_F(Strings, StaticCopiesOutliveTheArea) {
  const char* literal = "literal";
  // Both sides are character pointers, so this compares addresses: a literal comes back uncopied.
  EXPECT_EQ(KeepStringStatic(literal), literal);
  const char* fresh = StringConcat("kept", " text");
  const char* kept = KeepStringStatic(fresh);
  EXPECT_NE(kept, fresh);
  EXPECT_EQ(KeepStringStatic(kept), kept);  // a static copy is left alone
  // The rewind and the longer text written next destroy the original of kept, so its content can
  // only come from the copy.
  ResetMarks();
  StringConcat("overwrite", " the area");
  EXPECT_STREQ(kept, "kept text");

  StringArray a = StringFromScalars(2, literal, StringConcat("x", "y"));
  // Elements are replaced in place, so the old pointer is saved to show that only the text from
  // the area was copied.
  const char* second = a.data[1];
  StringArrayKeepStatic(a);
  EXPECT_EQ(a.data[0], literal);
  EXPECT_NE(a.data[1], second);
  EXPECT_STREQ(a.data[1], "xy");
}

TEST_F(Strings, StringVariablesOfABlock) {
  auto block = std::make_unique<InstanceModelData>();
  EXPECT_EQ(InitStringSlots(*block), 0);
  EXPECT_STREQ(GetStringVariable(*block, 0), "");

  // A slot holds 499 characters; the 500th below is cut off and reported.
  const std::string full(499, 'f');
  auto lines = InformationOf([&] { SetStringVariable(*block, full.c_str(), 0); });
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(GetStringVariable(*block, 0), full);

  const std::string over = std::string(499, 'g') + "h";
  lines = InformationOf([&] { SetStringVariable(*block, over.c_str(), 0); });
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Truncated string variable to", std::string(499, 'g')}));
  EXPECT_EQ(GetStringVariable(*block, 0), std::string(499, 'g'));

  // Storing a slot's own text, or a tail of it, is safe.
  SetStringVariable(*block, GetStringVariable(*block, 0) + 490, 0);
  // The source was the slot's own text from offset 490, which leaves 499 - 490 = 9 characters and
  // requires a copy that tolerates overlap.
  EXPECT_STREQ(GetStringVariable(*block, 0), "ggggggggg");

  // The block has a single slot, so the indices on both sides of 0 are refused and nothing is
  // stored.
  for (const std::int32_t bad : {1, -1}) {
    lines = InformationOf([&] { SetStringVariable(*block, "new", bad); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Internal error in String handling."}));
  }
  EXPECT_STREQ(GetStringVariable(*block, 0), "ggggggggg");
  EXPECT_STREQ(GetStringVariable(*block, 1), "");
  EXPECT_STREQ(GetStringVariable(*block, -1), "");

  SetStringVariables(*block, StringFromScalars(1, "one"), 0);
  EXPECT_STREQ(GetStringVariable(*block, 0), "one");
  // Two texts do not fit from slot 0 on, and the array is refused as a whole: "p" is not stored
  // either.
  lines = InformationOf([&] { SetStringVariables(*block, StringFromScalars(2, "p", "q"), 0); });
  EXPECT_EQ(lines, (std::vector<std::string>{"Internal error in String array handling."}));
  EXPECT_STREQ(GetStringVariable(*block, 0), "one");

  // A copied block carries its texts, and its slots are its own.
  auto copy = std::make_unique<InstanceModelData>(*block);
  SetStringVariable(*block, "changed", 0);
  EXPECT_STREQ(GetStringVariable(*copy, 0), "one");
}

}  // namespace
}  // namespace velkor::testing
