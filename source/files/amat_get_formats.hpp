// The readers of one matrix in one file form, which amatGetMatrix calls:
// header readers fill the handle's working record with the name, the sizes
// and the kind of the stored elements (as the record's type: integerMatrix,
// realMatrix, doubleMatrix or charMatrix); data readers fill the storage that amatGetMatrix has
// prepared for the delivered type. Every failure leaves its message; none
// leaves storage of its own behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/amat_get.hpp"

namespace velkor {

// Characters of a matrix name that a header reader keeps.
inline constexpr std::int32_t amatNameLength = 100;
using AmatNameBuffer = char[amatNameLength + 2];

// Bytes the file still holds after the stream's position; the largest value
// when that cannot be told (the stream is no regular file).
std::uint64_t amatRemainingBytes(const AmatGetFile* file);

// Binary form. The header reader also hands out the precision digit and
// notes an imaginary part in the handle. Codes 0, 2 (name differs from the
// record's), 3 (end of file where the header begins), 4.
std::int32_t amatReadBinHeader(AmatGetFile* file, AmatMatrix* matrix, AmatNameBuffer& name,
                               std::int32_t* precision);
// Reads the data (and skips an imaginary part). Codes 0, 4.
std::int32_t amatBinGetData(AmatGetFile* file, AmatMatrix* matrix, std::int32_t sourceKind,
                            std::int32_t precision, std::int32_t trim);
std::int32_t amatReadBinInteger(AmatGetFile* file, AmatMatrix* matrix);
std::int32_t amatReadBinReal(AmatGetFile* file, AmatMatrix* matrix);
std::int32_t amatReadBinDouble(AmatGetFile* file, AmatMatrix* matrix);
std::int32_t amatReadBinChar(AmatGetFile* file, AmatMatrix* matrix, std::int32_t precision,
                             std::int32_t trim);

// Text form. amatSkipComments stops before the next character that is
// neither white space nor in a "#" comment: codes 0, 3 (end of file), 4.
std::int32_t amatSkipComments(AmatGetFile* file);
std::int32_t amatTextGetHeader(AmatGetFile* file, AmatMatrix* matrix, AmatNameBuffer& name);
std::int32_t amatTextGetData(AmatGetFile* file, AmatMatrix* matrix);
std::int32_t amatTextGetNumeric(AmatGetFile* file, AmatMatrix* matrix);
std::int32_t amatReadTextChar(AmatGetFile* file, AmatMatrix* matrix);

// What both readers of character matrices report, each returning code 4:
// no storage for `characters`, and data that end early or cannot be read.
std::int32_t amatReportTextStorage(const AmatGetFile* file, const AmatMatrix* matrix,
                                   std::uint64_t characters);
std::int32_t amatReportTextData(const AmatGetFile* file, const AmatMatrix* matrix);
// The last step of a character reader, whose rows are the matrix's data:
// after `code` amatOk the matrix is as wide as its widest row; otherwise every
// row is released and set to null. Returns `code`.
std::int32_t amatFinishTextRows(AmatMatrix* matrix, std::size_t widest, std::int32_t code);

}  // namespace velkor
