// libFuzzer target of the matrix-file reader: the input after its first byte
// is a file (binary or text, as its first bytes say); the first byte chooses
// how it is read: the record type, the preferred type, trimming, a class
// check, and storage supplied by the caller. Every matrix is read until a
// code other than 0 or 1; records and the handle are released each time, so
// the sanitizers see any overrun, leak or file left open.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/amat.hpp"
#include "files/amat_get.hpp"

namespace {

using velkor::AmatGetFile;
using velkor::AmatMatrix;
using velkor::AmatType;

constexpr std::int32_t suppliedSize = 16;

const std::string& inputPath() {
  static const std::string path = [] {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/amat_fuzz_" + std::to_string(getpid());
  }();
  return path;
}

bool isRowType(AmatType type) {
  return type == AmatType::realRowMatrix || type == AmatType::doubleRowMatrix;
}

// Storage for at most suppliedSize x suppliedSize elements of `type`.
void supply(AmatMatrix* m, AmatType type) {
  m->nrow = -suppliedSize;
  m->ncol = -suppliedSize;
  if (type == AmatType::charMatrix) {
    m->data = std::calloc(suppliedSize, sizeof(char*));
  } else if (isRowType(type)) {
    auto** rows = static_cast<void**>(std::calloc(suppliedSize, sizeof(void*)));
    for (std::int32_t i = 0; i < suppliedSize; ++i)
      rows[i] = std::malloc(suppliedSize * sizeof(double));
    m->data = rows;
  } else {
    m->data = std::malloc(suppliedSize * suppliedSize * sizeof(double));
  }
}

void release(AmatMatrix* m, bool supplied, AmatType suppliedType) {
  if (supplied) {
    // The rows of supplied row storage are the caller's whatever came back.
    m->type = suppliedType;
    m->nrow =
        isRowType(suppliedType) || suppliedType == AmatType::charMatrix ? suppliedSize : m->nrow;
  }
  velkor::amatFreeMatrix(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  const auto type = static_cast<AmatType>(options & 0x7);
  const AmatType preferred = (options & 0x8) != 0 ? AmatType::doubleMatrix : AmatType::voidMatrix;
  const std::int32_t trim = (options & 0x10) != 0 ? 1 : 0;
  const char* className = (options & 0x20) != 0 ? "Atrajectory" : "NoClass";
  const bool supplied =
      (options & 0x40) != 0 && type != AmatType::voidMatrix && static_cast<std::int32_t>(type) <= 6;
  const char* version = (options & 0x80) != 0 ? "1.1" : nullptr;

  std::FILE* out = std::fopen(inputPath().c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);

  AmatGetFile file;
  if (velkor::amatGetOpen(inputPath().c_str(), className, version, &file) != velkor::amatOk)
    return 0;
  for (int k = 0; k < 64; ++k) {
    AmatMatrix m;
    m.type = type;
    if (supplied) supply(&m, type);
    const std::int32_t code = velkor::amatGetMatrix(&file, &m, preferred, nullptr, trim);
    release(&m, supplied, type);
    if (code != velkor::amatOk && code != velkor::amatFailure) break;
  }
  velkor::amatGetClose(&file);
  return 0;
}
