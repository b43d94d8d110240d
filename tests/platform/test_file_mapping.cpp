// Files mapped into memory: a read-write mapping writes through to the file
// (extending a shorter one to the mapped size), a read-only one shows what
// the file holds, a flush fails unless the bytes reached the file, and
// refusals come back as error numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_mapping.hpp"
#include "support/system.hpp"

using namespace velkor;

namespace {

class FileMapping : public ::testing::Test {
 protected:
  std::string folder = testsupport::NewTemporaryFolder("velkor-mapping");
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string path(const char* name) const { return folder + "/" + name; }
};

// Every byte of the file, read through descriptors.
std::vector<unsigned char> contents(const std::string& path) {
  int descriptor = -1;
  std::vector<unsigned char> bytes;
  if (open_for_reading(path.c_str(), descriptor) != 0) return bytes;
  unsigned char buffer[4096];
  for (std::size_t count = 0; read_file(descriptor, buffer, sizeof buffer, count) == 0 && count;)
    bytes.insert(bytes.end(), buffer, buffer + count);
  close_file(descriptor);
  return bytes;
}

TEST_F(FileMapping, AWrittenMappingReachesTheFileAndReadsBack) {
  ASSERT_FALSE(folder.empty());
  // Larger than a page and not a whole number of them, with a byte that
  // text mode would translate.
  constexpr std::size_t Size = 10000;
  std::vector<unsigned char> pattern(Size);
  for (std::size_t k = 0; k < Size; ++k) pattern[k] = static_cast<unsigned char>(k * 7 + 3);
  pattern[100] = '\n';
  pattern[101] = 0x1a;

  int descriptor = -1;
  ASSERT_EQ(open_for_rewriting(path("image").c_str(), descriptor), 0);
  ASSERT_EQ(resize_file(descriptor, Size), 0);
  void* address = nullptr;
  ASSERT_EQ(map_file(descriptor, Size, MappingAccess::read_write, address), 0);
  std::memcpy(address, pattern.data(), Size);
  EXPECT_EQ(flush_mapping(descriptor, address, Size), 0);
  EXPECT_EQ(unmap_file(address, Size), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(file_size(descriptor, size), 0);
  EXPECT_EQ(size, Size);
  ASSERT_EQ(close_file(descriptor), 0);
  EXPECT_EQ(contents(path("image")), pattern);

  ASSERT_EQ(open_for_reading(path("image").c_str(), descriptor), 0);
  void* view = nullptr;
  ASSERT_EQ(map_file(descriptor, Size, MappingAccess::read_only, view), 0);
  EXPECT_EQ(std::memcmp(view, pattern.data(), Size), 0);
  EXPECT_EQ(unmap_file(view, Size), 0);
  EXPECT_EQ(close_file(descriptor), 0);
}

TEST_F(FileMapping, RefusalsAreErrorNumbers) {
  ASSERT_FALSE(folder.empty());
  int descriptor = -1;
  ASSERT_EQ(open_for_rewriting(path("empty").c_str(), descriptor), 0);
  void* address = nullptr;
  EXPECT_EQ(map_file(descriptor, 0, MappingAccess::read_write, address), EINVAL);
  ASSERT_EQ(close_file(descriptor), 0);
  // A file opened for reading cannot be mapped for writing.
  ASSERT_EQ(open_for_reading(path("empty").c_str(), descriptor), 0);
  EXPECT_EQ(map_file(descriptor, 4096, MappingAccess::read_write, address), EACCES);
  EXPECT_EQ(close_file(descriptor), 0);
  // An address that no mapping starts at.
  std::vector<unsigned char> heap(64);
  EXPECT_EQ(unmap_file(heap.data() + 1, 16), EINVAL);
}

// A flush has not written the bytes until they are on the file's storage:
// when the system cannot get them there, the flush fails, whichever of its
// calls reports it.
TEST_F(FileMapping, AFlushFailsWhenTheBytesDoNotReachTheFile) {
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(testsupport::InterceptFlushes());
  constexpr std::size_t Size = 4096;
  int descriptor = -1;
  ASSERT_EQ(open_for_rewriting(path("image").c_str(), descriptor), 0);
  ASSERT_EQ(resize_file(descriptor, Size), 0);
  void* address = nullptr;
  ASSERT_EQ(map_file(descriptor, Size, MappingAccess::read_write, address), 0);
  std::memset(address, 0x5a, Size);
  testsupport::FailFileFlushes(true);
  EXPECT_EQ(flush_mapping(descriptor, address, Size), EIO);
  testsupport::FailFileFlushes(false);
  EXPECT_EQ(flush_mapping(descriptor, address, Size), 0);
  EXPECT_EQ(unmap_file(address, Size), 0);
  EXPECT_EQ(close_file(descriptor), 0);
}

}  // namespace
