// The file cache itself: ownership of streams, lack of memory, its hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "external_support.hpp"
#include "modelica/file_cache.hpp"

using namespace velkor;
using namespace velkor::testing;

namespace {

class FileCache : public ExternalTest {
 protected:
  void SetUp() override {
    ExternalTest::SetUp();
    WriteFile(name, "1\n2\n3\n4\n");
  }
  void TearDown() override {
    SetFileCacheAllocator(nullptr);
    CloseCachedFile(name.c_str());
    ExternalTest::TearDown();
  }
  std::string name = folder / "lines";
};

// An allocator that refuses from its n-th request on.
int requestsLeft = 0;
void* refusing(std::size_t size) { return requestsLeft-- > 0 ? std::malloc(size) : nullptr; }

std::string nextLine(std::FILE* stream) {
  std::string text;
  for (int c = std::getc(stream); c != '\n' && c != EOF; c = std::getc(stream))
    text.push_back(static_cast<char>(c));
  return text;
}

}  // namespace

TEST_F(FileCache, StreamsAreLentAndHandedBack) {
  OwnedFile stream = OpenFileAtLine(name.c_str(), 2);
  EXPECT_EQ(nextLine(stream.get()), "3");
  CacheOpenFile(std::move(stream), name.c_str(), 3);
  EXPECT_EQ(InspectCachedFile(name.c_str()).line, 3);

  // While the first caller holds the stream, a second one opens its own.
  OwnedFile first = OpenFileAtLine(name.c_str(), 3);
  EXPECT_FALSE(InspectCachedFile(name.c_str()).holdsStream);
  OwnedFile second = OpenFileAtLine(name.c_str(), 1);
  EXPECT_EQ(nextLine(first.get()), "4");
  EXPECT_EQ(nextLine(second.get()), "2");
  const int open = OpenDescriptors();
  CacheOpenFile(std::move(first), name.c_str(), 4);
  CacheOpenFile(std::move(second), name.c_str(), 2);
  // The last one handed back stays; the other is closed.
  EXPECT_EQ(OpenDescriptors(), open - 1);
  EXPECT_EQ(InspectCachedFile(name.c_str()).line, 2);
  OwnedFile again = OpenFileAtLine(name.c_str(), 3);
  EXPECT_EQ(nextLine(again.get()), "4");

  // A null name closes the stream; an unknown name is ignored.
  CacheOpenFile(std::move(again), nullptr, 1);
  EXPECT_EQ(OpenDescriptors(), open - 2);
  CloseCachedFile((folder / "never-read").c_str());
  CloseCachedFile(nullptr);
}

TEST_F(FileCache, WithoutMemoryAStreamIsClosedInsteadOfKept) {
  // Entry, name copy, table, buckets: refuse each in turn.
  for (int granted = 0; granted < 4; ++granted) {
    OwnedFile stream = OpenFileAtLine(name.c_str(), 1);
    const int open = OpenDescriptors();
    requestsLeft = granted;
    SetFileCacheAllocator(refusing);
    CacheOpenFile(std::move(stream), name.c_str(), 1);
    SetFileCacheAllocator(nullptr);
    EXPECT_FALSE(InspectCachedFile(name.c_str()).present) << granted;
    EXPECT_EQ(OpenDescriptors(), open - 1) << granted;
  }
  // With memory again the cache works as before.
  CacheOpenFile(OpenFileAtLine(name.c_str(), 1), name.c_str(), 1);
  EXPECT_TRUE(InspectCachedFile(name.c_str()).holdsStream);
}

TEST_F(FileCache, AppendingRefusesAnEmptyName) {
  EXPECT_EQ(ErrorOf([] { OpenFileForAppend(""); }),
            "fileName is an empty string.\nOpening of file is aborted\n");
}

TEST_F(FileCache, FileNamesHashWithTheTableHash) {
  // Values of the 32-bit lookup2 hash (seed 0xfeedbeef) computed apart.
  struct Case {
    const char* text;
    std::uint32_t hash;
  } cases[] = {
      {"", 0x0ee1c8aau},
      {"a", 0xfb48d8c3u},
      {"eventlog.txt", 0x212fc435u},
      {"results/data_file.csv", 0xed1aec3du},
  };
  for (const Case& c : cases) EXPECT_EQ(HashFileName(c.text), c.hash) << c.text;
}
