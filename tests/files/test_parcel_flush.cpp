// A file image whose flush fails is a failed dump. The flush is made to fail
// by a definition of msync in this program, which the linker prefers to the
// C library's; otherwise it forwards to the real one.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {
bool fail_flush = false;
int flush_calls = 0;
}  // namespace

extern "C" int msync(void* address, size_t length, int flags) {
  ++flush_calls;
  if (fail_flush) {
    errno = EIO;
    return -1;
  }
  using Real = int (*)(void*, size_t, int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "msync"));
  return real(address, length, flags);
}

namespace {

using namespace parcel_test;

TEST(ParcelFlush, FailedFlushOfAFileImageIsAFailedDump) {
  RecordingHooks hooks;
  const std::string path = make_temporary_file("parcel_flush");
  const char* name = path.c_str();
  int value = 5;
  parcel_node* tree = parcel_map("i", &value);
  ASSERT_EQ(parcel_pack(tree, 0), 0);

  flush_calls = 0;
  ASSERT_EQ(parcel_dump(tree, PARCEL_FILE, name), 0);
  EXPECT_EQ(flush_calls, 1);
  EXPECT_EQ(RecordingHooks::text(), "");

  fail_flush = true;
  const int result = parcel_dump(tree, PARCEL_FILE, name);
  fail_flush = false;
  EXPECT_EQ(result, -1);
  const std::string text = RecordingHooks::text();
  EXPECT_EQ(text.rfind("msync failed on fd ", 0), 0u) << text;
  EXPECT_NE(text.find(std::string(": ") + std::strerror(EIO) + "\n"), std::string::npos) << text;
  parcel_free(tree);
  unlink(name);
  EXPECT_EQ(live_blocks, 0);
}

}  // namespace
