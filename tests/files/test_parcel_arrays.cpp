// A groups: packing element by element, nested groups, and unpacking them back.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

// The tree keeps the address of value, and each pack copies what is there at that moment. Groups
// are numbered from 1 in the order their A appears, with 0 for the root, so index 2 does not exist
// here.
TEST(ParcelArrays, EachPackAddsOneElement) {
  RecordingHooks hooks;
  int value = 0;
  parcel_node* tree = parcel_map("A(i)", &value);
  ASSERT_NE(tree, nullptr);
  for (int v : {5, 6, 7}) {
    value = v;
    ASSERT_EQ(parcel_pack(tree, 1), 0);
  }
  EXPECT_EQ(parcel_pack(tree, 2), -1);
  EXPECT_EQ(RecordingHooks::text(), "invalid index 2 to parcel_pack\n");
  // A group is stored as a 32-bit element count followed by its elements.
  const Bytes expected = ImageBuilder("A(i)", {}).u32(3).value(5).value(6).value(7).finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  parcel_free(tree);

  int target = 0;
  parcel_node* reader = parcel_map("A(i)", &target);
  ASSERT_EQ(parcel_load(reader, PARCEL_MEM, expected.data(), expected.size()), 0);
  std::vector<int> seen;
  for (int left : {3, 2, 1}) {
    // The result counts the elements left including the one just read, so three elements give 3,
    // 2, 1 and then 0 when nothing is left.
    EXPECT_EQ(parcel_unpack(reader, 1), left);
    seen.push_back(target);
  }
  EXPECT_EQ(parcel_unpack(reader, 1), 0);
  EXPECT_EQ(seen, (std::vector<int>{5, 6, 7}));
  // Drops the message of the refused pack, so the comparison below sees the new one alone.
  RecordingHooks::clear();
  EXPECT_EQ(parcel_unpack(reader, 2), -1);
  EXPECT_EQ(RecordingHooks::text(), "invalid index 2 to parcel_unpack\n");
  parcel_free(reader);
  // Blocks counted through the hooks must all be gone once both trees are freed.
  EXPECT_EQ(live_blocks, 0);
}

// Index 1 is the outer group and index 2 the inner one. Inner elements collect until the outer
// group is packed, which closes them into one outer element.
TEST(ParcelArrays, NestedGroupsTravelWithTheirOuterElement) {
  RecordingHooks hooks;
  int value = 0;
  parcel_node* tree = parcel_map("A(A(i))", &value);
  ASSERT_NE(tree, nullptr);
  const auto pack = [&](int index, int v) {
    value = v;
    ASSERT_EQ(parcel_pack(tree, index), 0);
  };
  pack(2, 1);
  pack(2, 2);
  // The 0 set here never reaches the image, because the outer element has no field of its own
  // besides the inner group.
  pack(1, 0);
  pack(2, 3);
  pack(1, 0);
  // Outer count 2; the first element holds 2 ints (1, 2), the second 1 int (3).
  const Bytes expected =
      ImageBuilder("A(A(i))", {}).u32(2).u32(2).value(1).value(2).u32(1).value(3).finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);

  int target = 0;
  parcel_node* reader = parcel_map("A(A(i))", &target);
  ASSERT_EQ(parcel_load(reader, PARCEL_MEM, expected.data(), expected.size()), 0);
  // Inner elements are reached through the current outer element, so this gives 0 although the
  // image holds three of them.
  EXPECT_EQ(parcel_unpack(reader, 2), 0);  // no outer element read yet
  EXPECT_EQ(parcel_unpack(reader, 1), 2);
  std::vector<int> inner;
  while (parcel_unpack(reader, 2) > 0) inner.push_back(target);
  EXPECT_EQ(inner, (std::vector<int>{1, 2}));
  // Moving to the second outer element makes its own inner group current, and the inner count
  // starts again.
  EXPECT_EQ(parcel_unpack(reader, 1), 1);
  inner.clear();
  while (parcel_unpack(reader, 2) > 0) inner.push_back(target);
  EXPECT_EQ(inner, (std::vector<int>{3}));
  EXPECT_EQ(parcel_unpack(reader, 1), 0);
  parcel_free(reader);
}

// Matches S(jf) in the format. The compiler may pad between j and f, but the expected images list
// the two fields back to back, so the struct cannot be copied as one block.
struct Sample {
  std::int16_t j;
  double f;
};

// An element with a value, a string, a binary block and a structure array,
// beside root values packed in between.
TEST(ParcelArrays, ElementsHoldEveryKindOfField) {
  RecordingHooks hooks;
  int head = 11;
  std::uint32_t id = 0;
  char* name = nullptr;
  unsigned char payload[3] = {};
  parcel_bin block{payload, 3};
  Sample samples[2] = {};
  double tail = 2.5;
  // The # takes its length, 2, from the argument after samples. The image carries that length too,
  // given to ImageBuilder as {2}.
  parcel_node* tree = parcel_map("iA(usBS(jf)#)f", &head, &id, &name, &block, samples, 2, &tail);
  ASSERT_NE(tree, nullptr);

  char first[] = "one";
  id = 1;
  name = first;
  std::memcpy(payload, "\x10\x20\x30", 3);
  samples[0] = {1, 0.25};
  samples[1] = {2, 0.5};
  ASSERT_EQ(parcel_pack(tree, 1), 0);
  // The root is packed between two elements, yet its values keep their places in the format: 11
  // comes before the group and 2.5 after it.
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  id = 2;
  // The second element uses a null string and an empty block, both of which must come back as null
  // pointers.
  name = nullptr;
  block = parcel_bin{nullptr, 0};
  samples[0] = {-1, -0.25};
  samples[1] = {-2, -0.5};
  ASSERT_EQ(parcel_pack(tree, 1), 0);
  first[0] = 'X';  // the packed copy is the pack's own

  const Bytes expected = ImageBuilder("iA(usBS(jf)#)f", {2})
                             .value(11)
                             .u32(2)
                             .value(1u)
                             .text("one")
                             .u32(3)
                             .raw("\x10\x20\x30", 3)
                             .value<std::int16_t>(1)
                             .value(0.25)
                             .value<std::int16_t>(2)
                             .value(0.5)
                             .value(2u)
                             .text(nullptr)
                             .u32(0)
                             .value<std::int16_t>(-1)
                             .value(-0.25)
                             .value<std::int16_t>(-2)
                             .value(-0.5)
                             .value(2.5)
                             .finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  // PARCEL_GETSIZE reports the size of the image without producing it, and the figure must agree
  // with the bytes dumped.
  std::size_t size = 0;
  ASSERT_EQ(parcel_dump(tree, PARCEL_GETSIZE, &size), 0);
  EXPECT_EQ(size, expected.size());
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);

  // Whatever the byte order of the machine, one of the two images needs conversion, which covers
  // fields of two, four and eight bytes as well as the counts and lengths.
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const Bytes image = ImageBuilder("iA(usBS(jf)#)f", {2}, big)
                            .value(11)
                            .u32(2)
                            .value(1u)
                            .text("one")
                            .u32(3)
                            .raw("\x10\x20\x30", 3)
                            .value<std::int16_t>(1)
                            .value(0.25)
                            .value<std::int16_t>(2)
                            .value(0.5)
                            .value(2u)
                            .text(nullptr)
                            .u32(0)
                            .value<std::int16_t>(-1)
                            .value(-0.25)
                            .value<std::int16_t>(-2)
                            .value(-0.5)
                            .value(2.5)
                            .finish();
    int h = 0;
    std::uint32_t i = 0;
    char* n = nullptr;
    parcel_bin b{nullptr, 0};
    Sample s[2] = {};
    double t = 0;
    parcel_node* reader = parcel_map("iA(usBS(jf)#)f", &h, &i, &n, &b, s, 2, &t);
    ASSERT_EQ(parcel_load(reader, PARCEL_MEM, image.data(), image.size()), 0);
    // The root counts as a single element, so its unpack returns 1 and fills h and t but none of
    // the group's fields.
    ASSERT_EQ(parcel_unpack(reader, 0), 1);
    EXPECT_EQ(h, 11);
    EXPECT_EQ(t, 2.5);
    ASSERT_EQ(parcel_unpack(reader, 1), 2);
    EXPECT_EQ(i, 1u);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n, "one");
    ASSERT_EQ(b.sz, 3u);
    EXPECT_EQ(std::memcmp(b.addr, "\x10\x20\x30", 3), 0);
    EXPECT_EQ(s[0].j, 1);
    EXPECT_EQ(s[1].f, 0.5);
    // The string and the block unpacked belong to the caller. They have to be released before the
    // next unpack overwrites n and b, or live_blocks would not return to 0 at the end.
    release_text(n);
    parcel_hook().free(b.addr);
    ASSERT_EQ(parcel_unpack(reader, 1), 1);
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(b.addr, nullptr);
    EXPECT_EQ(s[0].j, -1);
    EXPECT_EQ(s[1].f, -0.5);
    EXPECT_EQ(parcel_unpack(reader, 1), 0);
    parcel_free(reader);
  }
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelArrays, EmptyGroupsAndRootGroupsBesideValues) {
  RecordingHooks hooks;
  int a = 4;
  char c = 0;
  double f = 0;
  parcel_node* tree = parcel_map("iA(c)A(f)", &a, &c, &f);
  // Group 1 is never packed and appears in the image as a bare count of 0.
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  f = 1.25;
  ASSERT_EQ(parcel_pack(tree, 2), 0);
  const Bytes expected = ImageBuilder("iA(c)A(f)", {}).value(4).u32(0).u32(1).value(1.25).finish();
  EXPECT_EQ(dump_bytes(tree), expected);
  parcel_free(tree);

  int ra = 0;
  char rc = 0;
  double rf = 0;
  parcel_node* reader = parcel_map("iA(c)A(f)", &ra, &rc, &rf);
  ASSERT_EQ(parcel_load(reader, PARCEL_MEM, expected.data(), expected.size()), 0);
  // Root-level groups are ready to read straight after the load.
  EXPECT_EQ(parcel_unpack(reader, 2), 1);
  EXPECT_EQ(rf, 1.25);
  EXPECT_EQ(parcel_unpack(reader, 1), 0);
  // The root can be read after the groups; reading them first did not use it up.
  EXPECT_EQ(parcel_unpack(reader, 0), 1);
  EXPECT_EQ(ra, 4);
  parcel_free(reader);
  EXPECT_EQ(live_blocks, 0);
}

// The same tree is packed and then unpacked, with no dump or load in between.
TEST(ParcelArrays, UnpackRightAfterPackReadsThePackedValues) {
  RecordingHooks hooks;
  int value = 0;
  char text[] = "kept";
  char* name = text;
  parcel_node* tree = parcel_map("sA(i)", &name, &value);
  for (int v : {8, 9}) {
    value = v;
    ASSERT_EQ(parcel_pack(tree, 1), 0);
  }
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  // Clears the bound variables, so that what is checked below can come from nowhere but the packed
  // data.
  name = nullptr;
  value = 0;
  // Reading starts at the first element, so value becomes 8 although 9 was packed last, and 2
  // counts both elements.
  EXPECT_EQ(parcel_unpack(tree, 1), 2);
  EXPECT_EQ(value, 8);
  // The first unpack has turned the tree into a read-only one.
  EXPECT_NE(static_cast<parcel_root_data*>(tree->data)->flags & PARCEL_RDONLY, 0);
  EXPECT_EQ(parcel_unpack(tree, 0), 1);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "kept");
  // name now points to a fresh copy, not to the local array text, so it has to be released here.
  release_text(name);
  parcel_free(tree);  // releases the image made for the unpack
  EXPECT_EQ(live_blocks, 0);
}

}  // namespace
