// The loader's path and text helpers, the same on every system.
#include <cstdlib>
#include <cstring>

#include "platform/library_loading.hpp"

namespace velkor {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasDrive(const char* path) {
  const unsigned char letter = static_cast<unsigned char>(path[0]);
  return ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') && path[1] == ':';
}

}  // namespace

void RemoveLastComponent(char* path) {
  if (!path) return;
  const std::size_t root = hasDrive(path) ? 2 : 0;
  char* last = nullptr;
  for (char* c = path + root; *c != '\0'; ++c)
    if (isSeparator(*c)) last = c;
  if (!last) {
    path[root] = '\0';  // a bare name: nothing is left but a drive
    return;
  }
  // The separator that starts the path is the root, and stays.
  if (last == path + root)
    last[1] = '\0';
  else
    *last = '\0';
}

char16_t* utf8ToUtf16(const char* text) {
  if (!text) text = "";
  const std::size_t length = std::strlen(text);
  auto* out = static_cast<char16_t*>(std::malloc(2 * (length + 1)));
  if (!out) return nullptr;
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::size_t n = 0;
  // Every continuation byte is tested for the terminator before the next
  // one is read, so a cut sequence stops at the end of the text.
  while (*in != 0) {
    const unsigned b0 = *in++;
    if (b0 < 0x80) {
      out[n++] = static_cast<char16_t>(b0);
      continue;
    }
    const unsigned b1 = *in;
    if (b1 == 0) break;
    ++in;
    if ((b0 & 0xE0) == 0xC0) {
      out[n++] = static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
      continue;
    }
    const unsigned b2 = *in;
    if (b2 == 0) break;
    ++in;
    out[n++] = static_cast<char16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
  }
  out[n] = 0;
  return out;
}

}  // namespace velkor
