// Locale objects on the POSIX locale API: newlocale for the object, the
// `_l` class tests, and uselocale to make an object the thread's locale for
// the C library's formatting and scanning, which have no `_l` forms here.
#include <ctype.h>
#include <locale.h>

#include "platform/locale.hpp"
#include "platform/locale_shared.hpp"

namespace velkor {

namespace {
locale_t handleOf(LocaleObject object) { return static_cast<locale_t>(object.handle); }

}  // namespace

LocaleObject CreateCLocaleObject() {
  locale_t made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return LocaleObject{made ? static_cast<void*>(made) : nullptr};
}

void FreeLocaleObject(LocaleObject object) {
  if (object.handle) freelocale(handleOf(object));
}

int ClassBitsInObject(LocaleObject object, int c) {
  const locale_t l = handleOf(object);
  int bits = 0;
  if (isupper_l(c, l)) bits |= ClassUpper;
  if (islower_l(c, l)) bits |= ClassLower;
  if (isdigit_l(c, l)) bits |= ClassDigit;
  if (isspace_l(c, l)) bits |= ClassSpace;
  if (isalpha_l(c, l)) bits |= ClassAlpha;
  return bits;
}

int ToUpperInObject(LocaleObject object, int c) { return toupper_l(c, handleOf(object)); }

int ToLowerInObject(LocaleObject object, int c) { return tolower_l(c, handleOf(object)); }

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
