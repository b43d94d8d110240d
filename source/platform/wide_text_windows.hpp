// The runtime's texts are UTF-8; the system's calls that take every name a
// file can have are the UTF-16 ones. The Windows files convert at that
// boundary with these.
#pragma once

#include <windows.h>

#include <cstddef>

namespace velkor {

// A UTF-16 copy of a UTF-8 text on the C heap, released with the object.
// Null text when the text is not UTF-8 (EILSEQ) or memory is exhausted
// (ENOMEM); `error` says which.
class WideText {
 public:
  explicit WideText(const char* utf8);
  ~WideText();
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  const wchar_t* text() const { return text_; }
  int error() const { return error_; }

 private:
  wchar_t* text_ = nullptr;
  int error_ = 0;
};

// Writes the UTF-8 form of `wide` (`length` units, or up to its terminator
// when negative) with a terminator into `buffer`: 0, ERANGE when it does not
// fit, EILSEQ when the text is not UTF-16.
int ToUtf8(const wchar_t* wide, int length, char* buffer, std::size_t size);

}  // namespace velkor
