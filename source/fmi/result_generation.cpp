// The result generator: set-up, the ring of buffered points, the output
// grid, and the close at terminate.
#include "fmi/result_generation.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/work_arrays.hpp"
#include "fmi/logging.hpp"

namespace velkor {

namespace {

constexpr const char* Prefix = "Result generation:";
// No point yet. Minus infinity rather than a time of its own, so that runs
// that start before time 0 keep their points.
constexpr double NoTime = -std::numeric_limits<double>::infinity();
constexpr double NoResultTime = 1e100;  // no grid point ahead
// The second time of "data_1" at the start of the file.
constexpr double SecondStartTime = 1e-9;
constexpr std::size_t FileNameLimit = 255;
// A Model Exchange point is kept when a tenth of the output interval
// separates it from the previous one.
constexpr double ModelExchangeSpacing = 10;

// Set-ups in this process; the file names count them.
std::atomic<std::int32_t> setupCount{0};

std::int32_t next(std::int32_t slot) { return (slot + 1) % ResultRingSize; }
std::int32_t previous(std::int32_t slot) { return (slot + ResultRingSize - 1) % ResultRingSize; }

template <class T>
T* allocate(const fmi2CallbackFunctions& f, std::uint64_t count) {
  if (count == 0) return nullptr;
  return static_cast<T*>(f.allocateMemory(static_cast<std::size_t>(count), sizeof(T)));
}

template <class T>
void release(const fmi2CallbackFunctions& f, T*& pointer) {
  if (pointer) f.freeMemory(const_cast<void*>(static_cast<const void*>(pointer)));
  pointer = nullptr;
}

void releaseArrays(const fmi2CallbackFunctions& f, ResultPoint& p) {
  release(f, p.parameters);
  release(f, p.states);
  release(f, p.derivatives);
  release(f, p.outputs);
  release(f, p.inputs);
  release(f, p.auxiliaries);
}

bool allocateArrays(const ModelInstance& m, ResultPoint& p) {
  const fmi2CallbackFunctions& f = *m.functions;
  p.parameters = allocate<double>(f, m.ndp);
  p.states = allocate<double>(f, m.nx);
  p.derivatives = allocate<double>(f, m.nx);
  p.outputs = allocate<double>(f, m.ny);
  p.inputs = allocate<double>(f, m.nu);
  p.auxiliaries = allocate<double>(f, m.nw);
  const bool complete = (m.ndp == 0 || p.parameters) &&
                        (m.nx == 0 || (p.states && p.derivatives)) && (m.ny == 0 || p.outputs) &&
                        (m.nu == 0 || p.inputs) && (m.nw == 0 || p.auxiliaries);
  if (!complete) releaseArrays(f, p);
  return complete;
}

// The value arrays of the points in slots [from, to).
void fmiResultFreePoints(ModelInstance& m, ResultGenerator& g, std::int32_t from, std::int32_t to) {
  for (std::int32_t k = from; k < to; ++k) releaseArrays(*m.functions, *g.points[k]);
}

// Value arrays for the next ResultChunk slots after those that have them.
bool fmiResultExtendBuffer(ModelInstance& m, ResultGenerator& g) {
  const std::int32_t from = g.allocatedPoints;
  for (std::int32_t k = from; k < from + ResultChunk && k < ResultRingSize; ++k) {
    if (!allocateArrays(m, *g.points[k])) {
      fmiResultFreePoints(m, g, from, k);
      g.allocatedPoints = from;
      return false;
    }
    g.allocatedPoints = k + 1;
  }
  return true;
}

void copyVector(double* to, const double* from, std::uint64_t n) {
  if (n != 0) std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(double));
}

void fmiResultStorePoint(const ModelInstance& m, ResultGenerator& g) {
  ResultPoint& p = *g.points[g.writeIndex];
  p.time = m.time;
  copyVector(p.parameters, m.DP, m.ndp);
  copyVector(p.states, m.X, m.nx);
  copyVector(p.derivatives, m.F, m.nx);
  copyVector(p.outputs, m.Y, m.ny);
  copyVector(p.inputs, m.U, m.nu);
  copyVector(p.auxiliaries, m.W, m.nw);
  g.lastStoredTime = m.time;
  g.writeIndex = next(g.writeIndex);
  ++g.bufferedPoints;
}

void warnWriteFailure(ModelInstance& m, ResultGenerator& g, double t) {
  if (g.writeFailureWarned) return;
  g.writeFailureWarned = 1;
  fmiLog(m, fmi2Warning, "%s writing result file \"%s\" failed at t = %.4f: %s", Prefix,
         g.writer.fileName ? g.writer.fileName : "", t, amatMessage());
}

void writePoint(ModelInstance& m, ResultGenerator& g, std::int32_t slot) {
  const ResultPoint& p = *g.points[slot];
  if (fmiResultWritePoint(g.writer, m, p) != 0) warnWriteFailure(m, g, p.time);
}

// The ResultChunk oldest points; the read index is a multiple of the chunk,
// so they do not wrap.
void fmiResultWriteOldest(ModelInstance& m, ResultGenerator& g) {
  for (std::int32_t k = 0; k < ResultChunk; ++k) writePoint(m, g, g.readIndex + k);
  g.lastWrittenTime = g.points[g.readIndex + ResultChunk - 1]->time;
  g.bufferedPoints -= ResultChunk;
  g.readIndex = (g.readIndex + ResultChunk) % ResultRingSize;
}

void flush(ModelInstance& m, ResultGenerator& g) {
  if (g.bufferedPoints == 0) return;
  std::int32_t slot = g.readIndex;
  for (std::int32_t k = 0; k < g.bufferedPoints; ++k, slot = next(slot)) writePoint(m, g, slot);
  g.lastWrittenTime = g.points[previous(g.writeIndex)]->time;
  g.readIndex = g.writeIndex = g.bufferedPoints = 0;
}

// The first grid point after t: the grid counter only grows, and every
// index up to t is passed over at once. No grid for an interval that is not
// positive, nor once the index would lose its unit steps.
void advanceGrid(ModelInstance& m, ResultGenerator& g, double t) {
  const double interval = m.DUSER[OutputInterval];
  constexpr double IndexLimit = 0x1p52;
  if (!(interval > 0) || !std::isfinite(interval) || !(t / interval < IndexLimit)) {
    m.nextResultTime = NoResultTime;
    return;
  }
  double k = static_cast<double>(g.gridCounter + 1);
  if (k * interval <= t) k = std::floor(t / interval) + 1;
  while (k * interval <= t) k += 1;
  g.gridCounter = static_cast<std::uint64_t>(k);
  m.nextResultTime = k * interval;
}

// Steps 3 to 5 of adding a point (the grid, room, the copy), after the
// duplicate and roll-back checks.
void addPoint(ModelInstance& m, ResultGenerator& g, bool forced, bool onGrid) {
  const double t = m.time;
  if (isCoSimulation(m)) {
    if (!onGrid && !forced) return;
  } else if (!forced &&
             !(ModelExchangeSpacing * (t - g.lastStoredTime) >= m.DUSER[OutputInterval])) {
    return;
  }
  if (g.bufferedPoints == g.allocatedPoints) {
    if (g.allocatedPoints == ResultRingSize) {
      if (!g.bufferFullWarned && isCoSimulation(m)) {
        fmiLog(m, fmi2Warning,
               "%s: buffer full at t = %.4f, forcing file output for interval t = %.4f ... %.4f. "
               "To avoid this for FMI 2, set SetFMUStatePriorToCurrentPoint = fmiTrue in "
               "fmiDoStep. Will not warn about this again.",
               Prefix, t, g.points[g.readIndex]->time,
               g.points[g.readIndex + ResultChunk - 1]->time);
        g.bufferFullWarned = 1;
      }
      fmiResultWriteOldest(m, g);
    } else if (!fmiResultExtendBuffer(m, g)) {
      fmiLog(m, fmi2Warning,
             "%s: buffer extension failed at t = %.4f, forcing file output for interval t = %.4f "
             "... %.4f",
             Prefix, t, g.points[0]->time, g.points[previous(g.writeIndex)]->time);
      // Every buffered point goes, and the ring starts again at slot 0,
      // which has its arrays: the slots beyond the allocated ones never
      // take a point.
      flush(m, g);
    }
  }
  fmiResultStorePoint(m, g);
}

void releaseGenerator(ModelInstance& m) {
  ResultGenerator* g = m.resultGenerator;
  if (!g) return;
  if (fmiResultWriter(WriterCommand::Close, g->writer, m.time, 0, nullptr) != 0)
    warnWriteFailure(m, *g, m.time);
  const fmi2CallbackFunctions& f = *m.functions;
  release(f, g->fileName);
  fmiResultFreePoints(m, *g, 0, g->allocatedPoints);
  for (ResultPoint*& p : g->points) release(f, p);
  g->~ResultGenerator();
  f.freeMemory(g);
  m.resultGenerator = nullptr;
}

// The file name of the set-up numbered `count`; false when it does not fit.
bool makeFileName(const ModelInstance& m, std::int32_t count, char (&name)[FileNameLimit + 1]) {
  constexpr const char* Replaced = " \"()*,./:;<=>?[\\]|";
  char base[InstanceNameLimit + 16];
  const char* instance = m.instanceName;
  if (!instance || instance[0] == '\0') {
    (void)std::snprintf(base, sizeof base, "%s", "dres_internal");
  } else {
    std::size_t n = 0;
    for (; instance[n] != '\0' && n < InstanceNameLimit; ++n)
      base[n] = std::strchr(Replaced, instance[n]) ? '_' : instance[n];
    (void)std::snprintf(base + n, sizeof base - n, "%s", "_internal");
  }
  const bool numbered = count > 1 && m.modelData;
  const int length = numbered ? std::snprintf(name, sizeof name, "%s%d.mat", base, count)
                              : std::snprintf(name, sizeof name, "%s.mat", base);
  if (length < 0 || static_cast<std::size_t>(length) > FileNameLimit) return false;
  for (char* c = name; *c != '\0'; ++c)
    if (*c == '/') *c = '_';
  return true;
}

// Steps of the set-up that can fail; what they made stays in the generator.
bool build(ModelInstance& m, std::int32_t count) {
  const fmi2CallbackFunctions& f = *m.functions;
  void* memory = f.allocateMemory(1, sizeof(ResultGenerator));
  if (!memory) return false;
  ResultGenerator& g = *new (memory) ResultGenerator{};
  m.resultGenerator = &g;
  for (ResultPoint*& p : g.points) {
    p = allocate<ResultPoint>(f, 1);
    if (!p) return false;
  }
  if (!fmiResultExtendBuffer(m, g)) return false;
  if (fmiResultWriteHeader(g.writer, m) != 0) return false;
  char name[FileNameLimit + 1];
  if (!makeFileName(m, count, name)) return false;
  g.fileName = allocate<char>(f, std::strlen(name) + 1);
  if (!g.fileName) return false;
  std::memcpy(g.fileName, name, std::strlen(name) + 1);
  g.writer.fileName = g.fileName;
  return fmiResultBegin(g.writer, m, m.time, SecondStartTime) == 0;
}

}  // namespace

void fmiResultSetup(ModelInstance& m) {
  const std::int32_t count = ++setupCount;
  fmiLog(m, fmi2OK, "Setting up result generation");
  if (!build(m, count)) {
    fmiLog(m, fmi2Warning, "Failed to setup result generation, skipping it");
    releaseGenerator(m);
    m.resultGenerationOn = 0;
    return;
  }
  ResultGenerator& g = *m.resultGenerator;
  g.gridCounter = 0;
  g.lastStoredTime = g.lastWrittenTime = g.duplicateWarningTime = NoTime;
  m.nextResultTime = m.time;
  fmiResultAddPoint(m, false);
}

void fmiResultAddPoint(ModelInstance& m, bool forced) {
  ResultGenerator* generator = m.resultGenerator;
  if (!generator) return;
  ResultGenerator& g = *generator;
  const double t = m.time;
  // A grid point reached is passed whatever becomes of the point, so that
  // the next one always lies ahead of the time.
  const bool onGrid = isCoSimulation(m) && t >= m.nextResultTime;
  if (onGrid) advanceGrid(m, g, t);
  if (t < g.lastWrittenTime || (t == g.lastWrittenTime && !forced)) {
    if (g.lastWrittenTime > g.duplicateWarningTime) {
      fmiLog(m, fmi2Warning,
             "%s: duplicate sample point at t = %.4f (and others at t < %f) neglected.", Prefix, t,
             g.lastWrittenTime);
      g.duplicateWarningTime = g.lastWrittenTime;
    }
    return;
  }
  if (t < g.lastStoredTime) {
    // Back in time: the buffered points after t go.
    while (g.bufferedPoints > 0 && g.points[previous(g.writeIndex)]->time > t) {
      g.writeIndex = previous(g.writeIndex);
      --g.bufferedPoints;
    }
    g.lastStoredTime = g.bufferedPoints > 0 ? g.points[previous(g.writeIndex)]->time : NoTime;
  }
  addPoint(m, g, forced, onGrid);
}

void fmiResultFlush(ModelInstance& m) {
  if (m.resultGenerator) flush(m, *m.resultGenerator);
}

void fmiResultRecord(ModelInstance& m, bool forced, bool flushAfter) {
  if (!m.resultGenerationOn) return;
  fmiResultAddPoint(m, forced);
  if (flushAfter) fmiResultFlush(m);
}

void fmiResultClose(ModelInstance& m) {
  ResultGenerator* g = m.resultGenerator;
  if (!g) return;
  if (m.time > g->lastStoredTime) {
    // The final point: not a roll-back, and in Model Exchange always kept.
    g->lastStoredTime = NoTime;
    const bool onGrid = isCoSimulation(m) && m.time >= m.nextResultTime;
    if (onGrid) advanceGrid(m, *g, m.time);
    if (!(m.time < g->lastWrittenTime)) addPoint(m, *g, false, onGrid);
  }
  flush(m, *g);
  releaseGenerator(m);
}

}  // namespace velkor
