// The block's tables, its default image and the copy of one block into
// another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/model_data.hpp"

using namespace velkor;

namespace {

// A shape with every table present and sizes that differ from each other.
constexpr ModelShape shape = [] {
  ModelShape s;
  s.nrel = 3;
  s.nsample = 4;
  s.nwhen = 2;
  s.ndiscrete = 5;
  s.npre = 6;
  s.ntimeEvents = 7;
  s.ncache = 8;
  s.npendingResets = 9;
  return s;
}();

// Memory for one block whose size is known only at run time: the fixed head, followed by the
// tables the shape asks for. It comes from calloc, so it must go back through free, which is why
// the pointer carries that deleter instead of the default one.
struct BlockMemory {
  std::unique_ptr<unsigned char[], void (*)(void*)> bytes{nullptr, std::free};
  explicit BlockMemory(const ModelShape& s)
      : bytes(static_cast<unsigned char*>(std::calloc(1, blockLayout(s).size)), std::free) {}
  // The block is a view of the bytes and lives no longer than this object does.
  InstanceModelData& block() { return *reinterpret_cast<InstanceModelData*>(bytes.get()); }
};

struct Range {
  const unsigned char* begin;
  const unsigned char* end;
};

// Turns a table into its first byte and the byte after its last one, so that tables of doubles and
// of integers can be compared with each other. An empty table gives begin equal to end.
template <class T>
Range rangeOf(std::span<T> t) {
  auto* b = reinterpret_cast<const unsigned char*>(t.data());
  return {b, b + t.size_bytes()};
}

}  // namespace

TEST(ModelData, TablesFillTheBlockBehindTheHeadWithoutOverlap) {
  BlockMemory memory(shape);
  InstanceModelData& block = memory.block();
  const BlockTables t = blockTables(block, shape);
  // Counts: the 1-based relation and sample tables carry one slot more.
  EXPECT_EQ(t.storedDiscreteValues.size(), 5u);
  // Four samples give five slots and three relations give four, since index 0 exists beside the
  // 1-based entries.
  EXPECT_EQ(t.sampleNextTick.size(), 5u);
  EXPECT_EQ(t.crossingValue.size(), 4u);
  EXPECT_EQ(t.storedCrossing.size(), 7u);
  EXPECT_EQ(t.limiterHistory.size(), 28u);
  EXPECT_EQ(t.modelCache.size(), 8u);
  EXPECT_EQ(t.startValues.size(), 6u);
  EXPECT_EQ(t.whenCondition.size(), 2u);
  EXPECT_EQ(t.timeEventReached.size(), 7u);
  EXPECT_EQ(t.relationState.size(), 4u);
  EXPECT_EQ(t.sampleFired.size(), 5u);
  EXPECT_EQ(t.pendingResetFlag.size(), 9u);

  // The list has to follow the order in memory, because the loop below compares each table with
  // the one before it. The tables of doubles come first and the integer ones after them, so no gap
  // is needed between tables. A new table belongs in this list at its place in the block.
  const std::vector<Range> ranges = {rangeOf(t.storedDiscreteValues), rangeOf(t.sampleNextTick),
                                     rangeOf(t.sampleTick),           rangeOf(t.crossingValue),
                                     rangeOf(t.signedDefaultEpsilon), rangeOf(t.relationEpsilon),
                                     rangeOf(t.relationNominal),      rangeOf(t.storedCrossing),
                                     rangeOf(t.limiterHistory),       rangeOf(t.modelCache),
                                     rangeOf(t.startValues),          rangeOf(t.whenConditionPre),
                                     rangeOf(t.whenCondition),        rangeOf(t.timeEventReached),
                                     rangeOf(t.relationEvaluated),    rangeOf(t.sampleFiredPre),
                                     rangeOf(t.sampleFired),          rangeOf(t.relationState),
                                     rangeOf(t.pendingResetFlag)};
  const auto* head = reinterpret_cast<const unsigned char*>(&block);
  std::size_t total = 0;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    // Starting behind the head and ending within the block, together with each table beginning
    // where the last one ended, rules out any overlap.
    EXPECT_GE(ranges[k].begin, head + sizeof(InstanceModelData)) << k;
    EXPECT_LE(ranges[k].end, head + blockLayout(shape).size) << k;
    if (k > 0) {
      EXPECT_EQ(ranges[k].begin, ranges[k - 1].end) << k;  // laid out back to back
    }
    total += static_cast<std::size_t>(ranges[k].end - ranges[k].begin);
  }
  // Every byte of the tables is accounted for: 8 per double, 4 per int.
  const std::size_t doubles = 5 + 5 + 5 + 4 * 4 + 7 + 28 + 8 + 6;
  const std::size_t ints = 2 + 2 + 7 + 4 + 5 + 5 + 4 + 9;
  // That is 80 doubles and 38 integers: 640 + 152 = 792 bytes.
  EXPECT_EQ(total, doubles * 8 + ints * 4);
  // What remains can only be padding that rounds the block up to its alignment. The sum is
  // unsigned, so tables larger than the block would wrap to a huge number and fail here too.
  EXPECT_LT(blockLayout(shape).size - sizeof(InstanceModelData) - total,
            alignof(InstanceModelData));
}

TEST(ModelData, DefaultImageIsZeroBarTheStartWords) {
  BlockMemory memory(shape);
  InstanceModelData& block = memory.block();
  // The memory arrives zeroed, which would hide a byte that the default image leaves out. Filling
  // it with another pattern first means that each zero found below was really written.
  std::memset(memory.bytes.get(), 0xAB, blockLayout(shape).size);
  initDefaultBlock(block, shape);
  EXPECT_EQ(block.limiterLastEvent, 1e30);
  EXPECT_EQ(block.lambda, 1.0);
  EXPECT_EQ(block.lambdaStep, 0.1);
  EXPECT_EQ(block.duser, nullptr);
  EXPECT_EQ(block.delayBuffers[0].positions, nullptr);
  EXPECT_EQ(block.resourcesFolder[0], '\0');
  // The three words that start at other values were checked above; clearing them lets one loop
  // demand zero of the whole block, head, tables and padding alike.
  block.limiterLastEvent = block.lambda = block.lambdaStep = 0;
  for (std::size_t k = 0; k < blockLayout(shape).size; ++k)
    ASSERT_EQ(memory.bytes[k], 0) << "byte " << k;
}

TEST(ModelData, CopyCarriesTheStateButNotTheOwnersAddresses) {
  BlockMemory fromMemory(shape), toMemory(shape);
  InstanceModelData& from = fromMemory.block();
  InstanceModelData& to = toMemory.block();
  initDefaultBlock(from, shape);
  initDefaultBlock(to, shape);
  // These arrays stand for storage that belongs to the owner of each block; the test compares
  // their addresses and not their contents.
  double fromDuser[5], toDuser[5];
  std::int32_t fromIuser[13], toIuser[13];
  double fromStorage[8], toStorage[8];
  double linearA = 0;
  from.duser = fromDuser;
  from.iuser = fromIuser;
  to.duser = toDuser;
  to.iuser = toIuser;
  // One array of eight doubles serves as two halves of four, positions first and values behind
  // them. Both records state size 4, which is the case where the ring state can be carried over.
  from.delayBuffers[0] = DelayBuffer{fromStorage, fromStorage + 4, 1.0, 4, 1, 2, 3};
  to.delayBuffers[0] = DelayBuffer{toStorage, toStorage + 4, 0.0, 4, 0, 0, 0};
  from.linearisation.a = &linearA;
  from.time = 3.25;
  from.eventPhase = 5;
  std::strcpy(from.resourcesFolder, "/res/");
  // The tables lie behind the head, so these two entries show that the copy covers more than the
  // members of the struct.
  blockTables(from, shape).sampleTick[2] = 7;
  blockTables(from, shape).relationState[3] = 1;

  copyBlockData(to, from, shape);
  EXPECT_EQ(to.time, 3.25);
  EXPECT_EQ(to.eventPhase, 5);
  EXPECT_STREQ(to.resourcesFolder, "/res/");
  EXPECT_EQ(blockTables(to, shape).sampleTick[2], 7);
  EXPECT_EQ(blockTables(to, shape).relationState[3], 1);
  EXPECT_EQ(to.duser, toDuser);
  EXPECT_EQ(to.iuser, toIuser);
  // The target's pointer was null from its default image, so null here means the source's address
  // was not taken over.
  EXPECT_EQ(to.linearisation.a, nullptr);
  const DelayBuffer& d = to.delayBuffers[0];
  // Storage addresses remain the target's own, while scale and the ring indices now come from the
  // source: 0.0 became 1.0, and 0, 0, 0 became 1, 2, 3.
  EXPECT_EQ(d.positions, toStorage);
  EXPECT_EQ(d.values, toStorage + 4);
  EXPECT_EQ(d.scale, 1.0);
  EXPECT_EQ(d.first, 1);
  EXPECT_EQ(d.cursor, 2);
  EXPECT_EQ(d.last, 3);
}

TEST(ModelData, CopyIntoStorageOfAnotherSizeKeepsTheTargetsRecord) {
  BlockMemory fromMemory(shape), toMemory(shape);
  InstanceModelData& from = fromMemory.block();
  InstanceModelData& to = toMemory.block();
  initDefaultBlock(from, shape);
  initDefaultBlock(to, shape);
  double fromStorage[40];
  // The source has room for 20 entries with indices 5, 9 and 15, none of which would be valid in a
  // target of size 0.
  from.delayBuffers[0] = DelayBuffer{fromStorage, fromStorage + 20, 1.0, 20, 5, 9, 15};
  // The target has no storage yet: no ring indices into nothing, no borrowed
  // storage of the source.
  copyBlockData(to, from, shape);
  EXPECT_EQ(to.delayBuffers[0].positions, nullptr);
  EXPECT_EQ(to.delayBuffers[0].size, 0);
  EXPECT_EQ(to.delayBuffers[0].last, 0);
}
