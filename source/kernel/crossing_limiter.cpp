// The crossing step limiter of the inline integration: from the last values
// of the crossing functions it extrapolates where one of them (or the next
// time event) will be reached, and scales the next step so that it ends
// there, followed by a compensating step. Its history is kept in the block.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "core/work_arrays.hpp"
#include "kernel/block_access.hpp"
#include "kernel/relations.hpp"

namespace velkor {
namespace {

constexpr double FarPast = -1e30;
constexpr double NoLastEvent = 1e30;
constexpr double NoFactor = 1e30;
constexpr double LinearHorizon = 1.2 * 2;             // steps over which a crossing is sought
constexpr double LinearMargin = 0.19999999999999996;  // past the extrapolated crossing
constexpr double QuadraticMargin = 0.040000000000000036;
constexpr double WindowStart = 0.9999999999, WindowEnd = 1.9999999999;  // in intervals
// The quadratic fit is damped more while the function slows down.
constexpr double SlowingDamping = 0.4, SteadyDamping = 0.7;
// Estimates outside this range (in steps) say nothing useful.
constexpr double EstimateLow = -0.5, EstimateHigh = 2.5;
// A limited step and its compensating step together span two steps, so a
// factor has to stay below two.
constexpr double StepPairSpan = 2;

double signOf(double a) { return a > 0 ? 1.0 : (a < 0 ? -1.0 : 0.0); }

struct History {
  std::span<double> h0, h1, h2, h3;
};

History historyOf(const BlockTables& t) {
  const std::size_t n = t.storedCrossing.size();
  return {t.limiterHistory.subspan(0, n), t.limiterHistory.subspan(n, n),
          t.limiterHistory.subspan(2 * n, n), t.limiterHistory.subspan(3 * n, n)};
}

void startRun(InstanceModelData& block, double time) {
  block.limiterEventInterval = 0;
  block.limiterLastEvent = NoLastEvent;
  CrossingLimiterState& s = block.limiter;
  s.windowStart = s.windowEnd = FarPast;
  s.previousCallTime = FarPast;
  s.lastShiftTime = time;
  s.historyTime1 = s.historyTime2 = time;
  s.earlierRatio = 1;
  s.factor = s.secondFactor = s.baseline = 1;
  s.ratio = 1;
}

// Fraction of an interval after which crossing function j is expected to
// reach zero, by a quadratic through its last three values; none when the
// fit gives nothing usable.
std::optional<double> quadraticEstimate(const CrossingLimiterState& s, const History& h,
                                        std::size_t j, double z) {
  const double h1 = h.h1[j], h2 = h.h2[j], h3 = h.h3[j];
  const bool approaching = h1 > 0 ? h2 > h1 : h2 < h1;
  if (!(s.historyTime1 > FarPast) || !approaching) return std::nullopt;
  const double r = s.ratio, rp = s.earlierRatio;
  const double total = r + rp;
  const double a = (total * total * (h1 - z) - r * r * (h2 - z)) / (r * total * rp);
  const double b = (-total * (h1 - z) + r * (h2 - z)) / (r * total * rp);
  const double c = 4 * z * b;
  const bool slowing = h1 > 0 ? h3 > h2 : h2 > h3;
  const double w = slowing ? SlowingDamping : SteadyDamping;
  const double disc = c > 0 ? a * a - c * (1 + w) : a * a - c * (1 - w);
  if (!(disc >= 0)) return std::nullopt;
  const double root = disc > 0 ? std::sqrt(disc) : 0;
  const double e = QuadraticMargin - 2 * z / (-a - signOf(a) * root);
  if (e > EstimateLow && e < EstimateHigh) return e;
  return std::nullopt;
}

void chooseFactor(InstanceModelData& block, const BlockTables& t, const History& h, double time,
                  double tau, const double* z, std::size_t ncross, const double* duser) {
  CrossingLimiterState& s = block.limiter;
  s.baseline = 0;
  s.factor = 0;
  const auto consider = [&s](double e) {
    if (e > 0 && e < StepPairSpan && e > s.factor) s.factor = e;
  };
  consider((duser[NextTimeEvent] - time) / tau);
  for (std::size_t j = 0; j < 2 * ncross; ++j) {
    const std::size_t k = j / 2;
    if (!t.relationEvaluated[k + 1] || !(z[2 * k] * z[2 * k + 1] > 0)) continue;
    double e = 0;
    const double slope = (z[j] - h.h1[j]) / s.ratio;
    if (z[j] * (LinearHorizon * slope + z[j]) < 0) e = -z[j] / slope + LinearMargin;
    if (const auto q = quadraticEstimate(s, h, j, z[j])) e = *q;
    consider(e);
  }
  if (s.factor != NoFactor && s.factor != s.baseline && s.factor < 1) {
    s.secondFactor = StepPairSpan - s.factor;
    s.windowStart = time + WindowStart * tau;
    s.windowEnd = time + WindowEnd * tau;
  } else {
    s.secondFactor = 1;
    s.windowStart = s.windowEnd = time;
  }
}

void scaleStep(InstanceModelData& block, double factor, double tau, double* f, std::int32_t nScale,
               double* duser) {
  duser[CrossingStepFactor] = factor;
  block.limiterStep = tau * factor;
  for (std::int32_t i = 0; i < nScale; ++i) f[i] *= factor;
}

}  // namespace

void CrossingStepLimiter(InstanceModelData& block, double time, std::int32_t initial,
                         std::int32_t event, const double* z, std::int32_t ncross, double* f,
                         std::int32_t nScale, double* duser, std::int32_t* /*iuser*/) {
  if (!duser) return;
  BlockTables t = tablesOf(block);
  // The history holds two crossing functions per relation of the model.
  const std::size_t n = std::min<std::size_t>(std::max(ncross, 0), theModel.shape.nrel);
  const History h = historyOf(t);
  CrossingLimiterState& s = block.limiter;

  if (initial) startRun(block, time);
  if (block.limiterEventInterval == 0 && time > block.limiterLastEvent) {
    block.limiterEventInterval = time - block.limiterLastEvent;
  }
  if (event) block.limiterLastEvent = time;
  const double tau = block.limiterEventInterval;

  if (time > s.previousCallTime) {
    s.historyTime2 = s.historyTime1;
    s.historyTime1 = s.previousCallTime;
    s.earlierRatio = s.ratio;
    if (tau != 0) {
      const bool inWindow = s.windowStart <= time && time < s.windowEnd;
      s.ratio = ((inWindow ? s.windowStart : time) - s.lastShiftTime) / tau;
    }
    std::copy(h.h2.begin(), h.h2.end(), h.h3.begin());
    std::copy(h.h1.begin(), h.h1.end(), h.h2.begin());
    std::copy(h.h0.begin(), h.h0.end(), h.h1.begin());
  }
  for (std::size_t j = 0; j < 2 * n; ++j) h.h0[j] = t.relationEvaluated[j / 2 + 1] ? z[j] : 0;

  if (tau != 0 && time >= s.windowEnd) chooseFactor(block, t, h, time, tau, z, n, duser);

  s.previousCallTime = time;
  s.lastShiftTime = time;
  block.limiterStep = tau;
  duser[CrossingStepFactor] = 1;
  if (time < s.windowStart) {
    scaleStep(block, s.factor, tau, f, nScale, duser);
  } else if (time < s.windowEnd) {
    scaleStep(block, s.secondFactor, tau, f, nScale, duser);
    s.lastShiftTime = s.windowStart;
  }
}

}  // namespace velkor
