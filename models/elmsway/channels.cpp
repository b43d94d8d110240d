// The two channels of Elmsway as the probe-channel block sees them: the
// texts of their messages and relations, and their records and slots.
#include "elmsway/channels.hpp"

namespace velkor::elmsway {
namespace {

constexpr ChannelTexts TextsQv2{
    {"QV_2.HPF.x[1]", " -QV_2.HPF.r[1]*QV_2.HPF.uu[1]", " -QV_2.HPF.r[1]", "QV_2.HPF.u_nominal",
     "Modelica.Blocks.Continuous.Internal.Filter.base.Butterworth(1, QV_2.HPF.normalized)",
     "Modelica.Blocks.Continuous.Internal.Filter.roots.highPass(QV_2.HPF.cr, QV_2.HPF.c0, "
     "QV_2.HPF.c1, QV_2.HPF.f_cut)"},
    {"QV_2.LPF.realpol", "QV_2.LPF.T", "QV_2.LPF.xr", "QV_2.HPF.y/QV_2.LPF.T",
     " -(-1.0)/QV_2.LPF.T"},
    {"QV_2.LPF_2.realpol", "QV_2.LPF_2.T", "QV_2.LPF_2.xr", "QV_2.LPF_2.u/QV_2.LPF_2.T",
     " -(-1.0)/QV_2.LPF_2.T"},
    "QV_2.probe_peak_amplitude",
    "QV_2.mean.f",
    "QV_2.HPF.f_cut > 0",
    "QV_2.Setpoint_limiter.uMax >= QV_2.Setpoint_limiter.uMin",
    {{3, "QV_2.Integrator.y > QV_2.Setpoint_limiter.uMax",
      "(QV_2.Integrator.y) - (QV_2.Setpoint_limiter.uMax)"},
     {4, "QV_2.Integrator.y < QV_2.Setpoint_limiter.uMin",
      "(QV_2.Integrator.y) - (QV_2.Setpoint_limiter.uMin)"}}};

constexpr ChannelTexts TextsQv1{
    {"QV_1.HPF.x[1]", " -QV_1.HPF.r[1]*QV_1.HPF.uu[1]", " -QV_1.HPF.r[1]", "QV_1.HPF.u_nominal",
     "Modelica.Blocks.Continuous.Internal.Filter.base.Butterworth(1, QV_1.HPF.normalized)",
     "Modelica.Blocks.Continuous.Internal.Filter.roots.highPass(QV_1.HPF.cr, QV_1.HPF.c0, "
     "QV_1.HPF.c1, QV_1.HPF.f_cut)"},
    {"QV_1.LPF.realpol", "QV_1.LPF.T", "QV_1.LPF.xr", "QV_1.HPF.y/QV_1.LPF.T",
     " -(-1.0)/QV_1.LPF.T"},
    {"QV_1.LPF_2.realpol", "QV_1.LPF_2.T", "QV_1.LPF_2.xr", "QV_1.LPF_2.u/QV_1.LPF_2.T",
     " -(-1.0)/QV_1.LPF_2.T"},
    "QV_1.probe_peak_amplitude",
    "QV_1.mean.f",
    "QV_1.HPF.f_cut > 0",
    "QV_1.Setpoint_limiter.uMax >= QV_1.Setpoint_limiter.uMin",
    {{1, "QV_1.Integrator.y > QV_1.Setpoint_limiter.uMax",
      "(QV_1.Integrator.y) - (QV_1.Setpoint_limiter.uMax)"},
     {2, "QV_1.Integrator.y < QV_1.Setpoint_limiter.uMin",
      "(QV_1.Integrator.y) - (QV_1.Setpoint_limiter.uMin)"}}};

}  // namespace

Lane laneOf(Evaluation& e, Side side) {
  Auxiliaries& w = auxiliaries(e.call);
  Parameters& p = parameters(e.call);
  States& x = states(e.call);
  States& dx = derivatives(e.call);
  Cache& c = cache(e.tables);
  const bool second = side == QV2;
  ChannelVariables& v = second ? w.qv2 : w.qv1;
  const ChannelParameters& cp = second ? p.qv2 : p.qv1;
  // pendingResetValue and pendingResetFlag list QV_1 first.
  const std::size_t pending = second ? 1 : 0;
  return {{v.signals,
           v.head.lpf2,
           v.head.lpf2Input,
           second ? x.qv2 : x.qv1,
           second ? dx.qv2 : dx.qv1,
           cp.settings,
           cp.lpf2StateStart,
           c.rates[side],
           second ? TextsQv2 : TextsQv1,
           second ? DemodulationStart2 : DemodulationStart1,
           {c.rates[side].meanPeriod, c.rates[side].meanTick, c.pendingResetValue[pending],
            e.tables.pendingResetFlag[pending], static_cast<std::int32_t>(side),
            e.tables.storedDiscreteValues[side]}},
          v.head,
          cp,
          c.inverseAmplitude[side],
          c.reciprocals[side],
          c.startInverses[side],
          second ? ProbeStart2 : ProbeStart1,
          second ? p.probeAmplitude2 : p.probeAmplitude1,
          second ? p.integratorGain2 : p.integratorGain1,
          second ? p.outputMax2 : p.outputMax1,
          second ? p.outputMin2 : p.outputMin1,
          second ? e.call.y[1] : e.call.y[0]};
}

}  // namespace velkor::elmsway
