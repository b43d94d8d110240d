// Round trips of every value type, strings in both forms, binary blocks and
// structure arrays, against images encoded by the test, in both byte orders.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

template <class T>
bool same_bytes(const std::array<T, 3>& a, const std::array<T, 3>& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Packs three values, compares the dump with the hand-made image, then loads
// the hand-made image in both byte orders into fresh variables.
template <class T>
void check_scalar(const char* format, std::array<T, 3> values) {
  // The trace names the format in each failure message. A failing ASSERT returns only from this
  // function, so the caller still goes on to the next type.
  SCOPED_TRACE(format);
  RecordingHooks hooks;
  std::array<T, 3> source = values;
  parcel_node* tree = parcel_map(format, source.data(), 3);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  const Bytes expected =
      ImageBuilder(format, {3}).value(values[0]).value(values[1]).value(values[2]).finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  parcel_free(tree);

  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const Bytes image =
        ImageBuilder(format, {3}, big).value(values[0]).value(values[1]).value(values[2]).finish();
    // The target starts zeroed, so matching nonzero values can only have come from the image.
    std::array<T, 3> target{};
    parcel_node* reader = parcel_map(format, target.data(), 3);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(parcel_load(reader, PARCEL_MEM, image.data(), image.size()), 0);
    // Loading has to set the flag for the big-endian image and leave it clear for the
    // little-endian one.
    EXPECT_EQ((static_cast<parcel_root_data*>(reader->data)->flags & PARCEL_XENDIAN) != 0, big);
    // One unpack call fills all three elements, because the fixed length is part of the mapping;
    // the expected result is 1, not 3.
    ASSERT_EQ(parcel_unpack(reader, 0), 1);
    EXPECT_TRUE(same_bytes(target, values));
    parcel_free(reader);
  }
  EXPECT_EQ(live_blocks, 0);
  EXPECT_EQ(RecordingHooks::text(), "");
}

TEST(ParcelValues, EveryScalarTypeRoundTripsInBothByteOrders) {
  // The last integer has four different bytes, so a wrong order shows: 0x01020304 read backwards
  // would be 0x04030201. The minimum and -2 cover the sign bit.
  check_scalar<std::int32_t>("i#", {std::numeric_limits<std::int32_t>::min(), -2, 0x01020304});
  check_scalar<std::uint32_t>("u#", {0xFFFFFFFFu, 0, 0x0A0B0C0Du});
  check_scalar<char>("c#", {'\0', '\x7F', '\xFF'});
  check_scalar<std::int16_t>("j#", {-32768, -1, 0x0102});
  check_scalar<std::uint16_t>("v#", {65535, 0, 0x0A0B});
  check_scalar<std::int64_t>("I#",
                             {std::numeric_limits<std::int64_t>::min(), -3, 0x0102030405060708});
  check_scalar<std::uint64_t>("U#", {~0ull, 1, 0x1122334455667788ull});
  // Negative zero, the smallest subnormal and a NaN survive only if the bits are carried over
  // unchanged.
  check_scalar<double>("f#", {-0.0, 4.9e-324, std::nan("")});
}

TEST(ParcelValues, BigEndianImageIsReadByteReversed) {
  RecordingHooks hooks;
  int value = 0;
  parcel_node* tree = parcel_map("i", &value);
  // These bytes are spelled out, so the check does not depend on ImageBuilder. The value is the
  // last four bytes, 00 00 00 07: high byte first that is 7, low byte first it would be 117440512.
  const Bytes image = {0x74, 0x70, 0x6C, 0x01, 0x00, 0x00, 0x00,
                       0x0E, 'i',  0x00, 0x00, 0x00, 0x00, 0x07};
  ASSERT_EQ(parcel_load(tree, PARCEL_MEM, image.data(), image.size()), 0);
  ASSERT_EQ(parcel_unpack(tree, 0), 1);
  EXPECT_EQ(value, 7);
  parcel_free(tree);
}

TEST(ParcelValues, StringsInTheLengthPlusOneForm) {
  RecordingHooks hooks;
  char text[] = "abc";
  char empty[] = "";
  // The three cases the prefix has to tell apart: "abc" gets 4, the null pointer 0 and the empty
  // text 1.
  char* texts[3] = {text, nullptr, empty};
  parcel_node* tree = parcel_map("s#", texts, 3);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  const Bytes expected = ImageBuilder("s#", {3}).text("abc").text(nullptr).text("").finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  parcel_free(tree);

  for (bool big : {false, true}) {
    const Bytes image = ImageBuilder("s#", {3}, big).text("abc").text(nullptr).text("").finish();
    char* target[3] = {};
    parcel_node* reader = parcel_map("s#", target, 3);
    ASSERT_EQ(parcel_load(reader, PARCEL_MEM, image.data(), image.size()), 0);
    ASSERT_EQ(parcel_unpack(reader, 0), 1);
    ASSERT_NE(target[0], nullptr);
    EXPECT_STREQ(target[0], "abc");
    EXPECT_EQ(target[1], nullptr);
    ASSERT_NE(target[2], nullptr);
    EXPECT_STREQ(target[2], "");
    // Unpacked texts belong to the caller and are released separately from the tree. The null
    // entry in the middle has nothing to release.
    release_text(target[0]);
    release_text(target[2]);
    parcel_free(reader);
  }
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelValues, StringsInTheOlderFormAreNeverNull) {
  RecordingHooks hooks;
  // Flags byte 0: the prefix is the plain length, and 0 means the empty text.
  const Bytes image = ImageBuilder("s#", {2}, false, 0).old_text("ab").old_text("").finish();
  char* target[2] = {};
  parcel_node* reader = parcel_map("s#", target, 2);
  ASSERT_EQ(parcel_load(reader, PARCEL_MEM, image.data(), image.size()), 0);
  // The loader recognises the older form from the image itself and records it in the root's flags,
  // which tells it how to read a prefix of 0.
  EXPECT_NE(static_cast<parcel_root_data*>(reader->data)->flags & PARCEL_OLD_STRING_FMT, 0);
  ASSERT_EQ(parcel_unpack(reader, 0), 1);
  ASSERT_NE(target[0], nullptr);
  EXPECT_STREQ(target[0], "ab");
  // In this form a prefix of 0 still yields an allocated text that the caller must release; in the
  // newer form it would yield null.
  ASSERT_NE(target[1], nullptr);
  EXPECT_STREQ(target[1], "");
  release_text(target[0]);
  release_text(target[1]);
  parcel_free(reader);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelValues, BinaryBlocksAreCopiedBothWays) {
  RecordingHooks hooks;
  unsigned char bytes[5] = {1, 2, 3, 4, 5};
  parcel_bin full{bytes, 5};
  parcel_bin none{nullptr, 0};
  parcel_node* tree = parcel_map("BB", &full, &none);
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  bytes[0] = 9;  // the pack took a copy
  // A block is a 32-bit length followed by its bytes, so the empty one is just the length 0. The
  // first byte expected is still 1, although the source array now holds 9.
  const Bytes expected = ImageBuilder("BB", {}).u32(5).raw("\1\2\3\4\5", 5).u32(0).finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  parcel_free(tree);

  // Both descriptors start with a stack address and a wrong size. Unpack must replace them without
  // freeing the old address, which never came from the allocator.
  parcel_bin first{bytes, 99};  // overwritten, not released
  parcel_bin second{bytes, 99};
  parcel_node* reader = parcel_map("BB", &first, &second);
  ASSERT_EQ(parcel_load(reader, PARCEL_MEM, expected.data(), expected.size()), 0);
  ASSERT_EQ(parcel_unpack(reader, 0), 1);
  ASSERT_EQ(first.sz, 5u);
  // Unpack hands over a block of its own instead of writing into the memory the descriptor pointed
  // at.
  ASSERT_NE(first.addr, bytes);
  EXPECT_EQ(std::memcmp(first.addr, "\1\2\3\4\5", 5), 0);
  EXPECT_EQ(second.addr, nullptr);
  EXPECT_EQ(second.sz, 0u);
  // The block goes back through the hook's free, so that the live count can return to zero. The
  // second descriptor is null and owns nothing.
  parcel_hook().free(first.addr);
  parcel_free(reader);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelValues, BinaryDescriptorWithoutBytesIsRefused) {
  RecordingHooks hooks;
  // A null address is accepted with size 0, as in the test above, but not with a size of 3.
  parcel_bin broken{nullptr, 3};
  parcel_node* tree = parcel_map("B", &broken);
  EXPECT_EQ(parcel_pack(tree, 0), -1);
  // The refusal is also reported through the hooks, and the tree can still be freed afterwards.
  EXPECT_EQ(RecordingHooks::text(), "parcel_pack: binary block of 3 bytes without an address\n");
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);
}

// Alignment usually leaves a gap between c and i. The expected images list only the fields, so
// padding must not reach the image.
struct Mixed {
  char c;
  int i;
  double f;
};

TEST(ParcelValues, StructureArraysGoStructureByStructure) {
  RecordingHooks hooks;
  Mixed source[2] = {{'a', -1, 0.5}, {'b', 7, -2.25}};
  parcel_node* tree = parcel_map("S(cif)#", source, 2);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  // Fields are interleaved: all of the first structure, then all of the second, not a column of
  // each field.
  const Bytes expected = ImageBuilder("S(cif)#", {2})
                             .value('a')
                             .value(-1)
                             .value(0.5)
                             .value('b')
                             .value(7)
                             .value(-2.25)
                             .finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  parcel_free(tree);

  for (bool big : {false, true}) {
    const Bytes image = ImageBuilder("S(cif)#", {2}, big)
                            .value('a')
                            .value(-1)
                            .value(0.5)
                            .value('b')
                            .value(7)
                            .value(-2.25)
                            .finish();
    Mixed target[2] = {};
    parcel_node* reader = parcel_map("S(cif)#", target, 2);
    ASSERT_EQ(parcel_load(reader, PARCEL_MEM, image.data(), image.size()), 0);
    ASSERT_EQ(parcel_unpack(reader, 0), 1);
    for (int k = 0; k < 2; ++k) {
      // Compared field by field, since padding bytes may differ between equal structures.
      EXPECT_EQ(target[k].c, source[k].c);
      EXPECT_EQ(target[k].i, source[k].i);
      EXPECT_EQ(target[k].f, source[k].f);
    }
    parcel_free(reader);
  }
}

// Combines an inner array, a pointer to text and a short integer, so each field needs its own
// offset and the stride must include any padding.
struct Tagged {
  char tag[3];
  char* name;
  std::int16_t level;
};

TEST(ParcelValues, RepeatedFieldsAndStringsInsideStructures) {
  RecordingHooks hooks;
  char first[] = "first";
  Tagged source[3] = {
      {{'x', 'y', 'z'}, first, 1}, {{'1', '2', '3'}, nullptr, -2}, {{'p', 'q', 'r'}, first, 3}};
  double before = 1.5;
  double after = -1.5;
  // The two lengths are those of tag and of the structure array. The doubles on either side show
  // that the walk enters and leaves the array at the right place.
  parcel_node* tree = parcel_map("fS(c#sj)#f", &before, source, 3, 3, &after);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  // Both lengths stand in the header, so the tags follow without a prefix. The text shared by two
  // structures is written out twice.
  const Bytes expected = ImageBuilder("fS(c#sj)#f", {3, 3})
                             .value(1.5)
                             .raw("xyz", 3)
                             .text("first")
                             .value<std::int16_t>(1)
                             .raw("123", 3)
                             .text(nullptr)
                             .value<std::int16_t>(-2)
                             .raw("pqr", 3)
                             .text("first")
                             .value<std::int16_t>(3)
                             .value(-1.5)
                             .finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  // Dumping twice gives the same image: the walk leaves the tree as it was.
  EXPECT_EQ(dump_bytes(tree), expected);

  Tagged target[3] = {};
  double a = 0;
  double b = 0;
  parcel_node* reader = parcel_map("fS(c#sj)#f", &a, target, 3, 3, &b);
  ASSERT_EQ(parcel_load(reader, PARCEL_MEM, expected.data(), expected.size()), 0);
  ASSERT_EQ(parcel_unpack(reader, 0), 1);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, -1.5);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(std::memcmp(target[k].tag, source[k].tag, 3), 0);
    EXPECT_EQ(target[k].level, source[k].level);
    if (source[k].name == nullptr) {
      EXPECT_EQ(target[k].name, nullptr);
    } else {
      ASSERT_NE(target[k].name, nullptr);
      EXPECT_STREQ(target[k].name, "first");
      // Each structure receives its own copy of the text, though the source shared one pointer, so
      // each is released once.
      release_text(target[k].name);
    }
  }
  parcel_free(reader);
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);
}

}  // namespace
