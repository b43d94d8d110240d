// Binary matrix files: the bytes the writer produces in both storage orders
// (expected bytes spelled out from the layout), and what the binary reader
// makes of every type code, of transposed files, of conversions, of char
// rows, of long names and imaginary parts, and of cut or hostile headers.
#include <climits>
#include <cmath>

#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

// The writer's output is compared with bytes composed by hand, and the reader is mostly fed such
// bytes, so an error made alike in both would not cancel out.
class AmatBinary : public ScratchFolder {
 protected:
  // Writes the matrices to m.mat and returns the bytes of the file. Without a class name no class
  // matrix is put in front. The file stays in the folder, so a test can open it again afterwards.
  std::string write(AmatStorage storage, std::initializer_list<AmatMatrix> matrices,
                    const char* className = nullptr, char pad = ' ') {
    const std::string file = path("m.mat");
    AmatPutFile out;
    EXPECT_EQ(amatPutOpen(file.c_str(), AmatFormat::amatBinFormat, storage, className, "1.1",
                          nullptr, &out),
              amatOk);
    for (const AmatMatrix& m : matrices)
      EXPECT_EQ(amatPutMatrixPad(&out, m, pad), amatOk) << amatMessage();
    // The file has to be closed before it is read back, so that its content is complete.
    amatPutClose(&out);
    return readBytes(file);
  }
  // Opens `bytes` as a binary file; the first matrix read into `m`.
  std::int32_t readFirst(const std::string& bytes, AmatMatrix* m,
                         AmatType type = AmatType::voidMatrix, std::int32_t trim = 1,
                         AmatType preferred = AmatType::voidMatrix) {
    writeBytes(path("in.mat"), bytes);
    AmatGetFile in;
    EXPECT_EQ(amatGetOpen(path("in.mat").c_str(), "NoClass", nullptr, &in), amatOk);
    // The type goes in as a request and comes out as what was delivered; voidMatrix accepts what
    // the file holds. A name set by the caller beforehand is likewise a demand on the matrix, so
    // it is left as it is. On success the caller has to free what was read.
    m->type = type;
    const std::int32_t code = amatGetMatrix(&in, m, preferred, nullptr, trim);
    amatGetClose(&in);
    return code;
  }
};

// Element (i, j) = 10 i + j of a 2 x 3 matrix, column-major.
float grid[6] = {0, 10, 1, 11, 2, 12};

TEST_F(AmatBinary, NumericLayoutInBothOrders) {
  const AmatMatrix m{"m", 2, 3, AmatType::realMatrix, grid};
  // The normal order keeps the sizes and writes column by column, just as the grid lies in memory.
  EXPECT_EQ(write(AmatStorage::binNormal, {m}),
            Bytes{}.header(10, 2, 3, "m").f32(0).f32(10).f32(1).f32(11).f32(2).f32(12).text);
  // The transposed order swaps the sizes in the header to 3 x 2 and writes row by row: 0, 1, 2 and
  // then 10, 11, 12.
  EXPECT_EQ(write(AmatStorage::binTrans, {m}),
            Bytes{}.header(10, 3, 2, "m").f32(0).f32(1).f32(2).f32(10).f32(11).f32(12).text);

  // Row matrices are stored as their column-major twins; int32 and double
  // carry their own type codes.
  float row0[3] = {0, 1, 2}, row1[3] = {10, 11, 12};
  float* rows[2] = {row0, row1};
  const std::string twin = write(AmatStorage::binTrans, {m});
  // An array of row pointers and one contiguous block are two forms in memory of the same matrix,
  // so the files must agree byte for byte.
  EXPECT_EQ(write(AmatStorage::binTrans, {AmatMatrix{"m", 2, 3, AmatType::realRowMatrix, rows}}),
            twin);
  std::int32_t integers[2] = {7, -7};
  double doubles[2] = {0.5, -1e300};
  double drow[2] = {0.5, -1e300};
  double* drows[1] = {drow};
  // Type code 10 was float; here 20 is int32 and 0 is double, and the row form of double uses the
  // same code as the contiguous one.
  EXPECT_EQ(
      write(AmatStorage::binNormal, {AmatMatrix{"i", 2, 1, AmatType::integerMatrix, integers},
                                     AmatMatrix{"d", 1, 2, AmatType::doubleMatrix, doubles},
                                     AmatMatrix{"e", 1, 2, AmatType::doubleRowMatrix, drows}}),
      Bytes{}
          .header(20, 2, 1, "i")
          .i32(7)
          .i32(-7)
          .header(0, 1, 2, "d")
          .f64(0.5)
          .f64(-1e300)
          .header(0, 1, 2, "e")
          .f64(0.5)
          .f64(-1e300)
          .text);
}

TEST_F(AmatBinary, CharLayoutInBothOrders) {
  const char* rows[2] = {"ab", "c"};
  // The column count is given as 0, because the writer takes the width from the longest row, here
  // 2.
  const AmatMatrix m{"s", 2, 0, AmatType::charMatrix, rows};
  // Read down the columns: a and c, then b and the zero byte that ends the shorter row.
  EXPECT_EQ(write(AmatStorage::binNormal, {m}),
            Bytes{}.header(51, 2, 2, "s").raw(std::string("acb\0", 4)).text);
  // Row by row, the shorter row is filled with a blank and has no zero byte.
  EXPECT_EQ(write(AmatStorage::binTrans, {m}), Bytes{}.header(51, 2, 2, "s").raw("abc ").text);
  // A chosen pad follows the zero byte; equal rows carry no zero byte;
  // all-empty rows have width 0 and no rows no data.
  const char* longer[2] = {"abc", "d"};
  const char* equal[2] = {"xy", "zw"};
  // A null row counts as an empty one. The matrix using these rows below also states 5 columns,
  // yet its header says 0, as the width comes from the rows.
  const char* empty[2] = {"", nullptr};
  // For p with width 3, the columns are a d, b and zero byte, c and pad. The zero byte comes first
  // in the gap of the short row, and only what is left after it takes the chosen character.
  EXPECT_EQ(write(AmatStorage::binNormal,
                  {AmatMatrix{"p", 2, 0, AmatType::charMatrix, longer},
                   AmatMatrix{"q", 2, 0, AmatType::charMatrix, equal},
                   AmatMatrix{"r", 2, 5, AmatType::charMatrix, empty},
                   AmatMatrix{"z", 0, 0, AmatType::charMatrix, nullptr}},
                  nullptr, '*'),
            Bytes{}
                .header(51, 2, 3, "p")
                .raw(std::string("adb\0c*", 6))
                .header(51, 2, 2, "q")
                .raw("xzyw")
                .header(51, 2, 0, "r")
                .header(51, 0, 0, "z")
                .text);
}

TEST_F(AmatBinary, ClassMatrixStaysUntransposed) {
  const AmatMatrix m{"m", 2, 3, AmatType::realMatrix, grid};
  const char* rows[2] = {"ab", "c"};
  const AmatMatrix s{"s", 2, 0, AmatType::charMatrix, rows};
  // The rows padded to the longest (11), each shorter row with its zero byte.
  const std::string padded[4] = {"Atrajectory", std::string("1.1\0       ", 11),
                                 std::string(" \0         ", 11), std::string("binTrans\0  ", 11)};
  // Collects the rows column by column, so the data begins with the first characters of the four
  // rows: A, 1, a blank and b. The third row is the description, which is a single blank as none
  // was given.
  std::string columns;
  for (int j = 0; j < 11; ++j)
    for (const std::string& row : padded) columns.push_back(row[j]);
  // The class matrix has 4 rows and 11 columns in the file although the rest is transposed. Its
  // last row names the order, so it has to be readable before the order is known.
  EXPECT_EQ(write(AmatStorage::binTrans, {m, s}, "Atrajectory"), Bytes{}
                                                                     .header(51, 4, 11, "Aclass")
                                                                     .raw(columns)
                                                                     .header(10, 3, 2, "m")
                                                                     .f32(0)
                                                                     .f32(1)
                                                                     .f32(2)
                                                                     .f32(10)
                                                                     .f32(11)
                                                                     .f32(12)
                                                                     .header(51, 2, 2, "s")
                                                                     .raw("abc ")
                                                                     .text);

  // The reader takes the order from the class matrix and turns it back.
  AmatGetFile in;
  // Opens the file that write left behind. Class name and version are given as those the file must
  // have.
  ASSERT_EQ(amatGetOpen(path("m.mat").c_str(), "Atrajectory", "1.1", &in), amatOk) << amatMessage();
  EXPECT_EQ(in.transposed, 1);
  AmatMatrix back;
  ASSERT_EQ(amatGetMatrixNext(&in, &back), amatOk);
  // The file says 3 x 2, but the caller sees the original sizes and the column-major data of the
  // grid again.
  EXPECT_EQ(back.nrow, 2);
  EXPECT_EQ(back.ncol, 3);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(static_cast<const float*>(back.data)[k], grid[k]);
  amatFreeMatrix(&back);
  // Char rows follow each other in a transposed file.
  AmatMatrix text;
  ASSERT_EQ(amatGetMatrixNext(&in, &text), amatOk);
  EXPECT_EQ(charRows(text), (std::vector<std::string>{"ab", "c"}));
  amatFreeMatrix(&text);
  amatGetClose(&in);
}

TEST_F(AmatBinary, TypeCodesAsRead) {
  // One type code with its expected outcome. The code is read by its decimal digits: the last one
  // is the type and the one before it the precision, so 51 means precision 5 and type 1, while 21
  // means precision 2 with type 1 and is refused.
  struct Case {
    std::int32_t code;
    std::int32_t result;
    AmatType type;
    const char* message;  // start of the message, for refusals
  };
  const Case cases[] = {
      {0, amatOk, AmatType::doubleMatrix, nullptr},
      {100, amatOk, AmatType::doubleMatrix, nullptr},  // O is not examined
      {10, amatOk, AmatType::realMatrix, nullptr},
      {20, amatOk, AmatType::integerMatrix, nullptr},
      {1, amatOk, AmatType::charMatrix, nullptr},
      {51, amatOk, AmatType::charMatrix, nullptr},
      {1000, amatReadError, AmatType::voidMatrix, "Cannot read matrix from file"},
      {-1000, amatReadError, AmatType::voidMatrix, "Cannot read matrix from file"},  // M = -1
      {30, amatReadError, AmatType::voidMatrix, "Wrong precision flag (= 3) of numeric matrix"},
      {2, amatReadError, AmatType::voidMatrix, "Wrong type flag (= 2)"},
      {11, amatReadError, AmatType::voidMatrix, "Wrong precision flag (= 1) of character matrix"},
      {21, amatReadError, AmatType::voidMatrix, "Wrong precision flag (= 2) of character matrix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Bytes bytes;
    bytes.header(c.code, 1, 1, "x");
    // The data must fit the code. For code 1 the character is a double: 321 = 256 + 65, and the
    // low 8 bits give 65, the letter A. Codes divisible by 100 get a double, and the others four
    // bytes.
    if (c.code == 1)
      bytes.f64(321.0);  // precision 0: one double per character, low 8 bits
    else if (c.code == 51)
      bytes.raw("A");
    else if (c.code % 100 == 0)
      bytes.f64(2.5);
    else
      bytes.i32(0x41);
    AmatMatrix m;
    EXPECT_EQ(readFirst(bytes.text, &m), c.result);
    if (c.message != nullptr) {
      EXPECT_EQ(std::string(amatMessage()).rfind(c.message, 0), 0u) << amatMessage();
      // A refusal leaves no name behind and nothing to free, so the round ends here.
      EXPECT_EQ(m.name, nullptr);
      continue;
    }
    EXPECT_EQ(m.type, c.type);
    if (c.type == AmatType::charMatrix) {
      EXPECT_EQ(charRows(m)[0], "A");
    } else if (c.type == AmatType::doubleMatrix) {
      EXPECT_EQ(element<double>(m, 0, 0), 2.5);
    } else {
      // Serves code 10 as well as 20. The four bytes are looked at as an integer in both cases,
      // which shows that a float is delivered with its bits unchanged.
      EXPECT_EQ(element<std::int32_t>(m, 0, 0), 0x41);
    }
    amatFreeMatrix(&m);
    // A preferred precision applies to floating-point data only.
    for (const AmatType preferred : {AmatType::doubleMatrix, AmatType::realMatrix}) {
      AmatMatrix as;
      ASSERT_EQ(readFirst(bytes.text, &as, AmatType::voidMatrix, 1, preferred), amatOk);
      const bool floating = c.type == AmatType::realMatrix || c.type == AmatType::doubleMatrix;
      // Integers and characters keep their type whatever precision is preferred.
      EXPECT_EQ(as.type, floating ? preferred : c.type);
      amatFreeMatrix(&as);
    }
  }
}

TEST_F(AmatBinary, ConversionsTruncateAndSaturate) {
  // Stored doubles delivered as int32, float stored int32 delivered as double.
  const std::string bytes =
      Bytes{}.header(0, 1, 5, "d").f64(3.9).f64(-3.9).f64(1e10).f64(-1e10).f64(NAN).text;
  AmatMatrix m;
  ASSERT_EQ(readFirst(bytes, &m, AmatType::integerMatrix), amatOk);
  // Fractions are dropped towards zero, so -3.9 becomes -3 and not -4. Values beyond the range
  // stop at its ends, and NaN becomes 0.
  const std::int32_t expected[5] = {3, -3, INT_MAX, INT_MIN, 0};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(element<std::int32_t>(m, 0, j), expected[j]);
  amatFreeMatrix(&m);
  AmatMatrix w;
  ASSERT_EQ(readFirst(Bytes{}.header(20, 1, 1, "i").i32(16777217).text, &w, AmatType::realMatrix),
            amatOk);
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold; it lies halfway between two
  // floats, and the tie goes to the even one.
  EXPECT_EQ(element<float>(w, 0, 0), 16777216.0f);  // rounded to nearest float
  amatFreeMatrix(&w);
  // Characters stored as doubles: the low 8 bits of the value truncated.
  AmatMatrix c;
  ASSERT_EQ(readFirst(Bytes{}.header(1, 1, 3, "c").f64(321).f64(233).f64(65.9).text, &c), amatOk);
  // 321 gives A, 233 is the byte E9, and 65.9 is truncated to 65, again A. The literal is split
  // because a hexadecimal escape would otherwise take the following A as one more digit.
  EXPECT_EQ(charRows(c)[0],
            "A\xE9"
            "A");
  amatFreeMatrix(&c);
}

TEST_F(AmatBinary, CharRowsTrimmed) {
  // Rows stored column by column: "abc   ", six blanks, six NUL bytes.
  std::string rows[3] = {"abc   ", "      ", std::string(6, '\0')};
  std::string data;
  for (int j = 0; j < 6; ++j)
    for (const auto& r : rows) data.push_back(r[j]);
  const std::string bytes = Bytes{}.header(51, 3, 6, "c").raw(data).text;
  AmatMatrix trimmed;
  // With trimming on, trailing blanks go and a row of blanks alone becomes a null pointer, so a
  // caller has to test each row before using it.
  ASSERT_EQ(readFirst(bytes, &trimmed, AmatType::voidMatrix, 1), amatOk);
  auto* const* t = static_cast<char* const*>(trimmed.data);
  EXPECT_STREQ(t[0], "abc");
  EXPECT_EQ(t[1], nullptr);
  EXPECT_STREQ(t[2], "");  // NUL is no white space: it keeps its length
  // The column count stays at the stored width, even though no remaining row is that long.
  EXPECT_EQ(trimmed.ncol, 6);
  amatFreeMatrix(&trimmed);
  AmatMatrix kept;
  ASSERT_EQ(readFirst(bytes, &kept, AmatType::voidMatrix, 0), amatOk);
  auto* const* k = static_cast<char* const*>(kept.data);
  EXPECT_STREQ(k[0], "abc   ");
  EXPECT_STREQ(k[1], "      ");
  // Without trimming it is the other way round: the blank row is kept in full, and the row that
  // begins with a zero byte becomes null.
  EXPECT_EQ(k[2], nullptr);
  amatFreeMatrix(&kept);
  // Row slots supplied by the caller, the width left open.
  char* slots[3];
  // The caller provides the array of row pointers, and the reader allocates the rows themselves. A
  // column count of 0 leaves the width open, and it is filled in from the file.
  AmatMatrix supplied{nullptr, 3, 0, AmatType::charMatrix, slots};
  ASSERT_EQ(readFirst(bytes, &supplied, AmatType::charMatrix), amatOk) << amatMessage();
  EXPECT_STREQ(slots[0], "abc");
  EXPECT_EQ(slots[1], nullptr);
  EXPECT_EQ(supplied.ncol, 6);
  // The slots are on the stack, so the rows and the name are freed one by one instead of through
  // amatFreeMatrix. Freeing the null row does nothing.
  for (char* row : slots) std::free(row);
  std::free(const_cast<char*>(supplied.name));
}

TEST_F(AmatBinary, NameLengthsAsStored) {
  const std::string longName(150, 'n');
  const std::string bytes = Bytes{}.header(0, 1, 1, longName.c_str()).f64(1.0).text;
  AmatMatrix m;
  const std::string first100(100, 'n');
  // The stored name has 150 characters and the wanted one is its first 100, and they still match:
  // characters beyond the hundredth do not count. The name is the test's own string, so only the
  // data is freed afterwards.
  m.name = first100.c_str();
  EXPECT_EQ(readFirst(bytes, &m), amatOk) << amatMessage();
  EXPECT_EQ(element<double>(m, 0, 0), 1.0);
  std::free(m.data);
  AmatMatrix other;
  other.name = "x";
  // A name that differs is reported as a mismatch, with a code of its own apart from a read error.
  EXPECT_EQ(readFirst(bytes, &other), amatMismatch);
  EXPECT_NE(std::string(amatMessage()).find("because matrix-name = \"x\" required"),
            std::string::npos);
  // A stored name of length 0 is the empty name, wanted or not.
  const std::string unnamed = Bytes{}.i32(0).i32(1).i32(1).i32(0).i32(0).f64(4.5).text;
  AmatMatrix any;
  ASSERT_EQ(readFirst(unnamed, &any), amatOk) << amatMessage();
  // The empty name is delivered as an empty string and not as a null pointer, so it can be told
  // from no name at all.
  EXPECT_STREQ(any.name, "");
  EXPECT_EQ(element<double>(any, 0, 0), 4.5);
  amatFreeMatrix(&any);
  AmatMatrix empty;
  empty.name = "";
  ASSERT_EQ(readFirst(unnamed, &empty), amatOk) << amatMessage();
  EXPECT_EQ(element<double>(empty, 0, 0), 4.5);
  std::free(empty.data);
}

TEST_F(AmatBinary, ImaginaryPartIsSkipped) {
  // The last header argument marks an imaginary part, which has the same size as the real one and
  // follows it: 16 bytes for z, 2 for c and 8 for d. Skipping a wrong amount would put the next
  // header out of step, so the plain matrix at the end shows that each skip was exact.
  const std::string bytes = Bytes{}
                                .header(0, 1, 2, "z", 1)
                                .f64(1)
                                .f64(2)
                                .f64(-1)
                                .f64(-2)
                                .header(51, 1, 2, "c", 1)  // characters as bytes
                                .raw("abxy")
                                .header(1, 1, 1, "d", 1)  // characters as doubles
                                .f64(97)
                                .f64(98)
                                .header(10, 1, 1, "next")
                                .f32(7)
                                .text;
  writeBytes(path("c.mat"), bytes);
  ReadBack back(path("c.mat"));
  ASSERT_EQ(back.matrices.size(), 4u) << amatMessage();
  EXPECT_EQ(element<double>(back.matrices[0], 0, 1), 2.0);
  EXPECT_EQ(charRows(back.matrices[1])[0], "ab");
  // 97 is the letter a; the 98 behind it belongs to the imaginary part and does not show up.
  EXPECT_EQ(charRows(back.matrices[2])[0], "a");
  EXPECT_STREQ(back.matrices[3].name, "next");
  EXPECT_EQ(back.lastCode, amatEndOfFile);
}

TEST_F(AmatBinary, CutAndHostileHeaders) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t result;
    const char* message;
  };
  // A good matrix stands in front in the first three cases, so the reader has to get through one
  // matrix before it meets the cut.
  const std::string one = Bytes{}.header(0, 1, 1, "x").f64(1).text;
  // Only a header that breaks off within its numbers counts as the end of the file; once these are
  // complete, missing bytes are a read error. The data of y needs 32 bytes and has 8. For h,
  // INT_MAX squared times 8 exceeds even 64 bits, so the size cannot simply be multiplied out.
  // Negative sizes and name lengths are refused as well.
  const Case cases[] = {
      {"header cut", one + Bytes{}.i32(0).i32(1).text, amatEndOfFile,
       "Error reading matrix header"},
      {"name cut", one + Bytes{}.i32(0).i32(1).i32(1).i32(0).i32(8).raw("abc").text, amatReadError,
       "Error reading matrix header"},
      {"data cut", one + Bytes{}.header(0, 2, 2, "y").f64(1).text, amatReadError,
       "Error when reading numeric data of matrix \"y(2,2)\""},
      {"huge sizes", Bytes{}.header(0, INT_MAX, INT_MAX, "h").f64(1).text, amatReadError,
       "Error when reading numeric data of matrix \"h("},
      {"huge char", Bytes{}.header(1, INT_MAX, 3, "c").text, amatReadError,
       "Error reading data of text matrix \"c("},
      {"negative rows", Bytes{}.header(0, -1, 2, "n").text, amatReadError,
       "Wrong row dimension (= -1)"},
      {"negative columns", Bytes{}.header(20, 2, -5, "n").text, amatReadError,
       "Wrong column dimension (= -5)"},
      {"huge name", Bytes{}.i32(0).i32(1).i32(1).i32(0).i32(INT_MAX).raw("abc").text, amatReadError,
       "Error reading matrix header"},
      {"negative name", Bytes{}.i32(0).i32(1).i32(1).i32(0).i32(-4).text, amatReadError,
       "Error when reading matrix from file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(path("h.mat"), c.bytes);
    AmatGetFile in;
    ASSERT_EQ(amatGetOpen(path("h.mat").c_str(), "NoClass", nullptr, &in), amatOk);
    std::int32_t code;
    AmatMatrix m;
    while ((code = amatGetMatrixNext(&in, &m)) == amatOk) amatFreeMatrix(&m);
    EXPECT_EQ(code, c.result);
    // After a failure the matrix holds neither name nor data, so nothing is left for the caller to
    // free, even when the name had already been read, as with y.
    EXPECT_EQ(m.name, nullptr);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(std::string(amatMessage()).rfind(c.message, 0), 0u) << amatMessage();
    amatGetClose(&in);
  }
}

}  // namespace
}  // namespace velkor::test
