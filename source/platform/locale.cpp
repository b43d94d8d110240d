// Character classes and case mapping, the same on every system: codes
// outside the table, and a null object that stands for the thread's current
// locale, are answered here; a real object by the system's file.
#include <ctype.h>

#include "platform/locale.hpp"
#include "platform/locale_shared.hpp"

namespace velkor {

namespace {

// The `_l` functions need a real object; the thread's current locale may be
// the global one, which has no handle of its own, so without an object the
// plain functions answer.
int currentClassBits(int c) {
  int bits = 0;
  if (isupper(c)) bits |= ClassUpper;
  if (islower(c)) bits |= ClassLower;
  if (isdigit(c)) bits |= ClassDigit;
  if (isspace(c)) bits |= ClassSpace;
  if (isalpha(c)) bits |= ClassAlpha;
  return bits;
}

bool inTable(int c) { return c >= 0 && c <= 255; }

}  // namespace

int CharClassBits(LocaleObject object, int c) {
  if (!inTable(c)) return 0;  // -1 is end of file and belongs to no class
  return object.handle ? ClassBitsInObject(object, c) : currentClassBits(c);
}

int ToUpperIn(LocaleObject object, int c) {
  if (!inTable(c)) return c;
  return object.handle ? ToUpperInObject(object, c) : toupper(c);
}

int ToLowerIn(LocaleObject object, int c) {
  if (!inTable(c)) return c;
  return object.handle ? ToLowerInObject(object, c) : tolower(c);
}

}  // namespace velkor
