// Whole images cut out of descriptors and blocks of memory.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

// One complete image of 30 bytes. The tests join copies of it, cut it at chosen places or change
// byte 4, the low byte of its length.
const Bytes image30 = {0x74, 0x70, 0x6C, 0x02, 0x1E, 0x00, 0x00, 0x00, 0x69, 0x73,
                       0x23, 0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
                       0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00, 0x00, 0x00, 0x00};

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The bytes from "from" up to but not including "to": slice(image30, 3, 30) has 27 of them. Both
// positions must lie within the input.
Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// Receives what a gatherer delivers. stop_at counts from 0, so its default of -1 matches no image
// and never stops the gathering.
struct Collected {
  std::vector<Bytes> images;
  int stop_at = -1;  // returns -1 for this image
};

int collect(const void* image, std::size_t length, void* data) {
  auto& collected = *static_cast<Collected*>(data);
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  // Copies the bytes, so the checks after the gathering do not depend on the memory the image was
  // delivered in.
  collected.images.emplace_back(bytes, bytes + length);
  // The image is stored before the comparison, so the one that stops the gathering is in the list
  // too. With stop_at = 0 the first image returns -1.
  return static_cast<int>(collected.images.size()) - 1 == collected.stop_at ? -1 : 0;
}

struct Pipe {
  int ends[2] = {-1, -1};
  bool nonblocking = false;  // reads return at once when the pipe is empty
  explicit Pipe(bool wanted = false) {
    EXPECT_TRUE(testsupport::MakePipe(ends));
    // Stays false where the mode cannot be set, so a test that depends on it can skip itself.
    nonblocking = wanted && testsupport::MakeNonBlocking(ends[0]);
  }
  ~Pipe() {
    close(ends[0]);
    end();
  }
  void put(const Bytes& bytes) {
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // May be called again by the destructor after a test has ended the input: the -1 keeps the
  // descriptor from being closed twice.
  void end() {
    if (ends[1] >= 0) close(ends[1]);
    ends[1] = -1;
  }
};

TEST(ParcelGather, BlockingGatherTakesOneImagePerCall) {
  RecordingHooks hooks;
  const Bytes second = ImageBuilder("i", {}).value(5).finish();
  Pipe pipe;
  pipe.put(joined({image30, second}));
  pipe.end();
  // Both images are already in the pipe, so each call must stop exactly at the end of its own and
  // leave the next one unread.
  for (const Bytes& expected : {image30, second}) {
    void* image = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(parcel_gather(PARCEL_GATHER_BLOCKING, pipe.ends[0], &image, &length), 1);
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(image), static_cast<std::uint8_t*>(image) + length),
              expected);
    parcel_hook().free(image);
  }
  void* image = nullptr;
  std::size_t length = 0;
  // An input that ends before the first byte of an image gives 0 and no message, which sets a
  // regular end apart from an error.
  EXPECT_EQ(parcel_gather_fd_blocking(pipe.ends[0], &image, &length), 0);
  EXPECT_EQ(RecordingHooks::text(), "");
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelGather, BlockingGatherRefusals) {
  struct Case {
    const char* name;
    Bytes input;
    std::int32_t gather_max;
    int result;
    const char* message;
  };
  Bytes short_length = image30;
  short_length[4] = 8;  // shorter than any image
  // A limit of 0 lets the 30 bytes through, while a limit of 20 refuses them with -2. Input that
  // is not an image gives -1 with a message. Input that ends inside an image gives 0 without one,
  // like a regular end.
  const Case cases[] = {
      {"within the limit", image30, 0, 1, ""},
      {"over the limit", image30, 20, -2, "parcel exceeds max length 20\n"},
      {"no magic", joined({Bytes{'x', 'p', 'l'}, slice(image30, 3, 30)}), 0, -1,
       "parcel_gather_fd_blocking: non-parcel input\n"},
      {"length below a head", short_length, 0, -1, "parcel_gather_fd_blocking: non-parcel input\n"},
      {"cut in the head", slice(image30, 0, 5), 0, 0, ""},
      {"cut in the data", slice(image30, 0, 20), 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHooks hooks(c.gather_max);
    Pipe pipe;
    pipe.put(c.input);
    pipe.end();
    void* image = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(parcel_gather_fd_blocking(pipe.ends[0], &image, &length), c.result);
    EXPECT_EQ(RecordingHooks::text(), c.message);
    if (c.result == 1) parcel_hook().free(image);
    // Refused and cut images must not leave a buffer behind, whether the input ended in the head
    // or in the data.
    EXPECT_EQ(live_blocks, 0);
  }
}

TEST(ParcelGather, MemoryGatherKeepsTheUnfinishedImage) {
  RecordingHooks hooks;
  const Bytes stream = joined({image30, image30, image30});
  Collected collected;
  parcel_partial* partial = nullptr;
  // The 70 bytes hold two whole images and the first 10 bytes of a third. The callback gets the
  // two, and the 10 are kept in the partial.
  ASSERT_EQ(parcel_mem_gather(stream.data(), 70, &partial, collect, &collected), 1);
  EXPECT_EQ(collected.images, (std::vector<Bytes>{image30, image30}));
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->len, 10u);
  // The remaining 20 bytes complete the third image. This call goes through the general entry
  // point and continues the partial left by the direct one.
  ASSERT_EQ(parcel_gather(PARCEL_GATHER_MEM, stream.data() + 70, 20, &partial,
                          parcel_callback{collect}, &collected),
            1);
  EXPECT_EQ(collected.images.size(), 3u);
  EXPECT_EQ(collected.images.back(), image30);
  // The stream stops exactly at the end of an image, so nothing is left to keep.
  EXPECT_EQ(partial, nullptr);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelGather, MemoryGatherOfABareHeadKeepsIt) {
  RecordingHooks hooks;
  Collected collected;
  parcel_partial* partial = nullptr;
  // Eight bytes are a whole head and no data: the length is known, but there is nothing to deliver
  // yet.
  ASSERT_EQ(parcel_mem_gather(image30.data(), 8, &partial, collect, &collected), 1);
  EXPECT_TRUE(collected.images.empty());
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(partial->img),
                  static_cast<std::uint8_t*>(partial->img) + partial->len),
            slice(image30, 0, 8));
  // The rest arrives byte by byte.
  for (std::size_t k = 8; k < 30; ++k)
    ASSERT_EQ(parcel_mem_gather(image30.data() + k, 1, &partial, collect, &collected), 1);
  // One image after 23 calls: the bytes added one at a time were joined in order, and the image
  // was delivered once.
  EXPECT_EQ(collected.images, std::vector<Bytes>{image30});
  EXPECT_EQ(partial, nullptr);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelGather, MemoryGatherFailuresEndTheStream) {
  Bytes short_length = image30;
  short_length[4] = 0;  // a length of 0 would never move on
  struct Case {
    const char* name;
    Bytes input;
    int stop_at;
    std::int32_t gather_max;
    int result;
    const char* message;
  };
  // In "no magic" the first image is whole and the bytes after it are not an image, so the failure
  // comes in the middle of a block. In the last case the image is one byte over the limit of 29.
  const Case cases[] = {
      {"callback stops", joined({image30, image30}), 0, 0, -4,
       "parcel_mem_gather aborted by app callback\n"},
      {"no magic", joined({image30, Bytes(12, 'z')}), -1, 0, -3, "parcel prefix invalid\n"},
      {"length below a head", short_length, -1, 0, -3, "parcel prefix invalid\n"},
      {"image over the limit", image30, -1, 29, -2, "parcel exceeds max length 29\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHooks hooks(c.gather_max);
    Collected collected;
    collected.stop_at = c.stop_at;
    parcel_partial* partial = nullptr;
    // A kept head first, so that the failure also has a partial to release.
    ASSERT_EQ(parcel_mem_gather(c.input.data(), 3, &partial, collect, &collected), 1);
    // Three bytes are less than a head, so no check applies yet and they are simply kept.
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(
        parcel_mem_gather(c.input.data() + 3, c.input.size() - 3, &partial, collect, &collected),
        c.result);
    EXPECT_EQ(RecordingHooks::text(), c.message);
    // A failure releases the partial and sets the caller's pointer to null; the stream cannot be
    // continued.
    EXPECT_EQ(partial, nullptr);
    EXPECT_EQ(live_blocks, 0);
  }
}

TEST(ParcelGather, JoinedBytesOverTheLimitAreRefused) {
  RecordingHooks hooks(40);
  Collected collected;
  parcel_partial* partial = nullptr;
  // The image takes 55 bytes: 8 of head, 3 for "c#" with its NUL, 4 for the count and 40
  // characters.
  const Bytes big = ImageBuilder("c#", {40}).raw(std::string(40, 'q').data(), 40).finish();
  ASSERT_EQ(parcel_mem_gather(big.data(), 8, &partial, collect, &collected), 1);
  // The 8 kept bytes and the 40 new ones make 48, over the limit of 40, although neither part is
  // over it alone.
  EXPECT_EQ(parcel_mem_gather(big.data() + 8, 40, &partial, collect, &collected), -2);
  EXPECT_EQ(RecordingHooks::text(), "parcel exceeds max length 40\n");
  EXPECT_EQ(partial, nullptr);
  // A whole image in one block is held to the same limit.
  RecordingHooks::clear();
  EXPECT_EQ(parcel_mem_gather(big.data(), big.size(), &partial, collect, &collected), -2);
  EXPECT_EQ(RecordingHooks::text(), "parcel exceeds max length 40\n");
  EXPECT_TRUE(collected.images.empty());
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelGather, NonBlockingGatherReturnsWhenTheDescriptorRunsDry) {
  RecordingHooks hooks;
  Pipe pipe(true);
  if (!pipe.nonblocking) GTEST_SKIP() << "no non-blocking descriptors on this system";
  Collected collected;
  parcel_partial* partial = nullptr;
  // One whole image and half of another, with the write end still open: the gatherer runs out of
  // input, not into its end.
  pipe.put(joined({image30, slice(image30, 0, 15)}));
  ASSERT_EQ(parcel_gather(PARCEL_GATHER_NONBLOCKING, pipe.ends[0], &partial,
                          parcel_callback{collect}, &collected),
            1);
  EXPECT_EQ(collected.images, std::vector<Bytes>{image30});
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->len, 15u);
  pipe.put(slice(image30, 15, 30));
  // A result of 1 means that more may follow, and the 15 kept bytes are joined with the 15 new
  // ones.
  ASSERT_EQ(parcel_fd_gather(pipe.ends[0], &partial, collect, &collected), 1);
  EXPECT_EQ(collected.images.size(), 2u);
  EXPECT_EQ(partial, nullptr);

  pipe.put(slice(image30, 0, 15));
  ASSERT_EQ(parcel_fd_gather(pipe.ends[0], &partial, collect, &collected), 1);
  pipe.end();
  // Now the input has ended with 15 bytes of an image kept. The result is 0 as for any end, but
  // the loss is reported and the partial released.
  EXPECT_EQ(parcel_fd_gather(pipe.ends[0], &partial, collect, &collected), 0);
  EXPECT_EQ(RecordingHooks::text(), "parcel_gather: partial parcel image precedes EOF\n");
  EXPECT_EQ(partial, nullptr);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelGather, NonBlockingGatherJoinsImagesLargerThanOneRead) {
  RecordingHooks hooks;
  std::vector<double> values(3000);
  // Dividing by 3 varies the bytes from value to value, so a chunk joined at the wrong place would
  // show.
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k) / 3;
  ImageBuilder builder("f#", {3000});
  for (double v : values) builder.value(v);
  const Bytes image = builder.finish();
  Pipe pipe(true);
  if (!pipe.nonblocking) GTEST_SKIP() << "no non-blocking descriptors on this system";
  pipe.put(image);
  // The end follows the 24015 bytes at once, so a single call reads everything and returns 0.
  // There is no message, because no part of an image is left over.
  pipe.end();
  Collected collected;
  parcel_partial* partial = nullptr;
  EXPECT_EQ(parcel_fd_gather(pipe.ends[0], &partial, collect, &collected), 0);
  EXPECT_EQ(collected.images, std::vector<Bytes>{image});
  EXPECT_EQ(RecordingHooks::text(), "");
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelGather, ReadErrorsAndUnknownModes) {
  RecordingHooks hooks;
  Collected collected;
  parcel_partial* partial = nullptr;
  // Keeps 12 bytes first, so the read error below has a partial to release.
  ASSERT_EQ(parcel_mem_gather(image30.data(), 12, &partial, collect, &collected), 1);
  EXPECT_EQ(parcel_fd_gather(-1, &partial, collect, &collected), -1);
  EXPECT_EQ(RecordingHooks::text(),
            std::string("parcel_gather failed: ") + std::strerror(EBADF) + "\n");
  EXPECT_EQ(partial, nullptr);

  RecordingHooks::clear();
  // An unknown mode reads no further arguments, so none are passed; it gives 0 and a message.
  EXPECT_EQ(parcel_gather(7), 0);
  EXPECT_EQ(RecordingHooks::text(), "unsupported parcel_gather mode 7\n");
  EXPECT_EQ(live_blocks, 0);
}

}  // namespace
