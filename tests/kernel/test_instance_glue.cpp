// The per-model glue on the fixture: start values, dimensions, the block
// accessors with and without a block, the reset after a run, and the plain
// DSblock entry on the shared default block.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "harness.hpp"
#include "kernel/delay_buffers.hpp"
#include "kernel/sparse_solver.hpp"

namespace velkor::testing {
namespace {

using namespace fixture;

// The arrays start at 9 and qiErr at 5, none of them an expected start value, so an element that
// declare_ left untouched would show up in the comparisons.
TEST(InstanceGlue, DeclareWritesTheVariableTablesStartValues) {
  double x[StateCount] = {9, 9}, dp[ParameterCount], u[InputCount] = {9};
  std::fill(std::begin(dp), std::end(dp), 9.0);
  std::int32_t qiErr = 5;
  declare_(x, dp, u, nullptr, &qiErr);
  EXPECT_EQ(qiErr, 0);
  EXPECT_EQ(std::vector<double>(dp, dp + ParameterCount),
            (std::vector<double>{0, 1, -1, 0.1, 0.5, 1, 0}));
  EXPECT_EQ(x[Decaying], 1);
  EXPECT_EQ(x[Travelled], 0);
  EXPECT_EQ(u[InputU], 0);

  // Null vectors are left out; a result writer receives the declarations
  // instead (none here), so nothing is written.
  double only[StateCount] = {9, 9};
  // Four null vectors at once must simply return; the call with a real vector below shows that the
  // same function does write when it has somewhere to write to.
  set_start_values(nullptr, nullptr, nullptr, nullptr);
  declareWithWriter(only, nullptr, nullptr, nullptr, &qiErr, 1, &qiErr);
  EXPECT_EQ(only[Decaying], 9);
  set_start_values(only, nullptr, nullptr, nullptr);
  EXPECT_EQ(only[Decaying], 1);
}

TEST(InstanceGlue, DimensionFunctionsFollowTheShape) {
  std::int32_t v[13];
  // The fill happens once. Entries 9 to 12 still hold -1 when get_storage_sizes is called, so the
  // zeros expected there prove that it writes them.
  std::fill(std::begin(v), std::end(v), -1);
  get_model_dimensions(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
  EXPECT_EQ(std::vector<std::int32_t>(v, v + 9),
            (std::vector<std::int32_t>{2, 0, 1, 2, AuxiliaryCount, 7, 3, 0, 0}));
  get_storage_sizes(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                    &v[11], &v[12]);
  EXPECT_EQ(std::vector<std::int32_t>(v, v + 13),
            (std::vector<std::int32_t>{2, 0, 1, 2, AuxiliaryCount, 7, 0, 3, 3, 0, 0, 0, 0}));
  // Ten values come back here, so the comparison stops at v + 10; the last three entries are left
  // over from the call before.
  get_event_dimensions(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
  EXPECT_EQ(std::vector<std::int32_t>(v, v + 10),
            (std::vector<std::int32_t>{3, 2, 0, 1, 1, 2, 2, 0, 2, 0}));
}

TEST(InstanceGlue, NewBlocksAreCopiesOfTheDefaultImage) {
  initInstanceData(nullptr);  // nothing to do
  Instance m(Events);
  EXPECT_EQ(m.block->lambda, 1.0);
  EXPECT_EQ(m.block->lambdaStep, 0.1);
  EXPECT_EQ(m.block->limiterLastEvent, 1e30);
  const InstanceModelData* image = nullptr;
  std::size_t size = 0;
  defaultInstanceImage(&image, &size);
  EXPECT_EQ(size, instanceDataSize());
  // The size must agree with the layout computed from the model's shape, because a block is one
  // piece of memory holding the fixed fields and the tables sized by that shape.
  EXPECT_EQ(size, blockLayout(theModel.shape).size);
  EXPECT_EQ(image->duser, nullptr);
  // Filling a block also forgets the thread's current block.
  SetCurrentInstance(m.block);
  initInstanceData(m.block);
  EXPECT_EQ(GetThreadState()->currentInstance, nullptr);
}

TEST(InstanceGlue, AccessorsWithoutABlockUseTheDefaultBlock) {
  setEventPhase(nullptr, PhaseExitInitialization);
  EXPECT_EQ(getEventPhase(nullptr), PhaseExitInitialization);
  EXPECT_EQ(defaultInstanceData().eventPhase, PhaseExitInitialization);
  // The default block outlives this test, so the phase is put back to normal for whatever runs
  // next on it.
  setEventPhase(nullptr, PhaseNormal);
  DelayBuffer* records = nullptr;
  std::int32_t count = 0;
  delayBuffersOf(nullptr, &records, &count);
  EXPECT_EQ(records, defaultInstanceData().delayBuffers);
  EXPECT_EQ(count, 1);
}

TEST(InstanceGlue, SampleFlagsAreClearedForTheModelsClocks) {
  Instance m(Events);
  // The tables are views of the block's own storage: the ones written through t are what
  // clearSampleFlags finds, and its zeros are read back through t.
  BlockTables t = m.tables();
  std::fill(t.sampleFired.begin(), t.sampleFired.end(), 1);
  clearSampleFlags(m.block);
  EXPECT_EQ(t.sampleFired[0], 0);
}

TEST(InstanceGlue, ResetAfterARunClearsTheTablesAndFreesTheDelayStorage) {
  Instance m(Events);
  ASSERT_EQ(m.initialise(), 0);
  m.u[InputU] = 2;
  m.call(DemandEvent, 0.1);
  BlockTables t = m.tables();
  // These assertions are preconditions. Without them the zero checks after the reset would also
  // pass on tables that the run had never filled.
  ASSERT_NE(t.sampleNextTick[0], 0);
  ASSERT_NE(t.relationState[1], 0);
  ASSERT_EQ(m.block->delayBuffers[0].size, Buffersize);
  // The default image holds 0.1 here, so 0.05 tells a value that was kept from one that was
  // refilled from the image.
  m.block->lambdaStep = 0.05;  // homotopy state survives a reset
  // Set by hand, so that its clearing is tested whether or not the short run raised the flag.
  t.pendingResetFlag[0] = 1;

  resetInstanceData(m.block);
  // The views were taken before the reset and are still used after it, so the reset has to clear
  // the tables in place.
  EXPECT_EQ(t.sampleNextTick[0], 0);
  EXPECT_EQ(t.sampleFiredPre[0], 0);
  EXPECT_EQ(t.relationState[1], 0);
  EXPECT_EQ(t.relationEpsilon[0], 0);
  EXPECT_EQ(t.storedCrossing[0], 0);
  EXPECT_EQ(t.timeEventReached[0], 0);
  EXPECT_EQ(t.pendingResetFlag[0], 0);
  EXPECT_EQ(m.block->delayBuffers[0].positions, nullptr);
  EXPECT_EQ(m.block->lambdaStep, 0.05);
  // The next run starts afresh.
  EXPECT_EQ(m.initialise(), 0);
  EXPECT_EQ(m.block->delayBuffers[0].size, Buffersize);
}

TEST(InstanceGlue, UserArraysAndRequests) {
  double duser[DuserSize] = {9, 9, 9, 9, 9};
  std::int32_t iuser[IuserSize];
  std::fill(std::begin(iuser), std::end(iuser), 7);
  initUserArrays(duser, iuser);
  // Element 2 keeps its 9 and iuser[RunSettings] its 7: the function sets selected elements and
  // leaves the others to the caller.
  EXPECT_EQ(std::vector<double>(duser, duser + DuserSize), (std::vector<double>{0, 1, 9, 0, 0}));
  EXPECT_EQ(iuser[InlineIntegration], 0);
  EXPECT_EQ(iuser[RunSettings], 7);

  Instance m(Events);
  double a[1], b[1], c[1], d[1];
  std::int32_t out = 3;
  // The sizes 4, 5 and 6 differ so that a mix-up in their order would show. The caller's out flag
  // goes from 3 to 0 as soon as the request is made.
  setLinearizationRequestEx(m.block, a, b, c, d, 2, 1, 2, 4, 5, 6, 1, &out);
  const LinearisationRequest& r = m.block->linearisation;
  EXPECT_EQ(r.a, a);
  EXPECT_EQ(r.d, d);
  EXPECT_EQ(r.ny, 2);
  EXPECT_EQ(r.sizes[2], 6);
  EXPECT_EQ(r.hasOutFlag, 1);
  EXPECT_EQ(out, 0);
  // The variant without an out flag must also withdraw the one left by the request above, which r
  // still refers to.
  setLinearizationRequest(m.block, a, b, c, d, 2, 1, 2, 4, 5, 6, 1);
  EXPECT_EQ(m.block->linearisation.hasOutFlag, 0);

  std::int32_t entries = -1;
  EXPECT_EQ(profilingEntries(m.block, &entries), nullptr);
  EXPECT_EQ(entries, 0);

  long evaluations = 0;
  EXPECT_EQ(CVSlsGetNumJacEvals(nullptr, &evaluations), -1);
  EXPECT_EQ(CVSuperLUMT(nullptr, 1, 2, 4), -1);
}

TEST(InstanceGlue, PlainEntryEvaluatesOnTheDefaultBlock) {
  double x[StateCount], dp[ParameterCount], u[InputCount], f[StateCount], y[OutputCount],
      w[AuxiliaryCount] = {}, z[2 * RelationCount];
  double duser[DuserSize] = {};
  std::int32_t iuser[IuserSize] = {};
  std::int32_t qiErr = 0;
  declare_(x, dp, u, nullptr, &qiErr);
  std::int32_t demand = DemandInitial, computed = -1;
  double time = 0;
  // Other tests in the process may have initialised the shared block already, so the count is
  // compared with its earlier value and not with 1.
  const std::int32_t before = defaultInstanceData().initCallCount;
  dsblock_(&demand, &computed, &time, x, nullptr, u, dp, nullptr, nullptr, f, y, w, z, duser, iuser,
           nullptr, &qiErr);
  EXPECT_EQ(qiErr, 0);
  EXPECT_EQ(computed, 0);
  EXPECT_EQ(defaultInstanceData().initCallCount, before + 1);
  EXPECT_GE(w[Evaluations], 2);
  // The initial call allocated delay storage on the shared block; the reset frees it so that it
  // does not outlive this test.
  resetDefaultInstanceData();
  EXPECT_EQ(defaultInstanceData().delayBuffers[0].positions, nullptr);
}

}  // namespace
}  // namespace velkor::testing
