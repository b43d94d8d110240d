// A model call without the driver, for testing the controller blocks on
// their own: Corvel's vectors, a block laid out for Corvel's shape, the work
// arrays, and a message route that records what the blocks log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blocks/evaluation.hpp"
#include "core/thread_state.hpp"
#include "core/work_arrays.hpp"

namespace blocktest {

struct Harness {
  std::vector<double> x, u, dp, f, y, w, z, duser;
  std::vector<std::int32_t> iuser;
  std::vector<double> memory;  // the block, aligned as doubles are
  velkor::InstanceModelData* block;
  std::int32_t demandLevel = velkor::DemandAuxiliaries, computedLevel = 0, qiErr = 0;
  velkor::ModelCall call;
  std::vector<std::string> messages;
  velkor::ScopedMessageRoute route;

  Harness()
      : x(1),
        u(1),
        dp(static_cast<std::size_t>(velkor::theModel.shape.ndp)),
        f(1),
        y(static_cast<std::size_t>(velkor::theModel.shape.ny)),
        w(static_cast<std::size_t>(velkor::theModel.shape.nw)),
        z(2 * static_cast<std::size_t>(velkor::theModel.shape.nrel)),
        duser(velkor::DuserSize),
        iuser(velkor::IuserSize),
        memory(velkor::blockLayout(velkor::theModel.shape).size / sizeof(double) + 1),
        block(initialised(memory)),
        call{demandLevel, computedLevel, 0.0,          x.data(), nullptr,  u.data(),
             dp.data(),   nullptr,       nullptr,      f.data(), y.data(), w.data(),
             z.data(),    duser.data(),  iuser.data(), nullptr,  *block,   qiErr},
        route({&Harness::record, this, nullptr, false}) {
    block->duser = duser.data();
    block->iuser = iuser.data();
    block->defaultEpsilon = 1e-10;
    duser[velkor::NextTimeEvent] = velkor::NoTimeEvent;
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  velkor::BlockTables tables() { return velkor::blockTables(*block, velkor::theModel.shape); }

 private:
  static velkor::InstanceModelData* initialised(std::vector<double>& memory) {
    auto* b = reinterpret_cast<velkor::InstanceModelData*>(memory.data());
    velkor::initDefaultBlock(*b, velkor::theModel.shape);
    return b;
  }
  static void record(void* context, velkor::MessageKind, const char* text) {
    static_cast<Harness*>(context)->messages.emplace_back(text);
  }
};

}  // namespace blocktest
