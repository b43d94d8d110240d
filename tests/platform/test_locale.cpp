// Locale objects: the "C" object's classes and case, and a thread locale
// that lasts exactly its scope.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/locale.hpp"
#include "support/system.hpp"

using namespace velkor;

TEST(Locale, ClassBitsOfTheCLocale) {
  LocaleObject c = CreateCLocaleObject();
  ASSERT_NE(c.handle, nullptr);
  struct Case {
    int code, bits;
  };
  for (const Case k : {Case{'A', ClassUpper | ClassAlpha}, Case{'z', ClassLower | ClassAlpha},
                       Case{'5', ClassDigit}, Case{' ', ClassSpace}, Case{'\n', ClassSpace},
                       Case{'#', 0}, Case{-1, 0}, Case{256, 0}, Case{-2, 0}, Case{0xC4, 0}}) {
    EXPECT_EQ(CharClassBits(c, k.code), k.bits) << k.code;
  }
  EXPECT_EQ(ToUpperIn(c, 'q'), 'Q');
  EXPECT_EQ(ToLowerIn(c, 'Q'), 'q');
  EXPECT_EQ(ToLowerIn(c, 300), 300);
  FreeLocaleObject(c);
  FreeLocaleObject(LocaleObject{});  // a null object is ignored
}

TEST(Locale, NullObjectAsksTheCurrentLocale) {
  EXPECT_EQ(CharClassBits(LocaleObject{}, 'a'), ClassLower | ClassAlpha);
  ThreadLocaleScope nothing(LocaleObject{});
  char text[16];
  std::snprintf(text, sizeof text, "%g", 0.5);
  EXPECT_STREQ(text, "0.5");
}

TEST(Locale, ThreadScopeLastsItsScopeOnly) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_NUMERIC, testsupport::CommaLocaleName()))
    GTEST_SKIP() << "no " << testsupport::CommaLocaleName() << " locale";
  LocaleObject c = CreateCLocaleObject();
  char text[16];
  {
    ThreadLocaleScope scope(c);
    std::snprintf(text, sizeof text, "%g", 0.5);
    EXPECT_STREQ(text, "0.5");
    // Another thread keeps the process's locale.
    std::thread([] {
      char other[16];
      std::snprintf(other, sizeof other, "%g", 0.5);
      EXPECT_STREQ(other, "0,5");
    }).join();
  }
  std::snprintf(text, sizeof text, "%g", 0.5);
  EXPECT_STREQ(text, "0,5");
  FreeLocaleObject(c);
  std::setlocale(LC_ALL, saved.c_str());
}
