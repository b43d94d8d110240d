// One channel of Elmsway within one evaluation: the probe channel's view of
// its records, the channel's own head of auxiliaries and parameters, and the
// parameters it takes from the model's own entries.
#pragma once

#include "elmsway/elmsway.hpp"

namespace velkor::elmsway {

struct Lane {
  Channel channel;
  ChannelHead& head;
  const ChannelParameters& parameters;
  double amplitude;
  double gain;
  double outputMax, outputMin;
  double& output;
};

Lane laneOf(Evaluation& e, Side side);

}  // namespace velkor::elmsway
