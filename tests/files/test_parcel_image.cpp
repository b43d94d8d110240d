// The image layout byte for byte, and the acceptance check with its codes and messages.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

// The worked example: an int holding 7, then two string pointers "ab" and null.
const Bytes worked_example = {0x74, 0x70, 0x6C, 0x02, 0x1E, 0x00, 0x00, 0x00, 0x69, 0x73,
                              0x23, 0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
                              0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00, 0x00, 0x00, 0x00};

// The variables and the tree mapped to them. The tree comes last because it takes the addresses of
// the members declared before it.
struct WorkedExample {
  int number = 7;
  char text[3] = "ab";
  char* texts[2] = {text, nullptr};
  parcel_node* tree = parcel_map("is#", &number, texts, 2);
  ~WorkedExample() { parcel_free(tree); }
};

TEST(ParcelImage, WorkedExampleIsWrittenByteForByte) {
  RecordingHooks hooks;
  WorkedExample example;
  ASSERT_NE(example.tree, nullptr);
  ASSERT_EQ(parcel_pack(example.tree, 0), 0);

  std::size_t size = 0;
  // Asks for the size alone, without an image being written, so a caller can provide a buffer that
  // fits.
  ASSERT_EQ(parcel_dump(example.tree, PARCEL_GETSIZE, &size), 0);
  EXPECT_EQ(size, 30u);
  EXPECT_EQ(dump_bytes(example.tree), worked_example);

  // One byte less than the image needs, the nearest size that must be refused.
  std::uint8_t small[29];
  EXPECT_EQ(parcel_dump(example.tree, PARCEL_MEM | PARCEL_PREALLOCD, small, sizeof small), -1);
  EXPECT_EQ(RecordingHooks::text(), "parcel_dump: buffer too small, need 30 bytes\n");

  // Larger than needed and filled with a mark: the image must take the first 30 bytes, and the 34
  // after it must keep the mark.
  Bytes large(64, 0xAA);
  ASSERT_EQ(parcel_dump(example.tree, PARCEL_MEM | PARCEL_PREALLOCD, large.data(), large.size()),
            0);
  EXPECT_EQ(Bytes(large.begin(), large.begin() + 30), worked_example);
  EXPECT_EQ(Bytes(large.begin() + 30, large.end()), Bytes(34, 0xAA));
}

TEST(ParcelImage, WorkedExampleLoadsAndUnpacksTwice) {
  RecordingHooks hooks;
  int number = 0;
  char* texts[2] = {nullptr, nullptr};
  parcel_node* tree = parcel_map("is#", &number, texts, 2);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(parcel_load(tree, PARCEL_MEM, worked_example.data(), worked_example.size()), 0);
  ASSERT_EQ(parcel_unpack(tree, 0), 1);
  EXPECT_EQ(number, 7);
  ASSERT_NE(texts[0], nullptr);
  EXPECT_STREQ(texts[0], "ab");
  EXPECT_EQ(texts[1], nullptr);

  // The second unpack overwrites the pointer without freeing the old string. It is remembered here
  // to be compared and released later.
  char* first = texts[0];
  number = 0;
  ASSERT_EQ(parcel_unpack(tree, 0), 1);
  EXPECT_EQ(number, 7);
  EXPECT_NE(texts[0], first);  // a new copy each time
  EXPECT_STREQ(texts[0], "ab");
  release_text(first);
  release_text(texts[0]);
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelImage, HeadOfTheStateFormatTakes122Bytes) {
  // 8 bytes of head, 65 characters and a NUL, twelve counts of 4 bytes.
  const char* format = "ifif#f#f#f#f#f#f#f#f#f#s#fiiiiiiiiiiiUfiS(fffff)S(iiiiiiiiiii)Bf#";
  ASSERT_EQ(std::strlen(format), 65u);
  int i = 0;
  // One array stands in for all the "f#" entries, since the tree is only mapped and its head
  // measured; nothing is packed from it.
  double f = 0, many[2] = {};
  char* texts[1] = {nullptr};
  std::uint64_t u = 0;
  double duser[5] = {};
  int iuser[11] = {};
  parcel_bin block{nullptr, 0};
  parcel_node* tree =
      parcel_map(format, &i, &f, &i, many, 1, many, 1, many, 1, many, 1, many, 1, many, 1, many, 1,
                 many, 1, many, 1, many, 1, texts, 1, &f, &i, &i, &i, &i, &i, &i, &i, &i, &i, &i,
                 &i, &u, &f, &i, duser, iuser, &block, many, 2);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->ser_osz, 122u);
  parcel_free(tree);
}

// One image and the tree it is checked against. code is what the acceptance check returns, and
// memory_message is the text reported when the same image is loaded from memory.
struct CheckCase {
  const char* name;
  Bytes image;
  const char* format;  // the tree: "is#" with count 2 unless told otherwise
  int count;
  int excess_ok;
  int code;
  const char* memory_message;
};

// Takes the image by value, so the original stays as it is for the next case. The position must
// lie within it.
Bytes with(Bytes image, std::size_t at, std::uint8_t value) {
  image[at] = value;
  return image;
}

Bytes appended(Bytes image, std::uint8_t value) {
  image.push_back(value);
  return image;
}

// Meant for sizes up to that of the image: resize would fill anything beyond with zeros.
Bytes cut(Bytes image, std::size_t size) {
  image.resize(size);
  return image;
}

std::vector<CheckCase> check_cases() {
  const char* invalid = "not a valid parcel file\n";
  // One byte of data too many, with the total length saying so: the walk ends first.
  Bytes longer = appended(worked_example, 0);
  // 31 bytes are present and announced, so the length check passes and the fault is found by
  // walking the data, which ends after byte 30.
  longer[4] = 31;
  // An A group that announces 4294967295 elements but holds one.
  Bytes huge_array = ImageBuilder("A(c)", {}).u32(0xFFFFFFFFu).value<char>('x').finish();
  // The count of "#" runs past the end of the buffer.
  Bytes short_counts = ImageBuilder("i#", {}).finish();
  // One of the four bytes of the count. The length is then set to 12, for 8 of head, 3 for "i#"
  // with its NUL and this one, so the length check passes and the count is what fails.
  short_counts.push_back(3);
  short_counts[4] = static_cast<std::uint8_t>(short_counts.size());
  // The announced 12 bytes end right after the last format character, so the search for the NUL
  // reaches the end of the image.
  Bytes no_nul = {0x74, 0x70, 0x6C, 0x00, 12, 0, 0, 0, 'i', 'i', 'i', 'i'};
  Bytes foreign = with(worked_example, 8, 'x');
  return {
      {"complete", worked_example, "is#", 2, 0, 0, ""},
      {"eight bytes", cut(worked_example, 8), "is#", 2, 0, -1, invalid},
      {"wrong magic", with(worked_example, 0, 0x75), "is#", 2, 0, -2, invalid},
      {"big-endian length", with(worked_example, 3, 3), "is#", 2, 0, -3, invalid},
      {"flag bit 2", with(worked_example, 3, 4), "is#", 2, 0, -11, invalid},
      {"one byte longer", appended(worked_example, 0), "is#", 2, 0, -3, invalid},
      {"one byte longer, excess ok", appended(worked_example, 0), "is#", 2, PARCEL_EXCESS_OK, 0,
       ""},
      {"one byte shorter", cut(worked_example, 29), "is#", 2, 0, -3, invalid},
      {"one byte shorter, excess ok", cut(worked_example, 29), "is#", 2, PARCEL_EXCESS_OK, -8,
       invalid},
      {"foreign format character", foreign, "is#", 2, 0, -4, invalid},
      {"format without NUL", no_nul, "iiii", 1, 0, -5, invalid},
      {"other format", worked_example, "i#s", 2, 0, -6, "format signature mismatch\n"},
      {"other count", worked_example, "is#", 3, 0, -7, invalid},
      {"counts past the end", short_counts, "i#", 1, 0, -10, invalid},
      {"data ends early", longer, "is#", 2, 0, -9, invalid},
      {"huge array count", huge_array, "A(c)", 0, 0, -8, invalid},
  };
}

// The variables differ from format to format, so each has its own call. The texts array must have
// room for c.count strings, which is 3 at most. "iiii" may map one variable four times because its
// image is refused.
parcel_node* map_for(const CheckCase& c, int& number, char** texts, char& byte) {
  const std::string format = c.format;
  if (format == "is#") return parcel_map("is#", &number, texts, c.count);
  if (format == "i#s") return parcel_map("i#s", &number, 1, texts);
  if (format == "i#") return parcel_map("i#", &number, c.count);
  if (format == "iiii") return parcel_map("iiii", &number, &number, &number, &number);
  return parcel_map("A(c)", &byte);
}

TEST(ParcelImage, CheckGivesTheCodeOfTheFirstFailingStep) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.name);
    RecordingHooks hooks;
    int number = 0;
    char* texts[3] = {};
    char byte = 0;
    parcel_node* tree = map_for(c, number, texts, byte);
    ASSERT_NE(tree, nullptr);
    parcel_root_data& root = *static_cast<parcel_root_data*>(tree->data);
    // The image is put into the tree by hand and the check called directly, because parcel_load
    // turns every refusal into -1 and would hide the code.
    root.image.text = c.image.data();
    root.image.text_sz = c.image.size();
    EXPECT_EQ(parcel_sanity(tree, c.excess_ok), c.code);
    // Takes the borrowed bytes out again, so that the load below starts from a tree without an
    // image.
    root.image = parcel_image{-1, nullptr, 0};

    // Drops whatever the direct check reported, so the text below belongs to the load.
    RecordingHooks::clear();
    const int loaded = parcel_load(tree, PARCEL_MEM | c.excess_ok, c.image.data(), c.image.size());
    EXPECT_EQ(loaded, c.code == 0 ? 0 : -1);
    EXPECT_EQ(RecordingHooks::text(), c.memory_message);
    // A refused image leaves the tree mapped and the buffer the caller's.
    if (loaded != 0) {
      EXPECT_EQ(root.flags, 0);
      EXPECT_EQ(root.image.text, nullptr);
    }
    parcel_free(tree);
    for (char*& text : texts)
      if (text != nullptr) release_text(text);
    EXPECT_EQ(live_blocks, 0);
  }
}

TEST(ParcelImage, EmptyFormatAcceptsTheNineByteImage) {
  RecordingHooks hooks;
  parcel_node* tree = parcel_map("");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->children, nullptr);
  // The smallest head: 8 bytes and the NUL that ends the empty format.
  EXPECT_EQ(tree->ser_osz, 9u);
  const Bytes image = {0x74, 0x70, 0x6C, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(parcel_load(tree, PARCEL_MEM, image.data(), image.size()), 0);
  // There are no variables to fill, yet the root still counts as one element.
  EXPECT_EQ(parcel_unpack(tree, 0), 1);
  parcel_free(tree);
}

TEST(ParcelImage, StringPrefixesOccupyTheirCharacters) {
  // Prefixes 0 and 1 take 4 bytes, 5 takes 8: the walk of "s#" over three strings is 16 bytes.
  RecordingHooks hooks;
  char* texts[3] = {};
  parcel_node* tree = parcel_map("s#", texts, 3);
  ASSERT_NE(tree, nullptr);
  // A prefix is the length plus one, so that 0 can stand for a null pointer and 1 for an empty
  // string. 5 announces the four characters of "abcd".
  const Bytes image = ImageBuilder("s#", {3}).u32(0).u32(1).u32(5).raw("abcd", 4).finish();
  ASSERT_EQ(parcel_load(tree, PARCEL_MEM, image.data(), image.size()), 0);
  std::uint64_t length = 0;
  // The data starts behind the head, which takes 15 bytes here: 8, then 3 for "s#" with its NUL,
  // then 4 for the count.
  const auto* data = image.data() + tree->ser_osz;
  ASSERT_EQ(parcel_serlen(tree, tree, data, &length), 0);
  EXPECT_EQ(length, 16u);
  ASSERT_EQ(parcel_unpack(tree, 0), 1);
  EXPECT_EQ(texts[0], nullptr);
  ASSERT_NE(texts[1], nullptr);
  EXPECT_STREQ(texts[1], "");
  EXPECT_STREQ(texts[2], "abcd");
  release_text(texts[1]);
  release_text(texts[2]);
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelImage, FileModeMessagesNameTheFile) {
  const std::string name = make_temporary_file("parcel_image");
  const char* path = name.c_str();
  struct Case {
    Bytes image;
    const char* format;
    const char* message;
  };
  // "is#3" is a label and not a format: it selects the tree with "is#" and a count of 3. A wrong
  // count has a message of its own here, while a load from memory reports an invalid file for it.
  const Case cases[] = {
      {worked_example, "i#s", ": format signature mismatch\n"},
      {worked_example, "is#3", ": array lengths mismatch\n"},
      {cut(worked_example, 8), "is#", ": not a valid parcel file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    RecordingHooks hooks;
    // Every case writes the same path, and "wb" drops the image of the case before.
    FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(c.image.data(), 1, c.image.size(), file);
    std::fclose(file);
    int number = 0;
    char* texts[3] = {};
    const std::string format = c.format;
    parcel_node* tree = format == "i#s"    ? parcel_map("i#s", &number, 1, texts)
                        : format == "is#3" ? parcel_map("is#", &number, texts, 3)
                                           : parcel_map("is#", &number, texts, 2);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(parcel_load(tree, PARCEL_FILE, path), -1);
    EXPECT_EQ(RecordingHooks::text(), name + c.message);
    parcel_free(tree);
  }
  unlink(path);
}

}  // namespace
