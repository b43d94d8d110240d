// Locale objects of the C library: creating the fixed "C" locale, using a
// locale object on the calling thread for the length of a scope (so that
// formatting and scanning of the C library follow it), and character classes
// and case mapping in a given locale.
//
// A null object stands for "no object": the calling thread's current locale
// is used instead.
#pragma once

namespace velkor {

struct LocaleObject {
  void* handle = nullptr;
};

// A new "C" locale object for all categories; a null object on failure.
LocaleObject CreateCLocaleObject();

// Frees an object made by CreateCLocaleObject; a null object is ignored.
void FreeLocaleObject(LocaleObject object);

// Class bits of the C library's character table.
enum CharClass : int {
  ClassUpper = 0x1,
  ClassLower = 0x2,
  ClassDigit = 0x4,
  ClassSpace = 0x8,
  ClassAlpha = 0x100,
};

// The class bits of character code `c` in the locale; 0 for codes outside
// -1 to 255 and for -1 (end of file).
int CharClassBits(LocaleObject object, int c);

// Case mapping in the locale; codes outside 0 to 255 are returned unchanged.
int ToUpperIn(LocaleObject object, int c);
int ToLowerIn(LocaleObject object, int c);

// Makes `object` the calling thread's locale until the end of the scope; a
// null object changes nothing.
class ThreadLocaleScope {
 public:
  explicit ThreadLocaleScope(LocaleObject object);
  ~ThreadLocaleScope();
  ThreadLocaleScope(const ThreadLocaleScope&) = delete;
  ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

 private:
  void* previous_ = nullptr;
  bool active_ = false;
};

}  // namespace velkor
