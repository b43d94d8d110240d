// One channel of Elmsway within one evaluation: the probe channel's view
// of its records, the channel's head of auxiliaries and parameters, its
// cached reciprocals and the parameters it takes from the model's own
// entries.
#pragma once

#include "elmsway/elmsway.hpp"

namespace velkor::elmsway {

struct Lane {
  Channel channel;
  ChannelHead& head;
  const ChannelParameters& parameters;
  double& inverseAmplitude;
  RealPoles& reciprocals;
  RealPoles& startInverses;
  std::int32_t probeStart;  // timeEventReached slot
  double amplitude;
  double gain;
  double outputMax, outputMin;
  double& output;
};

Lane laneOf(Evaluation& e, Side side);

}  // namespace velkor::elmsway
