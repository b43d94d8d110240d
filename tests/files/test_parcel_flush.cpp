// A file image whose flush fails is a failed dump. The flush is made to fail
// through the test support, which intercepts the program's flushes of
// mapped files.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "files/parcel.hpp"
#include "support/system.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

TEST(ParcelFlush, FailedFlushOfAFileImageIsAFailedDump) {
  RecordingHooks hooks;
  const std::string path = make_temporary_file("parcel_flush");
  const char* name = path.c_str();
  int value = 5;
  parcel_node* tree = parcel_map("i", &value);
  ASSERT_EQ(parcel_pack(tree, 0), 0);

  ASSERT_TRUE(testsupport::InterceptFlushes());
  testsupport::ResetFlushCount();
  ASSERT_EQ(parcel_dump(tree, PARCEL_FILE, name), 0);
  EXPECT_EQ(testsupport::FlushCount(), 1);
  EXPECT_EQ(RecordingHooks::text(), "");

  testsupport::FailFlushes(true);
  const int result = parcel_dump(tree, PARCEL_FILE, name);
  testsupport::FailFlushes(false);
  EXPECT_EQ(result, -1);
  const std::string text = RecordingHooks::text();
  EXPECT_EQ(text.rfind("msync failed on fd ", 0), 0u) << text;
  EXPECT_NE(text.find(std::string(": ") + std::strerror(EIO) + "\n"), std::string::npos) << text;
  parcel_free(tree);
  unlink(name);
  EXPECT_EQ(live_blocks, 0);
}

}  // namespace
