// Locale-independent number input and output.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/c_locale.hpp"
#include "support/system.hpp"

using namespace velkor;

namespace {

// Turns its variable arguments into the va_list that CLocaleVsnprintf takes. The attribute makes
// the compiler check the arguments from the fourth on against the third, the format; GCC refuses
// it in this place on a definition, hence the separate declaration.
int vsnprintfInto(char* buffer, std::size_t len, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int vsnprintfInto(char* buffer, std::size_t len, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = CLocaleVsnprintf(buffer, len, format, arguments);
  va_end(arguments);
  return result;
}

// The same bridge for CLocaleVfprintf, with the format second and the checked arguments from the
// third on.
int vfprintfTo(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfprintfTo(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = CLocaleVfprintf(stream, format, arguments);
  va_end(arguments);
  return result;
}

// The host's locale set to one with a decimal comma, when the system has it.
class CommaLocale : public ::testing::Test {
 protected:
  // A null locale name only asks for the current setting. The answer is copied because a later
  // setlocale may overwrite the storage it points to, and it is taken at construction, before
  // SetUp changes anything.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  void SetUp() override {
    // On failure setlocale returns null and leaves the locale alone; the skip then keeps the test
    // body from running.
    if (!std::setlocale(LC_ALL, testsupport::CommaLocaleName()))
      GTEST_SKIP() << "no " << testsupport::CommaLocaleName() << " locale";
  }
  // The locale belongs to the whole process, so without this the tests that follow would print and
  // read decimal commas.
  void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
};

}  // namespace

TEST_F(CommaLocale, NumbersKeepTheDecimalPoint) {
  char plain[32];
  std::snprintf(plain, sizeof plain, "%g", 1.5);
  // Fatal on purpose: were the comma not in effect, the checks below would pass without proving
  // anything.
  ASSERT_STREQ(plain, "1,5");  // the host's locale is in effect

  char text[32];
  EXPECT_EQ(CLocaleSprintf(text, "%g", 1.5), 3);
  EXPECT_STREQ(text, "1.5");
  EXPECT_EQ(CLocaleSnprintf(text, sizeof text, "%.3f", 2.0), 5);
  EXPECT_STREQ(text, "2.000");

  double d = 0;
  EXPECT_EQ(CLocaleSscanfDouble("2.25", &d), 1);
  EXPECT_EQ(d, 2.25);
  EXPECT_EQ(CLocaleAtof("0.125"), 0.125);
  float f = 0;
  EXPECT_EQ(CLocaleSscanfFloat(" 3.5", &f), 1);
  EXPECT_EQ(f, 3.5f);

  std::FILE* file = std::tmpfile();
  // The count takes in separator and line end: "0.50" is 4, ";" 1, "0.001" 5 and the newline 1,
  // together 11.
  EXPECT_EQ(CLocaleFprintf(file, "%.2f;%g\n", 0.5, 1e-3), 11);
  std::rewind(file);
  double a = 0, b = 0;
  // The scan stops at the semicolon and leaves it in the stream, where fgetc finds it. Had the
  // host's comma applied, the scan would have stopped at the point and given 0.
  EXPECT_EQ(CLocaleFscanfDouble(file, &a), 1);
  EXPECT_EQ(std::fgetc(file), ';');
  EXPECT_EQ(CLocaleFscanfDouble(file, &b), 1);
  EXPECT_EQ(a, 0.5);
  EXPECT_EQ(b, 1e-3);
  std::fclose(file);

  // The host's locale is back after each call.
  std::snprintf(plain, sizeof plain, "%g", 1.5);
  EXPECT_STREQ(plain, "1,5");
}

TEST(CLocale, CharacterClasses) {
  // The standard isspace is defined only for unsigned char values and EOF; these functions must
  // also answer 0 for a number beyond that range.
  EXPECT_EQ(CLocaleIsSpace(300), 0);
  EXPECT_EQ(CLocaleIsSpace(EOF), 0);
  for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) EXPECT_NE(CLocaleIsSpace(c), 0) << c;
  EXPECT_EQ(CLocaleIsSpace('x'), 0);
  EXPECT_EQ(CLocaleIsSpace(0xA0), 0);  // no-break space is no blank in the C locale
  EXPECT_NE(CLocaleIsDigit('7'), 0);
  EXPECT_EQ(CLocaleIsDigit('a'), 0);
  EXPECT_NE(CLocaleIsAlpha('q'), 0);
  EXPECT_EQ(CLocaleIsAlpha('1'), 0);
  EXPECT_NE(CLocaleIsAlnum('1'), 0);
  EXPECT_NE(CLocaleIsAlnum('Z'), 0);
  EXPECT_EQ(CLocaleIsAlnum('_'), 0);
  EXPECT_NE(CLocaleIsUpper('Q'), 0);
  EXPECT_EQ(CLocaleIsUpper('q'), 0);
  EXPECT_NE(CLocaleIsLower('q'), 0);
  EXPECT_EQ(CLocaleIsLower(0xE4), 0);  // a-umlaut in Latin-1 is no letter in the C locale
  EXPECT_EQ(CLocaleToUpper('a'), 'A');
  EXPECT_EQ(CLocaleToLower('A'), 'a');
  // What has no upper-case form in the C locale comes back unchanged, and so does 1000, which is
  // no character code at all.
  EXPECT_EQ(CLocaleToUpper(0xE4), 0xE4);
  EXPECT_EQ(CLocaleToUpper(1000), 1000);
}

TEST(CLocale, BoundedFormattingAlwaysTerminates) {
  struct Case {
    const char* text;
    const char* left;
    int result;
  };
  // With a length of 4 there is room for three characters and the terminator. "abcdef" is cut to
  // "abc" and reported as -1, where the standard function would return 6; "abc" just fits and
  // returns 3.
  for (const Case c : {Case{"abcdef", "abc", -1}, Case{"ab", "ab", 2}, Case{"abc", "abc", 3}}) {
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(vsnprintfInto(buffer, 4, "%s", c.text), c.result) << c.text;
    EXPECT_STREQ(buffer, c.left);
    EXPECT_EQ(buffer[4], 'z');  // nothing beyond the length is touched
  }
  // A length of 1 holds the terminator alone, so any text is cut to nothing and the result is -1.
  char one[1] = {'z'};
  EXPECT_EQ(vsnprintfInto(one, 1, "%s", "x"), -1);
  EXPECT_EQ(one[0], '\0');
}

TEST(CLocale, FreedObjectIsMadeAgainOnNextUse) {
  // Makes sure there is an object to free; the formatting call after FreeCLocale must then work
  // without any explicit set-up.
  EXPECT_NE(GetCLocale().handle, nullptr);
  FreeCLocale();
  char text[16];
  EXPECT_EQ(CLocaleSprintf(text, "%.1f", 0.5), 3);
  EXPECT_STREQ(text, "0.5");
  EXPECT_NE(GetCLocale().handle, nullptr);
}

TEST(CLocale, ThreadsArrivingTogetherShareOneObject) {
  for (int round = 0; round < 20; ++round) {
    // Freeing the object before each round makes the threads meet the moment of its creation
    // again; a single round would rarely have two of them arrive together.
    FreeCLocale();
    constexpr int Threads = 8;
    std::vector<void*> seen(Threads);
    std::vector<std::thread> pool;
    // Each thread writes only its own element of a vector that is already at full size, so no lock
    // is needed; the joins come before the reading.
    for (int t = 0; t < Threads; ++t) pool.emplace_back([&, t] { seen[t] = GetCLocale().handle; });
    for (auto& th : pool) th.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(seen[t], seen[0]) << round;
  }
}

TEST(CLocale, NullToEmpty) {
  EXPECT_STREQ(NullToEmpty(nullptr), "");
  const char* text = "t";
  // On plain char pointers this compares addresses: a text that is not null must be handed back
  // itself, not as a copy.
  EXPECT_EQ(NullToEmpty(text), text);
}

TEST(CLocale, ScannersOfTexts) {
  int a = 0, b = 0, c = 0;
  // The prefix sets the base of each number: 0x10 is 16 and 010 is 8, so the sum is 25.
  EXPECT_EQ(CLocaleSscanfSlash3("1/0x10/010", &a, &b, &c), 3);
  EXPECT_EQ(a + b + c, 1 + 16 + 8);
  EXPECT_EQ(CLocaleSscanfDoubleSlash("4//5", &a, &b), 2);
  EXPECT_EQ(a * 10 + b, 45);
  EXPECT_EQ(CLocaleSscanfInt(" -12", &a), 1);
  EXPECT_EQ(a, -12);
  // A text that ends before anything is converted gives EOF, while a character that does not match
  // gives 0.
  EXPECT_EQ(CLocaleSscanfInt(" ", &a), EOF);
  EXPECT_EQ(CLocaleSscanfInt("x", &a), 0);
  EXPECT_EQ(CLocaleAtoi("  -42z"), -42);
  // A value too large for the type is held at the largest one instead of wrapping round.
  EXPECT_EQ(CLocaleAtoi("99999999999"), INT32_MAX);

  char name[CLocaleWordSize] = {};
  EXPECT_EQ(CLocaleSscanfInclude("  #include \"dir/file.mo\"", name), 1);
  EXPECT_STREQ(name, "dir/file.mo");
  EXPECT_EQ(CLocaleSscanfVersion("(version=\"3.2.1\")", name), 1);
  EXPECT_STREQ(name, "3.2.1");
  // Blanks are accepted around each part, and the quotes are not stored.
  EXPECT_EQ(CLocaleSscanfVersion(" ( version = \"4\" )", name), 1);
  EXPECT_STREQ(name, "4");

  char relation[CLocaleRelationSize] = {};
  char word[CLocaleWordSize] = {};
  // The word ends before the closing parenthesis, which is not stored.
  EXPECT_EQ(CLocaleSscanfRelation("  >= limit)", relation, word), 2);
  EXPECT_STREQ(relation, ">=");
  EXPECT_STREQ(word, "limit");

  double d = 0;
  char shortWord[CLocaleShortWordSize] = {};
  EXPECT_EQ(CLocaleSscanfDoubleWord("1.5 metres", &d, shortWord), 2);
  EXPECT_EQ(d, 1.5);
  EXPECT_STREQ(shortWord, "metres");

  int consumed = 0;
  // The length is not counted in the result, which stays 1. It includes the leading blanks: two of
  // them and five letters make 7.
  EXPECT_EQ(CLocaleSscanfWordLength("  hello world", word, &consumed), 1);
  EXPECT_STREQ(word, "hello");
  EXPECT_EQ(consumed, 7);
  const std::string huge(600, 'w');
  EXPECT_EQ(CLocaleSscanfWord(huge.c_str(), word), 1);
  EXPECT_EQ(std::strlen(word), 255u);  // the target is never overrun

  float f[4] = {};
  // All four values and their sum, 40.5, are exact in a float, so comparing for equality is sound.
  EXPECT_EQ(CLocaleSscanfFloat4("1,2.5,-3,4e1,", &f[0], &f[1], &f[2], &f[3]), 4);
  EXPECT_EQ(f[0] + f[1] + f[2] + f[3], 1 + 2.5f - 3 + 40);
  int g = 0, h = 0;
  EXPECT_EQ(CLocaleSscanf2("7 and 8", "%d and %d", &g, &h), 2);
  EXPECT_EQ(g * 10 + h, 78);
  int i[4] = {};
  // The text runs out after three numbers; once something has been converted the result is that
  // count, not EOF.
  EXPECT_EQ(CLocaleSscanf4("1 2 3", "%d %d %d %d", &i[0], &i[1], &i[2], &i[3]), 3);
}

TEST(CLocale, ScannersOfStreams) {
  std::FILE* file = std::tmpfile();
  // Each scanner below starts where the one before it stopped, so the calls must keep the order of
  // the parts in this text.
  std::fputs("name[ 3 4 5  < \"quoted text\" word)  7 8 9 -1.5", file);
  std::rewind(file);
  char word[CLocaleWordSize] = {}, next[2] = {};
  // The result is 1 although two targets are filled: the word, and the bracket after it in `next`,
  // which has room for one character and its terminator.
  EXPECT_EQ(CLocaleFscanfBracketWord(file, word, next), 1);
  EXPECT_STREQ(word, "name");
  EXPECT_STREQ(next, "[");
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(CLocaleFscanfInt3(file, &a, &b, &c), 3);
  EXPECT_EQ(a * 100 + b * 10 + c, 345);
  char relation[CLocaleRelationSize] = {}, quoted[CLocaleWordSize] = {};
  // The parenthesis after the word is not stored, yet it must be passed over before the 7 behind
  // it can be read.
  EXPECT_EQ(CLocaleFscanfRelationQuoted(file, relation, quoted, word), 3);
  EXPECT_STREQ(relation, "<");
  EXPECT_STREQ(quoted, "quoted text");
  EXPECT_STREQ(word, "word");
  unsigned u[3] = {};
  EXPECT_EQ(CLocaleFscanfUnsigned3(file, &u[0], &u[1], &u[2]), 3);
  EXPECT_EQ(u[0] * 100 + u[1] * 10 + u[2], 789u);
  float f = 0;
  EXPECT_EQ(CLocaleFscanfFloat(file, &f), 1);
  EXPECT_EQ(f, -1.5f);
  double d = 0;
  // The stream is used up by now, which gives EOF and not 0.
  EXPECT_EQ(CLocaleFscanfDouble(file, &d), EOF);
  std::fclose(file);
}

// The wrappers that the runtime itself does not call, each on a text that
// shows its conversions: %i takes the base from the prefix where %d does
// not, the literal separators must match, and word targets are bounded.
TEST(CLocale, TheRemainingScannersAndPrinterKeepTheirFormats) {
  int v[5] = {};
  EXPECT_EQ(CLocaleSscanfAnyInt("0x1F", &v[0]), 1);
  EXPECT_EQ(v[0], 31);
  EXPECT_EQ(CLocaleSscanfAnyInt("017", &v[0]), 1);
  EXPECT_EQ(v[0], 15);
  EXPECT_EQ(CLocaleSscanfSlash2("3/0x4", &v[0], &v[1]), 2);
  EXPECT_EQ(v[0] * 10 + v[1], 34);
  EXPECT_EQ(CLocaleSscanfSlash2("3-4", &v[0], &v[1]), 1);  // the slash is required
  EXPECT_EQ(CLocaleSscanfInt4("1,-2,0x3,010,", &v[0], &v[1], &v[2], &v[3]), 4);
  EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3]}), (std::vector<int>{1, -2, 3, 8}));
  // The same 010 that gave 8 in the four-number scanner must give 10 here.
  EXPECT_EQ(CLocaleSscanfInt5(" 9 8 7 6 010", &v[0], &v[1], &v[2], &v[3], &v[4]), 5);
  EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3], v[4]}),
            (std::vector<int>{9, 8, 7, 6, 10}));  // decimal, not octal
  unsigned u = 0;
  // This is above the largest signed 32-bit value, 2147483647, so a signed conversion could not
  // hold it.
  EXPECT_EQ(CLocaleSscanfUnsigned("4000000000", &u), 1);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(CLocaleSscanfUnsignedSpaced("  12", &u), 1);
  EXPECT_EQ(u, 12u);
  float f = 0;
  EXPECT_EQ(CLocaleSscanfFloatComma(" 2.5,", &f), 1);
  EXPECT_EQ(f, 2.5f);
  double d = 0;
  char c = 0;
  // A bare %c would store the blank before the q; the scanner has to skip it first.
  EXPECT_EQ(CLocaleSscanfDoubleChar("-0.75 q", &d, &c), 2);
  EXPECT_EQ(d, -0.75);
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(CLocaleSscanf1("v=7", "v=%d", &v[0]), 1);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(CLocaleSscanf3("1:2:x", "%d:%d:%d", &v[0], &v[1], &v[2]), 2);
  EXPECT_EQ(CLocaleSscanf5("", "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]), EOF);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string huge(300, 'w');
  // The parts are the padded "  alpha" (7), a blank, "-3" (2), a blank, the 300 letters and " 1.5
  // 2 -0.25" (12), 323 in all.
  EXPECT_EQ(vfprintfTo(file, "%s %d %s 1.5 2 -0.25", "  alpha", -3, huge.c_str()),
            static_cast<int>(7 + 1 + 2 + 1 + huge.size() + 12));
  std::rewind(file);
  char word[CLocaleWordSize] = {};
  EXPECT_EQ(CLocaleFscanfWord(file, word), 1);
  EXPECT_STREQ(word, "alpha");
  EXPECT_EQ(CLocaleFscanfInt(file, &v[0]), 1);
  EXPECT_EQ(v[0], -3);
  EXPECT_EQ(CLocaleFscanfWord(file, word), 1);
  EXPECT_EQ(std::string(word), std::string(255, 'w'));  // the target is never overrun
  // The first call took 255 of the 300 letters and left 45 in the stream, which this one reads as
  // a word of their own.
  EXPECT_EQ(CLocaleFscanfWord(file, word), 1);          // the rest of the long word
  EXPECT_EQ(std::string(word), std::string(45, 'w'));
  double t[3] = {};
  EXPECT_EQ(CLocaleFscanfDouble3(file, &t[0], &t[1], &t[2]), 3);
  EXPECT_EQ((std::vector<double>{t[0], t[1], t[2]}), (std::vector<double>{1.5, 2, -0.25}));
  EXPECT_EQ(CLocaleFscanfInt(file, &v[0]), EOF);
  std::fclose(file);
}
