// What the two readers of character matrices share: their messages and the
// last step, which either gives the matrix the width of its rows or leaves
// no row behind.
#include <cstdio>
#include <cstdlib>

#include "core/c_locale.hpp"
#include "files/amat_get_formats.hpp"
#include "files/amat_report.hpp"

namespace velkor {

std::int32_t amatReportTextStorage(const AmatGetFile* file, const AmatMatrix* matrix,
                                   std::uint64_t characters) {
  amatReport(
      "Error when reading text matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nsince it is "
      "not possible to allocate storage for\n%llu characters.\n",
      NullToEmpty(matrix->name), matrix->nrow, matrix->ncol, file->path,
      static_cast<unsigned long long>(characters));
  return amatReadError;
}

std::int32_t amatReportTextData(const AmatGetFile* file, const AmatMatrix* matrix) {
  amatReport("Error reading data of text matrix \"%.40s(%d,%d)\" from file \"%.400s\":\n%.400s\n",
             NullToEmpty(matrix->name), matrix->nrow, matrix->ncol, file->path,
             amatReadErrorText(std::ferror(file->stream) == 0));
  return amatReadError;
}

std::int32_t amatFinishTextRows(AmatMatrix* matrix, std::size_t widest, std::int32_t code) {
  auto** texts = static_cast<char**>(matrix->data);
  if (code != amatOk) {
    for (std::size_t r = 0; r < static_cast<std::size_t>(matrix->nrow); ++r) {
      std::free(texts[r]);
      texts[r] = nullptr;
    }
    return code;
  }
  matrix->ncol = static_cast<std::int32_t>(widest);
  return amatOk;
}

}  // namespace velkor
