// The continuous filters of the continuous-time controllers: the order-1
// Butterworth high-pass filter `HPF` (state x[1], steady state at
// initialisation) and the first-order low-pass filters `LPF` and `LPF_2`
// (state xr). Each filter's parameters sit in consecutive auxiliaries in
// the layouts below; the signals around them belong to the model.
//
// High-pass: uu = u / u_nominal, der(x) = r (x - uu), y = gain u_nominal
// (uu - x), with the pole r = -2 pi f_cut from the filter design.
// Low-pass: der(xr) = (u - xr) / T with T = 1 / (2 pi f_cut).
// Zero divisors and singular steady states are model errors naming the
// model's texts (they do not return).
#pragma once

#include "blocks/evaluation.hpp"

namespace velkor {

struct HighPassDesign {
  double leadingConstants[3];   // 3, 2, 1
  double cutoff;                // f_cut (Hz)
  double trailingConstants[6];  // 2, then 1, 1, 0, 0, 1
  double cr;                    // the prototype's first-order coefficient
  double root;                  // r[1]
  double scaledInput;           // uu[1] = u / u_nominal
  double deviation;             // uu[1] - x[1]
};

struct LowPassDesign {
  double cutoff;               // f_cut (Hz)
  double leadingConstants[3];  // 2, 0, 0
  double angularCutoff;        // w_cut = 2 pi f_cut
  double realPole;             // 1 * w_cut
  double trailingConstant;     // 1
  double timeConstant;         // T = 1 / realpol
};

// The texts by which a model's messages name one filter.
struct HighPassTexts {
  const char* state;             // "HPF.x[1]"
  const char* numerator;         // " -HPF.r[1]*HPF.uu[1]"
  const char* coefficient;       // " -HPF.r[1]"
  const char* uNominal;          // "HPF.u_nominal"
  const char* prototypeCall;     // the function context of the Butterworth call
  const char* rootsCall;         // the function context of the roots call
  const char* nominalCondition;  // "HPF.u_nominal > 0"
  const char* rippleCondition;   // "HPF.A_ripple > 0"
  const char* cutoffCondition;   // "HPF.f_cut > 0"
};

struct LowPassTexts {
  const char* realPole;      // "LPF_2.realpol"
  const char* timeConstant;  // "LPF_2.T"
  const char* state;         // "LPF_2.xr"
  const char* numerator;     // "Demodulate.y/LPF_2.T"
  const char* coefficient;   // " -(-1.0)/LPF_2.T"
};

struct HighPassGains {
  double gain;      // hpfGain
  double uNominal;  // HPF.u_nominal
};

void writeConstants(HighPassDesign& h);
void writeConstants(LowPassDesign& l);

// w_cut of a low-pass filter from its cut-off.
void lowPassAngularCutoff(LowPassDesign& l);
// realpol and T from w_cut; `reciprocal` receives 1/realpol (the model's
// cache slot, or a local).
void lowPassTimeConstant(LowPassDesign& l, const LowPassTexts& texts, double& reciprocal);

// The checks of the high-pass filter's settings: a positive nominal input
// and ripple (in the parameter pass) and a positive cut-off (in the initial
// equations); each failure is a model error that does not return.
void checkHighPassInputs(const HighPassTexts& texts, double uNominal, double ripple);
void checkHighPassCutoff(const HighPassDesign& h, const HighPassTexts& texts);

// The design of the order-1 filter: cr from the Butterworth prototype and
// the pole r[1] from the high-pass roots at f_cut, each call under its
// function context; `normalized` is truncated to an integer.
void designHighPass(HighPassDesign& h, double normalized, const HighPassTexts& texts);

// The steady state at initialisation: x[1] with der(x[1]) = 0 for input u;
// returns the output y.
double highPassSteadyState(HighPassDesign& h, const HighPassTexts& texts, const HighPassGains& g,
                           double u, double& x);
// The derivative of x[1] into `dx` and the output y. `inverseNominal`
// (1/u_nominal) is recomputed on a new call only.
double highPassDerivative(Evaluation& e, HighPassDesign& h, const HighPassTexts& texts,
                          const HighPassGains& g, double u, double x, double& dx,
                          double& inverseNominal);

// The steady state xr = u: `inverse` := 1/T, xr starts from `start` and is
// solved from (-1/T)(-1) xr = u/T.
void lowPassSteadyState(const LowPassDesign& l, const LowPassTexts& texts, double u, double start,
                        double& inverse, double& xr);
// der(xr) = (u - xr)/T, with `inverse` (1/T) recomputed on a new call only.
double lowPassDerivative(const Evaluation& e, const LowPassDesign& l, const LowPassTexts& texts,
                         double u, double xr, double& inverse);

// Makes `text` the only entry of the thread's stack of function names, so
// that an error inside the next design call names it.
void setFunctionContext(const char* text);

}  // namespace velkor
