// The two channels of Elmsway as the probe-channel block sees them: the
// texts of their messages and relations, and their records and slots.
#include "elmsway/channels.hpp"

namespace velkor::elmsway {
namespace {

constexpr ChannelWords WordsQv2("QV_2.", 3), WordsQv1("QV_1.", 1);
constexpr ChannelTexts TextsQv2 = WordsQv2.texts(), TextsQv1 = WordsQv1.texts();

}  // namespace

// Gathers one channel's view for one evaluation. The head, the parameters and the output are
// references, so what is written through the lane lands directly in W and Y; amplitude, gain and
// output bounds are copies taken at the call.
Lane laneOf(Evaluation& e, Side side) {
  Auxiliaries& w = auxiliaries(e.call);
  Parameters& p = parameters(e.call);
  Cache& c = cache(e.tables);
  const bool second = side == QV2;
  ChannelVariables& v = second ? w.qv2 : w.qv1;
  const ChannelParameters& cp = second ? p.qv2 : p.qv1;
  // pendingResetValue and pendingResetFlag list QV_1 first.
  const std::size_t pending = second ? 1 : 0;
  // The initialiser goes by position, so exchanging neighbours of the same type, such as the two
  // output bounds, would still compile. Two index orders meet here: QV_1 is side 1 in the rates
  // and stored values but entry 0 in the pending resets, matching its row in MeanIntegrals, and it
  // writes Y[0].
  return {{v.head.front,
           v.signals,
           v.head.output,
           second ? states(e.call).qv2 : states(e.call).qv1,
           second ? derivatives(e.call).qv2 : derivatives(e.call).qv1,
           cp.settings,
           cp.lpf2StateStart,
           c.inverseAmplitude[side],
           c.reciprocals[side],
           c.startInverses[side],
           c.rates[side],
           second ? TextsQv2 : TextsQv1,
           second ? ProbeStart2 : ProbeStart1,
           second ? DemodulationStart2 : DemodulationStart1,
           {c.rates[side].meanPeriod, c.rates[side].meanTick, c.pendingResetValue[pending],
            e.tables.pendingResetFlag()[pending], static_cast<std::int32_t>(side),
            e.tables.storedDiscreteValues()[side]}},
          v.head,
          cp,
          second ? p.probeAmplitude2 : p.probeAmplitude1,
          second ? p.integratorGain2 : p.integratorGain1,
          second ? p.outputMax2 : p.outputMax1,
          second ? p.outputMin2 : p.outputMin1,
          second ? e.call.y[1] : e.call.y[0]};
}

}  // namespace velkor::elmsway
