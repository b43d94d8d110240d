// The format language: the trees it builds, structure layouts, and what it refuses.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

std::vector<parcel_node*> children(parcel_node* parent) {
  std::vector<parcel_node*> out;
  for (parcel_node* child = parent->children; child != nullptr; child = child->next)
    out.push_back(child);
  return out;
}

parcel_root_data& root_of(parcel_node* tree) { return *static_cast<parcel_root_data*>(tree->data); }

// An argument list from a pattern: 'a' an address in the scratch area, 'n' the count 2.
std::vector<ParcelArgument> arguments_for(const std::string& pattern, void* scratch) {
  std::vector<ParcelArgument> list;
  for (char kind : pattern)
    list.push_back(kind == 'a' ? parcel_argument(scratch) : parcel_argument(2));
  return list;
}

TEST(ParcelMap, CountsOfARunMultiply) {
  RecordingHooks hooks;
  int values[6] = {};
  parcel_node* tree = parcel_map("i##", values, 2, 3);
  ASSERT_NE(tree, nullptr);
  const auto nodes = children(tree);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->type, ParcelType::PARCEL_TYPE_INT32);
  EXPECT_EQ(nodes[0]->num, 6);
  EXPECT_EQ(nodes[0]->addr, values);
  ASSERT_EQ(root_of(tree).num_pound_counts, 2);
  EXPECT_EQ(root_of(tree).pound_counts[0], 2);
  EXPECT_EQ(root_of(tree).pound_counts[1], 3);
  EXPECT_EQ(tree->ser_osz, 20u);
  EXPECT_STREQ(root_of(tree).fmt, "i##");
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelMap, TenCountsInARunAreTheLimit) {
  RecordingHooks hooks;
  char bytes[1024] = {};
  parcel_node* ten = parcel_map("c##########", bytes, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2);
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->children->num, 1024);
  parcel_free(ten);
  EXPECT_EQ(RecordingHooks::text(), "");

  EXPECT_EQ(parcel_map("c###########", bytes, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), nullptr);
  EXPECT_EQ(RecordingHooks::text(), "contiguous # exceeds hardcoded limit\n");
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelMap, CountsBelowOneAndOverflowingProductsAreFatal) {
  RecordingHooks hooks;
  struct Case {
    const char* format;
    std::vector<ParcelArgument> arguments;
    const char* message;
  };
  static char scratch[64];
  const Case cases[] = {
      {"i#", {parcel_argument(scratch), parcel_argument(0)}, "non-positive iteration count 0\n"},
      {"i#", {parcel_argument(scratch), parcel_argument(-1)}, "non-positive iteration count -1\n"},
      {"fS(i)#",
       {parcel_argument(scratch), parcel_argument(scratch), parcel_argument(-5)},
       "non-positive iteration count -5\n"},
      // 65536 * 65536 does not fit a 32-bit element count.
      {"c##",
       {parcel_argument(scratch), parcel_argument(65536), parcel_argument(65536)},
       "format sizes overflow\n"},
      // Each count fits, but the structure array holds more than 4 GiB.
      {"S(f#)#",
       {parcel_argument(scratch), parcel_argument(0x10000), parcel_argument(0x10000)},
       "format sizes overflow\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    RecordingHooks::clear();
    EXPECT_EQ(parcel_map_va(c.format, c.arguments), nullptr);
    EXPECT_EQ(RecordingHooks::text(), c.message);
    EXPECT_EQ(live_blocks, 0);
  }
}

TEST(ParcelMap, FormatsOutsideTheLanguageAreRefused) {
  RecordingHooks hooks;
  struct Case {
    const char* format;
    const char* arguments;
    const char* first_message;
  };
  const Case cases[] = {
      {"S()", "a", ""},
      {"A()", "", ""},
      {"S(A(i))", "aa", ""},
      {"S(B)", "aa", ""},
      {"$(i)", "a", ""},
      {"B#", "an", ""},
      {"A(#i)", "na", ""},
      {"#i", "na", ""},
      {"A(i", "a", ""},
      {"i)", "a", ""},
      {"(i)", "a", ""},
      {"Si", "aa", ""},
      {"S(i)S", "aa", ""},
      {"AA(i)", "a", ""},
      {"S(S(i))", "aa", ""},
      {"A(i)#", "an", ""},
      {"S(i$(j)#)", "an", ""},
      {"S(i(j))", "a", ""},
      {"i(", "a", ""},
      {"S(i", "a", ""},
      {"S($(i)", "a", ""},
      {"x", "", "unsupported option x\n"},
      {"iy", "a", "unsupported option y\n"},
      // Too few arguments for the format.
      {"ii", "a", ""},
      {"i#", "a", ""},
  };
  char scratch[64] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    RecordingHooks::clear();
    const auto list = arguments_for(c.arguments, scratch);
    EXPECT_EQ(parcel_map_va(c.format, list), nullptr);
    EXPECT_EQ(RecordingHooks::text(),
              std::string(c.first_message) + "failed to parse " + c.format + "\n");
    EXPECT_EQ(live_blocks, 0);
  }
}

TEST(ParcelMap, StructureFieldsFollowTheMachinesLayout) {
  RecordingHooks hooks;
  struct CIF {
    char c;
    int i;
    double f;
  };
  struct JC {
    std::int16_t j;
    char c;
  };
  struct C3I {
    char c[3];
    int i;
  };
  struct CFIJ {
    char c;
    double f;
    int i;
    std::int16_t j;
  };
  struct SJU {
    char* s;
    std::int16_t j;
    std::uint64_t u;
    unsigned char c;
  };
  struct Case {
    const char* format;
    std::vector<std::size_t> offsets;
    std::size_t stride;
    int count;  // of the "#" inside, if any
  };
  const Case cases[] = {
      {"S(cif)#", {offsetof(CIF, c), offsetof(CIF, i), offsetof(CIF, f)}, sizeof(CIF), 0},
      {"S(jc)#", {offsetof(JC, j), offsetof(JC, c)}, sizeof(JC), 0},
      {"S(c#i)#", {offsetof(C3I, c), offsetof(C3I, i)}, sizeof(C3I), 3},
      {"S(c$(fi)j)#",
       {offsetof(CFIJ, c), offsetof(CFIJ, f), offsetof(CFIJ, i), offsetof(CFIJ, j)},
       sizeof(CFIJ),
       0},
      {"S(sjUc)#",
       {offsetof(SJU, s), offsetof(SJU, j), offsetof(SJU, u), offsetof(SJU, c)},
       sizeof(SJU),
       0},
  };
  alignas(16) unsigned char structures[256] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    parcel_node* tree = c.count != 0 ? parcel_map(c.format, structures, c.count, 2)
                                     : parcel_map(c.format, structures, 2);
    ASSERT_NE(tree, nullptr);
    const auto nodes = children(tree);
    ASSERT_EQ(nodes.size(), c.offsets.size() + 1);
    for (std::size_t k = 0; k < c.offsets.size(); ++k) {
      EXPECT_EQ(static_cast<unsigned char*>(nodes[k]->addr) - structures,
                static_cast<std::ptrdiff_t>(c.offsets[k]));
    }
    parcel_node* repeat = nodes.back();
    ASSERT_EQ(repeat->type, ParcelType::PARCEL_TYPE_POUND);
    EXPECT_EQ(repeat->num, 2);
    const auto& record = *static_cast<parcel_repeat_rec*>(repeat->data);
    EXPECT_EQ(record.stride, c.stride);
    EXPECT_EQ(record.first_field, nodes[0]);
    parcel_free(tree);
  }
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelMap, EachStructureTakesItsOwnAddress) {
  RecordingHooks hooks;
  int first = 0;
  double second = 0;
  parcel_node* tree = parcel_map("S(i)S(f)", &first, &second);
  ASSERT_NE(tree, nullptr);
  const auto nodes = children(tree);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->addr, &first);
  EXPECT_EQ(nodes[1]->addr, &second);
  EXPECT_EQ(nodes[1]->type, ParcelType::PARCEL_TYPE_DOUBLE);
  parcel_free(tree);
}

TEST(ParcelMap, ArrayIndexFollowsTheFormatOrder) {
  RecordingHooks hooks;
  int i = 0;
  char c = 0;
  double f = 0;
  parcel_node* tree = parcel_map("A(iA(c))A(f)", &i, &c, &f);
  ASSERT_NE(tree, nullptr);
  std::vector<parcel_node*> index;
  for (parcel_array_index* entry = root_of(tree).arrays; entry != nullptr; entry = entry->next)
    index.push_back(entry->node);
  const auto top = children(tree);
  ASSERT_EQ(top.size(), 2u);
  const auto inside = children(top[0]);
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(index, (std::vector<parcel_node*>{top[0], inside[1], top[1]}));
  EXPECT_EQ(inside[1]->parent, top[0]);
  EXPECT_EQ(inside[1]->children->addr, &c);
  // One element of the outer group: its int and a reference to the inner record.
  EXPECT_EQ(static_cast<parcel_array_rec*>(top[0]->data)->elem_size, 4 + sizeof(void*));
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelMap, ChildListKeepsItsLastInTheFirstsPrev) {
  RecordingHooks hooks;
  int i = 0;
  parcel_node* tree = parcel_map("iii", &i, &i, &i);
  ASSERT_NE(tree, nullptr);
  const auto nodes = children(tree);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]->prev, nodes[2]);
  EXPECT_EQ(nodes[2]->prev, nodes[1]);
  EXPECT_EQ(nodes[1]->parent, tree);
  parcel_free(tree);
}

}  // namespace
