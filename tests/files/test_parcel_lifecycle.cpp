// A tree's states (mapped, packed, loaded), the refusals between them, and
// the state image that the FMI layer writes.

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

parcel_root_data& root_of(parcel_node* tree) { return *static_cast<parcel_root_data*>(tree->data); }

TEST(ParcelLifecycle, RepackingReplacesValuesAndReleasesOldCopies) {
  RecordingHooks hooks;
  int number = 1;
  char first[] = "first";
  char second[] = "second one";
  char* text = first;
  parcel_node* tree = parcel_map("is", &number, &text);
  const long mapped = live_blocks;
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  EXPECT_EQ(live_blocks, mapped + 1);  // one text copy
  number = 2;
  text = second;
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  EXPECT_EQ(live_blocks, mapped + 1);  // the first copy went back
  EXPECT_EQ(dump_bytes(tree), ImageBuilder("is", {}).value(2).text("second one").finish());
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelLifecycle, LoadedTreesRefuseToDumpUntilPackedAgain) {
  RecordingHooks hooks;
  int number = 0;
  parcel_node* tree = parcel_map("i", &number);
  const Bytes image = ImageBuilder("i", {}).value(41).finish();
  ASSERT_EQ(parcel_load(tree, PARCEL_MEM, image.data(), image.size()), 0);
  std::size_t size = 0;
  EXPECT_EQ(parcel_dump(tree, PARCEL_GETSIZE, &size), -1);
  EXPECT_EQ(RecordingHooks::text(), "error: parcel_dump called for a loaded parcel\n");
  ASSERT_EQ(parcel_unpack(tree, 0), 1);
  number += 1;
  ASSERT_EQ(parcel_pack(tree, 0), 0);  // resets the loaded tree first
  EXPECT_EQ(root_of(tree).flags, PARCEL_WRONLY);
  EXPECT_EQ(dump_bytes(tree), ImageBuilder("i", {}).value(42).finish());
  parcel_free(tree);
}

TEST(ParcelLifecycle, TreesWithoutDataAreRefused) {
  RecordingHooks hooks;
  int number = 0;
  parcel_node* tree = parcel_map("i", &number);
  std::size_t size = 0;
  EXPECT_EQ(parcel_dump(tree, PARCEL_GETSIZE, &size), -1);
  EXPECT_EQ(RecordingHooks::text(),
            "error: parcel_dump called for a parcel that was never packed\n");
  RecordingHooks::clear();
  EXPECT_EQ(parcel_unpack(tree, 0), -1);
  EXPECT_EQ(RecordingHooks::text(), "error: parcel_unpack called for a parcel without an image\n");
  parcel_free(tree);
}

TEST(ParcelLifecycle, LoadingAgainReleasesTheFirstImage) {
  RecordingHooks hooks;
  int number = 0;
  parcel_node* tree = parcel_map("i", &number);
  for (int value : {3, 4}) {
    const Bytes image = ImageBuilder("i", {}).value(value).finish();
    void* owned = parcel_hook().malloc(image.size());
    std::memcpy(owned, image.data(), image.size());
    ASSERT_EQ(parcel_load(tree, PARCEL_MEM | PARCEL_UFREE, owned, image.size()), 0);
    ASSERT_EQ(parcel_unpack(tree, 0), 1);
    EXPECT_EQ(number, value);
  }
  // Mapped blocks plus only the second buffer.
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ParcelLifecycle, ARefusedBufferStaysTheCallers) {
  RecordingHooks hooks;
  int number = 0;
  parcel_node* tree = parcel_map("i", &number);
  Bytes image = ImageBuilder("i", {}).value(1).finish();
  image[0] = 0;
  void* owned = parcel_hook().malloc(image.size());
  std::memcpy(owned, image.data(), image.size());
  EXPECT_EQ(parcel_load(tree, PARCEL_MEM | PARCEL_UFREE, owned, image.size()), -1);
  parcel_free(tree);
  EXPECT_EQ(live_blocks, 1);
  parcel_hook().free(owned);
}

TEST(ParcelLifecycle, WrongModesAndArgumentsAreRefused) {
  RecordingHooks hooks;
  int number = 0;
  parcel_node* tree = parcel_map("i", &number);
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  struct Case {
    int result;
    const char* message;
  };
  std::size_t size = 0;
  const Case cases[] = {
      {parcel_dump(tree, 0), "unsupported parcel_dump mode 0\n"},
      {parcel_load(tree, 0), "unsupported parcel_load mode 0\n"},
      {parcel_dump(tree, PARCEL_GETSIZE), "parcel_dump: wrong arguments for mode 256\n"},
      {parcel_dump(tree, PARCEL_MEM, &size), "parcel_dump: wrong arguments for mode 2\n"},
      {parcel_load(tree, PARCEL_MEM, &size), "parcel_load: wrong arguments for mode 2\n"},
      {parcel_pack(tree->children, 0), "invalid index 0 to parcel_pack\n"},
      {parcel_pack(nullptr, 0), "invalid index 0 to parcel_pack\n"},
      {parcel_unpack(tree, -1), "invalid index -1 to parcel_unpack\n"},
      {parcel_load(tree->children, PARCEL_MEM, &size, 8), "error: parcel_load to non-root node\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, -1);
  }
  std::string expected;
  for (const Case& c : cases) expected += c.message;
  EXPECT_EQ(RecordingHooks::text(), expected);
  parcel_free(tree);
}

// The FMI layer's state map with small dimensions: every kind of element it uses.
struct State {
  int toleranceDefined = 1;
  double tolerance = 1e-6;
  int loggingOn = 0;
  double X[2] = {1, 2}, F[2] = {3, 4}, DP[3] = {5, 6, 7}, U[2] = {8, 9}, Y[2] = {10, 11};
  double W[4] = {12, 13, 14, 15}, Z[3] = {16, 17, 18}, nominals[2] = {1, 1};
  double extraA[1] = {19}, extraB[1] = {20};
  char* SP[1] = {nullptr};
  double time = 0.125;
  int levels[11] = {1, 6, 0, 0, 1, 0, 1, 0, 0, 1, 1};
  std::uint64_t fixedStepCounter = 0x123456789ull;
  double nextResultTime = 0.5;
  int dirDerUsesFMUstate = 0;
  double DUSER[5] = {0.1, 0.2, 0.3, 0.4, 0.5};
  int IUSER[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  parcel_bin block{nullptr, 0};
  double delays[4] = {0, 1, 2, 3};
};

parcel_node* map_state(State& s) {
  return parcel_map("ifif#f#f#f#f#f#f#f#f#f#s#fiiiiiiiiiiiUfiS(fffff)S(iiiiiiiiiii)Bf#",
                    &s.toleranceDefined, &s.tolerance, &s.loggingOn, s.X, 2, s.F, 2, s.DP, 3, s.U,
                    2, s.Y, 2, s.W, 4, s.Z, 3, s.nominals, 2, s.extraA, 1, s.extraB, 1, s.SP, 1,
                    &s.time, &s.levels[0], &s.levels[1], &s.levels[2], &s.levels[3], &s.levels[4],
                    &s.levels[5], &s.levels[6], &s.levels[7], &s.levels[8], &s.levels[9],
                    &s.levels[10], &s.fixedStepCounter, &s.nextResultTime, &s.dirDerUsesFMUstate,
                    s.DUSER, s.IUSER, &s.block, s.delays, 4);
}

TEST(ParcelLifecycle, StateImageRoundTripsThroughTheHostsBuffer) {
  RecordingHooks hooks;
  // Built in zeroed storage, so that the byte comparison below also holds for padding.
  alignas(State) unsigned char storage[sizeof(State)] = {};
  State& saved = *new (storage) State;
  std::vector<unsigned char> model(1000);
  for (std::size_t k = 0; k < model.size(); ++k) model[k] = static_cast<unsigned char>(k * 7);
  saved.block = parcel_bin{model.data(), static_cast<std::uint32_t>(model.size())};

  parcel_node* sizing = map_state(saved);
  ASSERT_NE(sizing, nullptr);
  ASSERT_EQ(parcel_pack(sizing, 0), 0);
  std::size_t size = 0;
  ASSERT_EQ(parcel_dump(sizing, PARCEL_GETSIZE, &size), 0);
  parcel_free(sizing);
  // The head of 122 bytes, then the doubles, ints, the uint64, a null string and the block.
  const std::size_t doubles = 1 + 2 + 2 + 3 + 2 + 2 + 4 + 3 + 2 + 1 + 1 + 1 + 1 + 5 + 4;
  const std::size_t ints = 2 + 11 + 1 + 11;
  EXPECT_EQ(size, 122 + 8 * doubles + 4 * ints + 8 + 4 /* null string */ + 4 + model.size());

  std::vector<unsigned char> buffer(size);
  parcel_node* writer = map_state(saved);
  ASSERT_EQ(parcel_pack(writer, 0), 0);
  EXPECT_EQ(parcel_dump(writer, PARCEL_MEM | PARCEL_PREALLOCD, buffer.data(), size - 1), -1);
  ASSERT_EQ(parcel_dump(writer, PARCEL_MEM | PARCEL_PREALLOCD, buffer.data(), size), 0);
  parcel_free(writer);

  State restored;
  std::memset(static_cast<void*>(&restored), 0, sizeof restored);
  parcel_node* reader = map_state(restored);
  ASSERT_EQ(parcel_load(reader, PARCEL_MEM, buffer.data(), buffer.size()), 0);
  ASSERT_EQ(parcel_unpack(reader, 0), 1);
  parcel_free(reader);
  ASSERT_EQ(restored.block.sz, model.size());
  EXPECT_EQ(std::memcmp(restored.block.addr, model.data(), model.size()), 0);
  parcel_hook().free(restored.block.addr);
  restored.block = saved.block;
  EXPECT_EQ(std::memcmp(&restored, &saved, sizeof saved), 0);
  EXPECT_EQ(live_blocks, 0);

  // Another dimension is another map: the image is refused.
  State other;
  parcel_node* foreign =
      parcel_map("ifif#", &other.toleranceDefined, &other.tolerance, &other.loggingOn, other.X, 1);
  RecordingHooks::clear();
  EXPECT_EQ(parcel_load(foreign, PARCEL_MEM, buffer.data(), buffer.size()), -1);
  EXPECT_EQ(RecordingHooks::text(), "format signature mismatch\n");
  parcel_free(foreign);
}

}  // namespace
