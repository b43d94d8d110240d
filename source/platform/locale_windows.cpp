// Locale objects on the Windows C library. Its locale objects serve the
// character classes and case mapping. For formatting and scanning the
// runtime uses the compiler's own C99 printf and scanf family (the C
// library's would print 1.500000e+000 and 1.#INF and not read "inf"); that
// family and strtod take the decimal point from localeconv(), and the C
// library has no per-thread locale to switch to. So a scope marks its
// thread, and the localeconv() below, which the linker binds in place of
// the C library's for the code of this image, answers the "C" conventions
// to a marked thread and forwards every other call.
#include <windows.h>

#include <ctype.h>
#include <locale.h>

#include <atomic>
#include <climits>

#include "platform/locale.hpp"
#include "platform/locale_shared.hpp"

namespace velkor {

namespace {

_locale_t handleOf(LocaleObject object) { return static_cast<_locale_t>(object.handle); }

// The locale object of the innermost scope on each thread, null outside, in
// a slot of the system's own: a thread_local object would have its storage
// taken from the C heap on a thread's first use, and end the process when
// the heap has none. The slot is taken on first use and given back when the
// image is unloaded, so that load cycles do not use the slots up.
std::atomic<DWORD> localeSlot{TLS_OUT_OF_INDEXES};

DWORD threadLocaleSlot() {
  DWORD slot = localeSlot.load(std::memory_order_acquire);
  if (slot != TLS_OUT_OF_INDEXES) return slot;
  const DWORD fresh = TlsAlloc();
  if (fresh == TLS_OUT_OF_INDEXES) return fresh;
  if (!localeSlot.compare_exchange_strong(slot, fresh, std::memory_order_acq_rel)) {
    TlsFree(fresh);  // another thread was first
    return slot;
  }
  return fresh;
}

[[gnu::destructor]] void freeThreadLocaleSlot() {
  const DWORD slot = localeSlot.exchange(TLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
}

// The calling thread's locale object; null outside every scope.
void* threadLocale() {
  const DWORD slot = localeSlot.load(std::memory_order_acquire);
  return slot == TLS_OUT_OF_INDEXES ? nullptr : TlsGetValue(slot);
}

using LocaleConventions = lconv* (*)();

// The C library's own localeconv, found once.
LocaleConventions libraryConventions() {
  static std::atomic<LocaleConventions> found{nullptr};
  LocaleConventions function = found.load(std::memory_order_acquire);
  if (!function) {
    HMODULE library = GetModuleHandleA("msvcrt.dll");
    FARPROC address = library ? GetProcAddress(library, "localeconv") : nullptr;
    function = reinterpret_cast<LocaleConventions>(reinterpret_cast<void*>(address));
    found.store(function, std::memory_order_release);
  }
  return function;
}

// The numeric and monetary conventions of the "C" locale.
lconv* cConventions() {
  static char point[] = ".";
  static char empty[] = "";
  static lconv conventions = [] {
    lconv c{};
    c.decimal_point = point;
    c.thousands_sep = c.grouping = c.int_curr_symbol = c.currency_symbol = empty;
    c.mon_decimal_point = c.mon_thousands_sep = c.mon_grouping = empty;
    c.positive_sign = c.negative_sign = empty;
    c.int_frac_digits = c.frac_digits = CHAR_MAX;
    c.p_cs_precedes = c.p_sep_by_space = c.n_cs_precedes = c.n_sep_by_space = CHAR_MAX;
    c.p_sign_posn = c.n_sign_posn = CHAR_MAX;
    return c;
  }();
  return &conventions;
}

}  // namespace

LocaleObject CreateCLocaleObject() {
  _locale_t made = _create_locale(LC_ALL, "C");
  return LocaleObject{made ? static_cast<void*>(made) : nullptr};
}

void FreeLocaleObject(LocaleObject object) {
  if (object.handle) _free_locale(handleOf(object));
}

int ClassBitsInObject(LocaleObject object, int c) {
  const _locale_t l = handleOf(object);
  int bits = 0;
  if (_isupper_l(c, l)) bits |= ClassUpper;
  if (_islower_l(c, l)) bits |= ClassLower;
  if (_isdigit_l(c, l)) bits |= ClassDigit;
  if (_isspace_l(c, l)) bits |= ClassSpace;
  if (_isalpha_l(c, l)) bits |= ClassAlpha;
  return bits;
}

int ToUpperInObject(LocaleObject object, int c) { return _toupper_l(c, handleOf(object)); }

int ToLowerInObject(LocaleObject object, int c) { return _tolower_l(c, handleOf(object)); }

ThreadLocaleScope::ThreadLocaleScope(LocaleObject object) {
  // Without a slot (the system has none left) the scope changes nothing.
  const DWORD slot = threadLocaleSlot();
  if (!object.handle || slot == TLS_OUT_OF_INDEXES) return;
  previous_ = TlsGetValue(slot);
  active_ = TlsSetValue(slot, object.handle) != 0;
}

ThreadLocaleScope::~ThreadLocaleScope() {
  if (active_) TlsSetValue(localeSlot.load(std::memory_order_acquire), previous_);
}

}  // namespace velkor

// The C library declares localeconv as imported from its DLL; this image's
// own definition is meant to take its place here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
extern "C" lconv* localeconv() {
  if (velkor::threadLocale()) return velkor::cConventions();
  const velkor::LocaleConventions library = velkor::libraryConventions();
  return library ? library() : velkor::cConventions();
}
#pragma GCC diagnostic pop
