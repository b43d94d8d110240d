// String functions for external code: results, failures and bounds.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "external_support.hpp"
#include "modelica/string_functions.hpp"
#include "support/system.hpp"

using namespace velkor;
using namespace velkor::testing;

namespace {

// Feeds short literal texts to the string functions and checks the value and the index that come
// back. Positions count from 1, and a successful scan returns the index just behind what it read.
// A scan that finds nothing returns its start index with a zero or an empty text, so callers can
// tell failure from success by the index alone. Misuse of substring raises an error whose text
// ErrorOf captures. The last test repeats the calls on a text held against an unreadable page,
// where a stray read would fault.
class StringFunctions : public ExternalTest {};

// A text placed at the very end of a readable page, followed by an
// unreadable one: reading one character past its terminator faults.
struct GuardedText {
  testsupport::GuardedPages pages = testsupport::MapGuardedPages();
  const char* text = nullptr;

  explicit GuardedText(const std::string& content) {
    // Without pages text stays null, so a test has to check it before use.
    if (!pages.first) return;
    // The terminator lands on the last readable byte: "ab 12" takes 6 bytes and starts at offset
    // page - 6.
    char* at = reinterpret_cast<char*>(pages.first) + pages.page - (content.size() + 1);
    std::memcpy(at, content.c_str(), content.size() + 1);
    text = at;
  }
  ~GuardedText() { testsupport::UnmapGuardedPages(pages); }
  // Copying is barred because both copies would unmap the same pages.
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;
};

}  // namespace

TEST_F(StringFunctions, SubstringAndItsMisuse) {
  // An end of -999 selects the default, which is the start index itself, so exactly one character
  // comes back.
  EXPECT_STREQ(ModelicaStrings_substring("abc", 2, -999), "b");
  EXPECT_STREQ(ModelicaStrings_substring("abc", 2, 3), "bc");
  EXPECT_STREQ(ModelicaStrings_substring("abc", 1, 3), "abc");
  EXPECT_STREQ(ModelicaStrings_substring("abc", 3, 3), "c");
  EXPECT_EQ(ModelicaStrings_length("abc"), 3);
  EXPECT_EQ(ModelicaStrings_length(""), 0);
  // Messages are compared whole, so their differing spaces and line breaks count as part of the
  // result.
  struct Case {
    int start, end;
    std::string text;
  } cases[] = {
      {0, 1,
       "Wrong call of Utilities.Strings.substring:\n  startIndex = 0 (has to be > 0).\n  "
       "string     = \"abc\"\n"},
      {3, 2,
       "Wrong call of  Utilities.Strings.substring:\n  startIndex = 3\n  endIndex   = 2 (>= "
       "startIndex required)\n  string     = \"abc\"\n"},
      {2, 4,
       "Wrong call of Utilities.Strings.substring:\n  endIndex = 4 (<= 3 required "
       "(=length(string)).\n  string   = \"abc\"\n"},
      // A start beyond the end with the default end reads nothing past it.
      {5, -999,
       "Wrong call of Utilities.Strings.substring:\n  endIndex = 5 (<= 3 required "
       "(=length(string)).\n  string   = \"abc\"\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { ModelicaStrings_substring("abc", c.start, c.end); }), c.text)
        << c.start << ", " << c.end;
}

TEST_F(StringFunctions, Compare) {
  // Result 1 means a sorts before b, 2 equal and 3 after. With case respected "abc" sorts after
  // "ABC", and a null on either side yields 2.
  struct Case {
    const char *a, *b;
    int caseSensitive, result;
  } cases[] = {
      {"abc", "ABD", 0, 1}, {"abc", "ABC", 0, 2}, {"abc", "ABC", 1, 3}, {"ab", "abc", 0, 1},
      {"abc", "ab", 0, 3},  {"", "", 1, 2},       {nullptr, "x", 0, 2}, {"x", nullptr, 1, 2},
  };
  // The message substitutes "null" because streaming a null character pointer is undefined.
  for (const Case& c : cases)
    EXPECT_EQ(ModelicaStrings_compare(c.a, c.b, c.caseSensitive), c.result)
        << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
}

TEST_F(StringFunctions, SkipWhiteSpace) {
  // Two spaces, a tab and a space fill positions 1 to 4, so the first other character is at 5.
  EXPECT_EQ(ModelicaStrings_skipWhiteSpace("  \t x", 1), 5);
  EXPECT_EQ(ModelicaStrings_skipWhiteSpace("  \t x", 5), 5);
  EXPECT_EQ(ModelicaStrings_skipWhiteSpace("   ", 1), 4);  // the terminator
  EXPECT_EQ(ModelicaStrings_skipWhiteSpace("", 1), 1);
  // The run is counted from the given position only: "123" starts at 3, while position 6 holds a
  // letter.
  EXPECT_EQ(DigitRunLength("ab123c", 3), 3);
  EXPECT_EQ(DigitRunLength("ab123c", 6), 0);
}

TEST_F(StringFunctions, ScanInteger) {
  // In "  42 x" the digits stand at 3 and 4, so next is 5. Values beyond the int range are
  // limited, yet their digits are still consumed: eleven nines give next 12.
  struct Case {
    const char* text;
    int start, unsignedNumber, next, number;
  } cases[] = {
      {"  42 x", 1, 0, 5, 42},
      {"  42 x", 3, 1, 5, 42},
      {"-7", 1, 0, 3, -7},
      {"+7", 1, 0, 3, 7},
      {"-7", 1, 1, 1, 0},    // no sign when unsigned
      {"7", 1, 2, 1, 0},     // unsigned must be 0 or 1
      {"42.0", 1, 0, 1, 0},  // a point makes it a real
      {"42e1", 1, 0, 1, 0},
      {"x42", 1, 0, 1, 0},
      {"-", 1, 0, 1, 0},
      {"99999999999", 1, 0, 12, 2147483647},  // to the nearest bound
      {"-99999999999", 1, 0, 13, -2147483647 - 1},
      {"99999999999999999999999", 1, 0, 24, 2147483647},
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output the call leaves unwritten shows up as a failure.
    int next = -1, number = -1;
    ModelicaStrings_scanInteger(c.text, c.start, c.unsignedNumber, &next, &number);
    EXPECT_EQ(next, c.next) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
  // A hundred digits are refused outright, unlike the shorter overlong numbers above, which are
  // limited to a bound.
  const std::string hundred(100, '1');
  int next = -1, number = -1;
  ModelicaStrings_scanInteger(hundred.c_str(), 1, 0, &next, &number);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(number, 0);
  const ScanIntegerResult wrapped = ModelicaStrings_scanIntegerWrapper(" 12", 1, 0);
  EXPECT_EQ(wrapped.nextIndex, 4);
  EXPECT_EQ(wrapped.number, 12);
}

TEST_F(StringFunctions, ScanReal) {
  // A number may lack digits on one side of its point but not on both. An exponent mark without
  // digits fails the whole scan, so "1e" does not yield 1.
  struct Case {
    const char* text;
    int start, unsignedNumber, next;
    double number;
  } cases[] = {
      {"  -1.5e3,", 1, 0, 9, -1500.0},
      {"1.", 1, 0, 3, 1.0},
      {"-.5", 1, 0, 4, -0.5},
      {"2.5E-2x", 1, 0, 7, 0.025},
      {"+3", 1, 2, 3, 3.0},  // only 1 refuses a sign
      {"-3", 1, 1, 1, 0.0},
      {"1e", 1, 0, 1, 0.0},
      {"1.5e+", 1, 0, 1, 0.0},
      {".", 1, 0, 1, 0.0},
      {"-", 1, 0, 1, 0.0},
      {"abc", 1, 0, 1, 0.0},
      {"x 7", 2, 0, 4, 7.0},
  };
  for (const Case& c : cases) {
    int next = -1;
    double number = -1;
    ModelicaStrings_scanReal(c.text, c.start, c.unsignedNumber, &next, &number);
    EXPECT_EQ(next, c.next) << c.text;
    // The comparison is exact: the conversion must give the same double as the literal in the
    // table.
    EXPECT_EQ(number, c.number) << c.text;
  }
  // The length limit lies between these two: 2 + 97 = 99 characters are read and give next 100,
  // while one more digit makes the scan fail.
  const std::string long99 = "1." + std::string(97, '5'), long100 = long99 + "5";
  int next = -1;
  double number = -1;
  ModelicaStrings_scanReal(long99.c_str(), 1, 0, &next, &number);
  EXPECT_EQ(next, 100);
  ModelicaStrings_scanReal(long100.c_str(), 1, 0, &next, &number);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(number, 0.0);
  const ScanRealResult wrapped = ModelicaStrings_scanRealWrapper("0.25", 1, 0);
  EXPECT_EQ(wrapped.nextIndex, 5);
  EXPECT_EQ(wrapped.number, 0.25);
}

TEST_F(StringFunctions, ScanRealUsesADecimalPointInAnyLocale) {
  // A null result means the locale is not installed, and the test is skipped instead of passing
  // without having tested anything.
  if (!std::setlocale(LC_NUMERIC, testsupport::CommaLocaleName()))
    GTEST_SKIP() << "no locale with a decimal comma";
  int next = -1;
  double number = -1;
  ModelicaStrings_scanReal("2.75", 1, 0, &next, &number);
  // The locale belongs to the whole process, so it is put back before the checks to keep it from
  // reaching other tests.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(next, 5);
  EXPECT_EQ(number, 2.75);
}

TEST_F(StringFunctions, ScanStringAndIdentifier) {
  // For strings, next counts the quotes: "abc" in quotes after two spaces ends at 7 and gives 8.
  // An empty pair of quotes counts as nothing found, and an identifier may not begin with an
  // underscore or a digit.
  struct Case {
    const char* text;
    int next;
    const char* result;
  } strings[] =
      {
          // The escaped quote of the second stays as it stands.
          {"  \"abc\" x", 8, "abc"}, {"\"a\\\"b\"", 7, "a\\\"b"}, {"\"\"", 1, ""},
          {"\"open", 1, ""},         {"x\"a\"", 1, ""},
      },
    identifiers[] = {
        {"  name_1+", 9, "name_1"}, {"a", 2, "a"}, {"_x", 1, ""}, {"9x", 1, ""}, {"", 1, ""},
    };
  for (const Case& c : strings) {
    int next = -1;
    // Starting from null proves that a failed scan stores an empty text, since null and "" compare
    // as different.
    const char* result = nullptr;
    ModelicaStrings_scanString(c.text, 1, &next, &result);
    EXPECT_EQ(next, c.next) << c.text;
    EXPECT_STREQ(result, c.result) << c.text;
  }
  for (const Case& c : identifiers) {
    const ScanTextResult scanned = ModelicaStrings_scanIdentifierWrapper(c.text, 1);
    EXPECT_EQ(scanned.nextIndex, c.next) << c.text;
    EXPECT_STREQ(scanned.text, c.result) << c.text;
  }
  const ScanTextResult wrapped = ModelicaStrings_scanStringWrapper("\"q\"", 1);
  EXPECT_EQ(wrapped.nextIndex, 4);
  EXPECT_STREQ(wrapped.text, "q");
}

TEST_F(StringFunctions, StartIndicesOutsideTheTextReadNothingOfIt) {
  // Against a guard page: any read outside the text would fault.
  const GuardedText guarded("ab 12");
  // Stops here if no pages could be mapped, as the calls below need a real text.
  ASSERT_NE(guarded.text, nullptr);
  const char* text = guarded.text;
  // The five characters have indices 1 to 5 and the terminator 6, so 0 and 7 are the nearest
  // indices outside.
  for (int start : {-100000, -1, 0, 7, 8, 100000}) {
    EXPECT_EQ(ModelicaStrings_skipWhiteSpace(text, start), start);
    EXPECT_EQ(DigitRunLength(text, start), 0);
    int next = -1, integer = -1;
    ModelicaStrings_scanInteger(text, start, 0, &next, &integer);
    EXPECT_EQ(next, start);
    EXPECT_EQ(integer, 0);
    double real = -1;
    ModelicaStrings_scanReal(text, start, 0, &next, &real);
    EXPECT_EQ(next, start);
    EXPECT_EQ(real, 0.0);
    const char* result = nullptr;
    ModelicaStrings_scanString(text, start, &next, &result);
    EXPECT_EQ(next, start);
    EXPECT_STREQ(result, "");
    ModelicaStrings_scanIdentifier(text, start, &next, &result);
    EXPECT_EQ(next, start);
    EXPECT_STREQ(result, "");
  }
  // On the terminator itself: nothing to scan, nothing beyond it read.
  int next = -1, integer = -1;
  ModelicaStrings_scanInteger(text, 6, 0, &next, &integer);
  EXPECT_EQ(next, 6);
  EXPECT_EQ(ModelicaStrings_skipWhiteSpace(text, 6), 6);
  // The digits at 4 and 5 touch the terminator, so the scan must stop there without looking
  // further.
  ModelicaStrings_scanInteger(text, 4, 0, &next, &integer);
  EXPECT_EQ(next, 6);
  EXPECT_EQ(integer, 12);
  EXPECT_STREQ(ModelicaStrings_substring(text, 4, 5), "12");
  // The default end becomes 7, beyond the length of 5, and has to raise an error before any
  // character is read.
  EXPECT_FALSE(ErrorOf([&] { ModelicaStrings_substring(text, 7, -999); }).empty());
}
