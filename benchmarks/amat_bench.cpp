// The matrix-file library against the C library's own streams: a binary
// 1000 x 1000 double matrix (stored untransposed, no class matrix, as the
// models' matrix writer stores it) written and read with amat, and the same
// bytes written with plain fwrite and read with plain fread into a newly
// allocated buffer. Each iteration opens, transfers and closes a file in a
// temporary folder (a write makes a new file), so the page cache makes the
// I/O of both sides equal and what differs is the library's own work. The
// plain side writes the file's header (20 bytes and the name with its zero
// byte) too, so that both sides move exactly the same 8,000,022 bytes. Amat
// may take at most 1.5 times as long: the program ends with 1 when it does
// not, after a table of the median times and their ratios.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "files/amat_get.hpp"
#include "files/amat_put.hpp"
#include "platform/directories.hpp"

namespace bench {

namespace {

using namespace velkor;

constexpr std::int32_t Rows = 1000;
constexpr std::int32_t Columns = 1000;
constexpr std::size_t Elements = static_cast<std::size_t>(Rows) * Columns;
constexpr std::size_t DataBytes = Elements * sizeof(double);
constexpr char MatrixName[] = "A";
// The binary header: type code, rows, columns, imaginary flag, name length.
constexpr std::size_t HeaderBytes = 5 * sizeof(std::int32_t) + sizeof MatrixName;
constexpr double Limit = 1.5;
constexpr int Repetitions = 10;
constexpr double SecondsPerRepetition = 0.2;

// The matrix written, the header bytes as the file holds them, and the two
// files, all made once before anything is timed.
struct Setup {
  std::filesystem::path folder;
  std::string amatPath;
  std::string plainPath;
  std::vector<double> matrix;
  unsigned char header[HeaderBytes] = {};
  std::string failure;  // empty when everything is ready
};

bool writeAmat(const char* path, const double* data) {
  AmatPutFile file;
  if (amatPutOpen(path, AmatFormat::amatBinFormat, AmatStorage::binNormal, "", "", "", &file) !=
      amatOk)
    return false;
  AmatMatrix matrix;
  amatSetMatrix(MatrixName, Rows, Columns, AmatType::doubleMatrix, const_cast<double*>(data),
                &matrix);
  const bool written = amatPutMatrix(&file, matrix) == amatOk;
  return amatPutCloseChecked(&file) == amatOk && written;
}

// Reads the one matrix of the file into new storage; the caller frees it.
bool readAmat(const char* path, AmatMatrix* matrix) {
  AmatGetFile file;
  if (amatGetOpen(path, "NoClass", nullptr, &file) != amatOk) return false;
  amatInitMatrix(matrix);
  matrix->type = AmatType::doubleMatrix;
  const bool read = amatGetMatrixNext(&file, matrix) == amatOk;
  amatGetClose(&file);
  return read && matrix->nrow == Rows && matrix->ncol == Columns &&
         matrix->type == AmatType::doubleMatrix;
}

bool writePlain(const char* path, const unsigned char* header, const double* data) {
  std::FILE* stream = std::fopen(path, "wb");
  if (stream == nullptr) return false;
  const bool written = std::fwrite(header, 1, HeaderBytes, stream) == HeaderBytes &&
                       std::fwrite(data, 1, DataBytes, stream) == DataBytes;
  return std::fclose(stream) == 0 && written;
}

// Reads the file's bytes, the data into a new buffer, which the caller frees.
double* readPlain(const char* path) {
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) return nullptr;
  unsigned char header[HeaderBytes];
  auto* data = static_cast<double*>(std::malloc(DataBytes));
  const bool read = data != nullptr && std::fread(header, 1, HeaderBytes, stream) == HeaderBytes &&
                    std::fread(data, 1, DataBytes, stream) == DataBytes;
  std::fclose(stream);
  if (read) return data;
  std::free(data);
  return nullptr;
}

// Makes the folder, the matrix and both files, and checks that amat's file
// is the header and the data as the plain side writes them and that both
// readers give the matrix back.
void prepare(Setup& s) {
  std::error_code error;
  s.folder = std::filesystem::temp_directory_path(error) /
             ("velkor-amat-bench-" + std::to_string(CurrentProcessId()));
  if (!error) std::filesystem::create_directories(s.folder, error);
  if (error) {
    s.failure = "no temporary folder";
    return;
  }
  s.amatPath = (s.folder / "amat.mat").string();
  s.plainPath = (s.folder / "plain.mat").string();
  // Distinct values that use the whole mantissa.
  s.matrix.resize(Elements);
  for (std::size_t k = 0; k < Elements; ++k) s.matrix[k] = static_cast<double>(k) / 7.0 - 3.0e5;
  if (!writeAmat(s.amatPath.c_str(), s.matrix.data())) {
    s.failure = std::string("amat write failed: ") + amatMessage();
    return;
  }
  std::FILE* stream = std::fopen(s.amatPath.c_str(), "rb");
  std::vector<double> stored(Elements);
  const bool whole =
      stream != nullptr && std::fread(s.header, 1, HeaderBytes, stream) == HeaderBytes &&
      std::fread(stored.data(), 1, DataBytes, stream) == DataBytes && std::fgetc(stream) == EOF;
  if (stream != nullptr) std::fclose(stream);
  if (!whole || std::memcmp(stored.data(), s.matrix.data(), DataBytes) != 0) {
    s.failure = "amat's file is not the header and the column-major data";
    return;
  }
  if (!writePlain(s.plainPath.c_str(), s.header, s.matrix.data())) {
    s.failure = "plain write failed";
    return;
  }
  AmatMatrix matrix;
  const bool amatRead = readAmat(s.plainPath.c_str(), &matrix);
  const bool amatSame = amatRead && std::memcmp(matrix.data, s.matrix.data(), DataBytes) == 0;
  amatFreeMatrix(&matrix);
  double* plain = readPlain(s.amatPath.c_str());
  const bool plainSame = plain != nullptr && std::memcmp(plain, s.matrix.data(), DataBytes) == 0;
  std::free(plain);
  if (!amatSame || !plainSame) s.failure = "a reader did not give the matrix back";
}

void cleanUp(Setup& s) {
  std::error_code error;
  if (!s.folder.empty()) std::filesystem::remove_all(s.folder, error);
}

// Each write makes a new file. Rewriting one in place would make the file
// system send the old contents to the disk first on some systems (the
// replacement of a truncated file is flushed at its close), which times the
// disk, not the writer.
void removeUntimed(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::remove(path.c_str());
  state.ResumeTiming();
}

void timeAmatWrite(benchmark::State& state, const Setup* setup) {
  const Setup& s = *setup;
  for (auto _ : state) {
    removeUntimed(state, s.amatPath);
    if (!writeAmat(s.amatPath.c_str(), s.matrix.data())) {
      state.SkipWithError("amat write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(HeaderBytes + DataBytes));
}

void timePlainWrite(benchmark::State& state, const Setup* setup) {
  const Setup& s = *setup;
  for (auto _ : state) {
    removeUntimed(state, s.plainPath);
    if (!writePlain(s.plainPath.c_str(), s.header, s.matrix.data())) {
      state.SkipWithError("plain write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(HeaderBytes + DataBytes));
}

void timeAmatRead(benchmark::State& state, const Setup* setup) {
  const Setup& s = *setup;
  for (auto _ : state) {
    AmatMatrix matrix;
    const bool read = readAmat(s.amatPath.c_str(), &matrix);
    benchmark::DoNotOptimize(matrix.data);
    amatFreeMatrix(&matrix);
    if (!read) {
      state.SkipWithError("amat read failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(HeaderBytes + DataBytes));
}

void timePlainRead(benchmark::State& state, const Setup* setup) {
  const Setup& s = *setup;
  for (auto _ : state) {
    double* data = readPlain(s.plainPath.c_str());
    benchmark::DoNotOptimize(data);
    const bool read = data != nullptr;
    std::free(data);
    if (!read) {
      state.SkipWithError("plain read failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(HeaderBytes + DataBytes));
}

// Keeps the median time per iteration of every benchmark beside printing it.
struct Collector : benchmark::ConsoleReporter {
  std::map<std::string, double> secondsPerIteration;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!run.error_occurred && run.iterations > 0 && (median || single))
        secondsPerIteration[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The ratio table; false when amat is over its limit. A pair that the
// command line filtered out is shown as not measured.
bool printRatios(const Collector& c) {
  struct Pair {
    const char* what;
    const char* amat;
    const char* plain;
  };
  constexpr Pair pairs[] = {{"write", "Amat/write", "Plain/fwrite"},
                            {"read", "Amat/read", "Plain/fread"}};
  std::printf("\n%-6s %12s %12s %8s %8s\n", "matrix", "amat ms", "plain ms", "ratio", "limit");
  bool within = true;
  for (const Pair& pair : pairs) {
    const auto amatTime = c.secondsPerIteration.find(pair.amat);
    const auto plainTime = c.secondsPerIteration.find(pair.plain);
    if (amatTime == c.secondsPerIteration.end() || plainTime == c.secondsPerIteration.end()) {
      std::printf("%-6s not measured\n", pair.what);
      continue;
    }
    const double ratio = amatTime->second / plainTime->second;
    const bool over = ratio > Limit;
    within &= !over;
    std::printf("%-6s %12.3f %12.3f %8.2f %8.1f%s\n", pair.what, amatTime->second * 1e3,
                plainTime->second * 1e3, ratio, Limit, over ? "  OVER" : "");
  }
  return within;
}

void registerBenchmarks(const Setup* setup) {
  const struct {
    const char* name;
    void (*function)(benchmark::State&, const Setup*);
  } benchmarks[] = {{"Amat/write", timeAmatWrite},
                    {"Plain/fwrite", timePlainWrite},
                    {"Amat/read", timeAmatRead},
                    {"Plain/fread", timePlainRead}};
  for (const auto& b : benchmarks)
    benchmark::RegisterBenchmark(b.name, b.function, setup)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(SecondsPerRepetition)
        ->Repetitions(Repetitions)
        ->ReportAggregatesOnly(true);
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  // The repetitions of the four benchmarks run in a shuffled order, so that
  // a change in the machine's load meets both sides alike; the same option
  // given on the command line comes later and wins.
  static char interleaved[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> arguments(argv, argv + argc);
  arguments.insert(arguments.begin() + 1, interleaved);
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 2;
  Setup setup;
  prepare(setup);
  if (!setup.failure.empty()) {
    std::fprintf(stderr, "amat benchmark: %s\n", setup.failure.c_str());
    cleanUp(setup);
    return 1;
  }
  registerBenchmarks(&setup);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const bool within = printRatios(collector);
  benchmark::Shutdown();
  cleanUp(setup);
  return within ? 0 : 1;
}
