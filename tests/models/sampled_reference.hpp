// Pieces of the independent difference-equation models of the sampled-data
// controllers, written from their block diagrams: one step per tick of the
// fast clock, time counted in ticks.
#pragma once

#include <cmath>
#include <deque>
#include <numbers>
#include <numeric>
#include <vector>

namespace sampledtest {

inline double objective(double y) { return (y - 1) * (y - 1); }

// A parameter the run sets, by its name.
struct Setting {
  const char* name;
  double value;
};

struct Sample {
  double y;         // output after the tick
  double setPoint;  // set-point after the tick
};

// The closed loop around a reference controller: before each tick the
// objective of the output held so far.
template <class Controller>
std::vector<Sample> referenceRun(Controller& controller, long ticks) {
  std::vector<Sample> samples;
  double held = 0;
  for (long n = 0; n < ticks; ++n) {
    held = controller.tick(n, objective(held));
    samples.push_back({held, controller.setPoint});
  }
  return samples;
}

// Whether a clock that starts at tick `start` ticks at tick n.
inline bool ticks(long n, long start, long period = 1) {
  return n >= start && (n - start) % period == 0;
}

// The coefficient c of a first-order filter x(k+1) = u - c x(k) sampled
// every Ts with its cut-off at `fraction` times f: Ts 2 pi fc - 1.
inline double filterPole(double samplePeriod, double fraction, double frequency) {
  return samplePeriod * 2 * std::numbers::pi * fraction * frequency - 1;
}

// The high-pass filter with numerator (b1, b2): its output at each tick.
struct HighPass {
  double pole, b1 = 1, b2 = -1;
  double state = 0, output = 0;

  void tick(double u) {
    const double next = u - pole * state;
    output = b1 * next + b2 * state;
    state = next;
  }
};

// The low-pass filter with numerator 1 + c: its output from the state
// before the tick, then the state's step with the new input.
struct LowPass {
  double pole;
  double state = 0;

  double output() const { return (1 + pole) * state; }
  void advance(double u) { state = u - pole * state; }
};

// The mean of the last 100 values.
struct Window {
  std::deque<double> values = std::deque<double>(100, 0.0);

  double push(double value) {
    values.pop_back();
    values.push_front(value);
    return std::accumulate(values.begin(), values.end(), 0.0) / 100;
  }
};

// A square wave as the units build it: a period begins at the first tick at
// which the period number floor((n + phase) / period) exceeds the periods
// counted so far; the wave is +amplitude until half a period later, then
// -amplitude. A wave that starts inside a later period than its first
// counts from that period, which began (period number * period - phase)
// ticks from the start.
class SquareWave {
 public:
  SquareWave(long ticksPerPeriod, long phaseTicks, double amplitude)
      : period_(ticksPerPeriod),
        phase_(phaseTicks),
        amplitude_(amplitude),
        count_(phaseTicks / ticksPerPeriod),
        start_(count_ > 0 ? count_ * ticksPerPeriod - phaseTicks : 0) {}

  double at(long n) {
    const long number = (n + phase_) / period_;
    if (number > count_) {
      count_ = count_ + 1;
      start_ = n;
    }
    return n < start_ + period_ / 2 ? amplitude_ : -amplitude_;
  }

 private:
  long period_, phase_;
  double amplitude_;
  long count_, start_;
};

// offset + amplitude sin(2 pi f (t - start) + phase) from the start tick on,
// the offset alone before it; t = n Ts.
struct DelayedSine {
  double samplePeriod, frequency, amplitude, phase, offset;
  long start;

  double at(long n) const {
    if (n < start) return offset;
    const auto time = [this](long k) { return static_cast<double>(k) * samplePeriod; };
    return offset +
           amplitude * std::sin(2 * std::numbers::pi * frequency * (time(n) - time(start)) + phase);
  }
};

// The sum held inside [lower, upper].
inline double limited(double sum, double upper, double lower) {
  return sum > upper ? upper : (sum < lower ? lower : sum);
}

}  // namespace sampledtest
