// A host of the fixture model for the kernel's tests: one instance with its
// vectors, work arrays and block, driven through dsblock_instance, and the
// messages that reach its route.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/model_data.hpp"
#include "core/runtime_context.hpp"
#include "core/thread_state.hpp"
#include "core/work_arrays.hpp"
#include "fixture/fixture.hpp"
#include "kernel/driver.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"

namespace velkor::testing {

// Runs `f` on a thread of its own and ends the test program when it has not
// returned within `seconds`, so that a hang shows as a failure.
template <class F>
void finishesWithin(int seconds, const char* what, F f) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread worker([&] {
    f();
    finished.set_value();
  });
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %d seconds\n", what, seconds);
    std::_Exit(1);
  }
  worker.join();
}

// Collects every message of the calling thread while it lives.
class Messages {
 public:
  Messages() : route_(MessageRoute{&Messages::deliver, this, nullptr, false}) {}
  static void deliver(void* context, MessageKind kind, const char* text) {
    auto* self = static_cast<Messages*>(context);
    self->texts.emplace_back(text);
    self->kinds.push_back(kind);
  }
  bool contains(const std::string& part) const {
    for (const std::string& t : texts) {
      if (t.find(part) != std::string::npos) return true;
    }
    return false;
  }
  int count(const std::string& part) const {
    int n = 0;
    for (const std::string& t : texts) n += t.find(part) != std::string::npos;
    return n;
  }
  std::vector<std::string> texts;
  std::vector<MessageKind> kinds;

 private:
  ScopedMessageRoute route_;
};

struct Instance {
  explicit Instance(fixture::Scenario scenario) {
    block = static_cast<InstanceModelData*>(std::calloc(1, instanceDataSize()));
    initInstanceData(block);
    block->duser = duser;
    block->iuser = iuser;
    std::int32_t q = 0;
    declare_(x, dp, u, nullptr, &q);
    dp[fixture::ScenarioNumber] = scenario;
    initUserArrays(duser, iuser);
  }
  ~Instance() {
    resetInstanceData(block);
    std::free(block);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // One driver call in `phase`; returns QiErr.
  std::int32_t call(std::int32_t demand, double time, std::int32_t phase = PhaseNormal) {
    setEventPhase(block, phase);
    demandLevel = demand;
    qiErr = 0;
    dsblock_instance(&demandLevel, &computedLevel, &time, x, nullptr, u, dp, nullptr, nullptr, f, y,
                     w, z, duser, iuser, nullptr, *block, &qiErr, 0);
    return qiErr;
  }
  std::int32_t initialise(double time = 0) { return call(DemandInitial, time); }

  BlockTables tables() { return blockTables(*block, theModel.shape); }
  int evaluations() const { return static_cast<int>(w[fixture::Evaluations]); }

  InstanceModelData* block = nullptr;
  double x[fixture::StateCount] = {};
  double u[fixture::InputCount] = {};
  double dp[fixture::ParameterCount] = {};
  double f[fixture::StateCount] = {};
  double y[fixture::OutputCount] = {};
  double w[fixture::AuxiliaryCount] = {};
  double z[2 * fixture::RelationCount] = {};
  double duser[DuserSize] = {};
  std::int32_t iuser[IuserSize] = {};
  std::int32_t demandLevel = 0;
  std::int32_t computedLevel = -1;
  std::int32_t qiErr = 0;
};

// A block in an event evaluation, as the driver leaves it for the model:
// the first iteration of an event, no time event asked for yet.
struct Clock {
  Instance m{fixture::Events};
  InstanceModelData& b = *m.block;
  BlockTables t = m.tables();
  Clock() {
    b.event = 1;
    b.eventIteration = 1;
    m.duser[NextTimeEvent] = NoTimeEvent;
  }
  double next() const { return m.duser[NextTimeEvent]; }
};

}  // namespace velkor::testing
