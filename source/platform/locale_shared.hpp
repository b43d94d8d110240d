// What each system's locale file gives the common one (locale.cpp): the
// class bits and case mapping of a code from 0 to 255 in a locale object
// that is not null.
#pragma once

#include "platform/locale.hpp"

namespace velkor {

int ClassBitsInObject(LocaleObject object, int c);
int ToUpperInObject(LocaleObject object, int c);
int ToLowerInObject(LocaleObject object, int c);

}  // namespace velkor
