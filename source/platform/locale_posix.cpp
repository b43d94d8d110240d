// Locale objects on the POSIX locale API: newlocale for the object, the
// `_l` class tests, and uselocale to make an object the thread's locale for
// the C library's formatting and scanning, which have no `_l` forms here.
#include <ctype.h>
#include <locale.h>

#include "platform/locale.hpp"

namespace velkor {

namespace {
locale_t handleOf(LocaleObject object) { return static_cast<locale_t>(object.handle); }

// The `_l` functions need a real object; the thread's current locale may be
// the global one, which has no handle of its own, so without an object the
// plain functions answer.
int classBits(int c, locale_t l) {
  int bits = 0;
  if (isupper_l(c, l)) bits |= ClassUpper;
  if (islower_l(c, l)) bits |= ClassLower;
  if (isdigit_l(c, l)) bits |= ClassDigit;
  if (isspace_l(c, l)) bits |= ClassSpace;
  if (isalpha_l(c, l)) bits |= ClassAlpha;
  return bits;
}

int classBits(int c) {
  int bits = 0;
  if (isupper(c)) bits |= ClassUpper;
  if (islower(c)) bits |= ClassLower;
  if (isdigit(c)) bits |= ClassDigit;
  if (isspace(c)) bits |= ClassSpace;
  if (isalpha(c)) bits |= ClassAlpha;
  return bits;
}
}  // namespace

LocaleObject CreateCLocaleObject() {
  locale_t made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return LocaleObject{made ? static_cast<void*>(made) : nullptr};
}

void FreeLocaleObject(LocaleObject object) {
  if (object.handle) freelocale(handleOf(object));
}

int CharClassBits(LocaleObject object, int c) {
  if (c < 0 || c > 255) return 0;  // -1 is end of file and belongs to no class
  return object.handle ? classBits(c, handleOf(object)) : classBits(c);
}

int ToUpperIn(LocaleObject object, int c) {
  if (c < 0 || c > 255) return c;
  return object.handle ? toupper_l(c, handleOf(object)) : toupper(c);
}

int ToLowerIn(LocaleObject object, int c) {
  if (c < 0 || c > 255) return c;
  return object.handle ? tolower_l(c, handleOf(object)) : tolower(c);
}

ThreadLocaleScope::ThreadLocaleScope(LocaleObject object) {
  if (!object.handle) return;
  locale_t previous = uselocale(handleOf(object));
  if (previous == static_cast<locale_t>(nullptr)) return;  // refused: nothing to restore
  previous_ = previous;
  active_ = true;
}

ThreadLocaleScope::~ThreadLocaleScope() {
  if (active_) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace velkor
