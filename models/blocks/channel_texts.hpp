// The texts by which a continuous-time model names the variables of one
// probe channel in its messages and relations, made at compile time from one
// set of patterns with the channel's prefix ("QV_2." or none) and the number
// of its limiter's first relation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/continuous_filters.hpp"
#include "blocks/limiter.hpp"

namespace velkor {

// The texts of one channel.
struct ChannelTexts {
  HighPassTexts hpf;
  LowPassTexts lpf;
  LowPassTexts lpf2;
  const char* amplitude;       // "probe_peak_amplitude"
  const char* meanFrequency;   // "mean.f"
  const char* limitCondition;  // "Setpoint_limiter.uMax >= Setpoint_limiter.uMin"
  LimiterRelations limits;
};

// Every text of a channel, '@' of the patterns replaced by the prefix.
struct ChannelWords {
  static constexpr std::size_t Count = 26, Length = 160;
  char text[Count][Length] = {};
  std::int32_t firstRelation = 0;

  consteval ChannelWords(const char* prefix, std::int32_t first) : firstRelation(first) {
    constexpr const char* patterns[Count] = {
        "@HPF.x[1]",
        " -@HPF.r[1]*@HPF.uu[1]",
        " -@HPF.r[1]",
        "@HPF.u_nominal",
        "Modelica.Blocks.Continuous.Internal.Filter.base.Butterworth(1, @HPF.normalized)",
        ("Modelica.Blocks.Continuous.Internal.Filter.roots.highPass(@HPF.cr, @HPF.c0, @HPF.c1, "
         "@HPF.f_cut)"),
        "@HPF.u_nominal > 0",
        "@HPF.A_ripple > 0",
        "@HPF.f_cut > 0",
        "@LPF.realpol",
        "@LPF.T",
        "@LPF.xr",
        "@HPF.y/@LPF.T",
        " -(-1.0)/@LPF.T",
        "@LPF_2.realpol",
        "@LPF_2.T",
        "@LPF_2.xr",
        "@LPF_2.u/@LPF_2.T",
        " -(-1.0)/@LPF_2.T",
        "@probe_peak_amplitude",
        "@mean.f",
        "@Setpoint_limiter.uMax >= @Setpoint_limiter.uMin",
        "@Integrator.y > @Setpoint_limiter.uMax",
        "(@Integrator.y) - (@Setpoint_limiter.uMax)",
        "@Integrator.y < @Setpoint_limiter.uMin",
        "(@Integrator.y) - (@Setpoint_limiter.uMin)",
    };
    for (std::size_t i = 0; i < Count; ++i) {
      std::size_t n = 0;
      const auto put = [&](char c) {
        if (n + 1 >= Length) throw "text too long";  // fails the constant evaluation
        text[i][n++] = c;
      };
      for (const char* c = patterns[i]; *c; ++c) {
        if (*c != '@') {
          put(*c);
          continue;
        }
        for (const char* p = prefix; *p; ++p) put(*p);
      }
    }
  }

  constexpr ChannelTexts texts() const {
    return {{text[0], text[1], text[2], text[3], text[4], text[5], text[6], text[7], text[8]},
            {text[9], text[10], text[11], text[12], text[13]},
            {text[14], text[15], text[16], text[17], text[18]},
            text[19],
            text[20],
            text[21],
            {{firstRelation, text[22], text[23]}, {firstRelation + 1, text[24], text[25]}}};
  }
};

}  // namespace velkor
