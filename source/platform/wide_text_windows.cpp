// UTF-8 and UTF-16 through the system's own conversions, which refuse what
// is not valid in the text they read instead of guessing.
#include "platform/wide_text_windows.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velkor {

WideText::WideText(const char* utf8) {
  if (!utf8) {
    error_ = EFAULT;
    return;
  }
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (units <= 0) {
    error_ = EILSEQ;
    return;
  }
  text_ = static_cast<wchar_t*>(std::malloc(static_cast<std::size_t>(units) * sizeof(wchar_t)));
  if (!text_) {
    error_ = ENOMEM;
    return;
  }
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, text_, units) != units) {
    std::free(text_);
    text_ = nullptr;
    error_ = EILSEQ;
  }
}

WideText::~WideText() { std::free(text_); }

int ToUtf8(const wchar_t* wide, int length, char* buffer, std::size_t size) {
  if (size == 0) return ERANGE;
  buffer[0] = '\0';
  if (length == 0) return 0;
  const int room = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  // With a negative length the terminator is converted too.
  const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, buffer, room,
                                          nullptr, nullptr);
  if (written <= 0) {
    buffer[0] = '\0';
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ERANGE : EILSEQ;
  }
  if (length > 0) {
    if (written >= room) {
      buffer[0] = '\0';
      return ERANGE;
    }
    buffer[written] = '\0';
  }
  return 0;
}

}  // namespace velkor
