// Matrices that grow by rows: the file is complete and readable after every
// row, the rewritten header or dimensions count the rows, and the refusals;
// failed writes and flushes (on a full device) are failures, and standard
// output is flushed but never closed.
#include <fcntl.h>

#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

// Grows a matrix row by row through amatPutRinit, amatPutRrow and amatPutRclose, and reads the
// file back through a second handle while the first is still open. The fixture owns the path and
// the writing handle: a case calls open once, and TearDown closes whatever is left. Other cases
// check the exact bytes of the header and of the text declaration, the calls refused out of order,
// and a redirected standard output. A separate fixture writes to a device that accepts no data.
class AmatRows : public ScratchFolder {
 protected:
  // Row-wise writing needs binTrans, hence the default. A failed assertion in here leaves only
  // this helper, not the calling test.
  void open(AmatFormat format, AmatStorage storage = AmatStorage::binTrans) {
    file_ = path("r.mat");
    ASSERT_EQ(amatPutOpen(file_.c_str(), format, storage, "Atrajectory", "1.1", nullptr, &out_),
              amatOk);
  }
  // The handle is closed before the folder is removed. Tests that have closed it already are not
  // disturbed, as a second close does nothing.
  void TearDown() override {
    amatPutClose(&out_);
    ScratchFolder::TearDown();
  }
  // The rows the file holds now, as a reader finds them.
  std::int32_t rowsInFile(std::int32_t* ncol = nullptr, std::vector<float>* firstColumn = nullptr) {
    AmatGetFile in;
    EXPECT_EQ(amatGetOpen(file_.c_str(), "Atrajectory", "1.1", &in), amatOk) << amatMessage();
    AmatMatrix m;
    m.type = AmatType::realMatrix;
    const std::int32_t code = amatGetMatrixNext(&in, &m);
    // amatFailure is allowed because a matrix without elements comes back with that code, its name
    // and dimensions filled in. This is the state before the first row.
    EXPECT_TRUE(code == amatOk || code == amatFailure) << amatMessage();
    EXPECT_STREQ(m.name, "x");
    if (ncol != nullptr) *ncol = m.ncol;
    if (firstColumn != nullptr)
      for (std::int32_t i = 0; i < m.nrow; ++i) firstColumn->push_back(element<float>(m, i, 0));
    // Taken before the record is released.
    const std::int32_t rows = m.nrow;
    amatFreeMatrix(&m);
    AmatMatrix after;
    // A count in the header that lagged behind the rows would leave row data here, to be taken for
    // a further matrix.
    EXPECT_EQ(amatGetMatrixNext(&in, &after), amatEndOfFile);  // nothing beyond it
    amatGetClose(&in);
    return rows;
  }
  std::string file_;
  AmatPutFile out_;
};

TEST_F(AmatRows, BinaryReadableAfterEveryRow) {
  open(AmatFormat::amatBinFormat);
  ASSERT_EQ(amatPutRinit(&out_, "x", 4, AmatType::realMatrix), amatOk);
  // After amatPutRinit the header may still sit in the stream's buffer. The loop below needs no
  // such call, as amatPutRrow flushes each row itself.
  std::fflush(out_.stream);
  EXPECT_EQ(rowsInFile(), 0);
  // A header is five 4-byte integers, 20 bytes, and "x" with its zero byte adds 2. What is left in
  // front is the class matrix, so start is the offset of the growing header.
  const std::size_t start = readBytes(file_).size() - 22;  // the header and the name "x"
  for (int k = 1; k <= 10; ++k) {
    const float row[4] = {static_cast<float>(k), 1, 2, 3};
    ASSERT_EQ(amatPutRrow(&out_, row), amatOk);
    std::vector<float> times;
    std::int32_t ncol = 0;
    ASSERT_EQ(rowsInFile(&ncol, &times), k);
    EXPECT_EQ(ncol, 4);
    EXPECT_EQ(times.back(), static_cast<float>(k));
  }
  EXPECT_EQ(amatPutRclose(&out_), amatOk);
  const std::string bytes = readBytes(file_);
  // Stored transposed, the row length 4 stands as mrows and the 10 rows as ncols. A new row
  // therefore changes one number in the header and is appended behind the data.
  EXPECT_EQ(bytes.substr(start, 22), Bytes{}.header(10, 4, 10, "x").text);
  // Ten rows of four values make 40 floats of 4 bytes, 160 bytes behind the header.
  EXPECT_EQ(bytes.size(), start + 22 + 40 * 4);
}

// Rows are handed over as float even for a double matrix and are widened on writing. The file
// holds the double nearest to nothing but 0.1f itself, about 0.100000001, not 0.1.
TEST_F(AmatRows, DoubleRowsKeepTheFloatValues) {
  open(AmatFormat::amatBinFormat);
  ASSERT_EQ(amatPutRinit(&out_, "x", 2, AmatType::doubleRowMatrix), amatOk);
  const float row[2] = {0.1f, 1e-30f};
  ASSERT_EQ(amatPutRrow(&out_, row), amatOk);
  ASSERT_EQ(amatPutRclose(&out_), amatOk);
  amatPutClose(&out_);
  const std::string bytes = readBytes(file_);
  // The last 38 bytes are the header with its name, 22, and two doubles, 16.
  EXPECT_EQ(bytes.substr(bytes.size() - 38), Bytes{}
                                                 .header(0, 2, 1, "x")
                                                 .f64(static_cast<double>(0.1f))
                                                 .f64(static_cast<double>(1e-30f))
                                                 .text);
}

TEST_F(AmatRows, TextDimensionsRewrittenInPlace) {
  open(AmatFormat::amatTextFormat);
  // The class matrix has three rows, and its width 11 is the length of "Atrajectory". The
  // description was null and appears as a single blank.
  const std::string head = "#1\nchar Aclass(3,11)\nAtrajectory\n1.1\n \n\n";
  ASSERT_EQ(amatPutRinit(&out_, "x", 7, AmatType::realMatrix), amatOk);
  const float row[7] = {1, 2, 3, 4, 5, 6, 0.5f};
  // Five values of 15 characters fill a line. The rest of the row goes on in the next line behind
  // four more blanks.
  const std::string line =
      "  1.0000000E+00  2.0000000E+00  3.0000000E+00  4.0000000E+00  5.0000000E+00\n"
      "      6.0000000E+00  5.0000000E-01\n";
  std::string rows;
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(amatPutRrow(&out_, row), amatOk);
    rows += line;
    // The 29 blanks behind the dimensions leave room for a longer count, so that the declaration
    // can be overwritten without moving the rows that follow it.
    EXPECT_EQ(readText(file_),
              head + "float x(" + std::to_string(k) + ",7) " + std::string(29, ' ') + "\n" + rows);
    EXPECT_EQ(rowsInFile(), k);
  }
  ASSERT_EQ(amatPutRclose(&out_), amatOk);
  amatPutClose(&out_);
  // Closing the matrix adds the empty line that ends it. Until then the file lacks this line and
  // is still readable.
  EXPECT_EQ(readText(file_), head + "float x(3,7) " + std::string(29, ' ') + "\n" + rows + "\n");
}

// With no row written the count stays 0, and the next matrix has to start behind the reserved
// blanks and the closing empty line.
TEST_F(AmatRows, TextWithoutRows) {
  open(AmatFormat::amatTextFormat);
  ASSERT_EQ(amatPutRinit(&out_, "x", 5, AmatType::doubleMatrix), amatOk);
  ASSERT_EQ(amatPutRclose(&out_), amatOk);
  double one = 1;
  ASSERT_EQ(amatPutMatrix(&out_, AmatMatrix{"y", 1, 1, AmatType::doubleMatrix, &one}), amatOk);
  amatPutClose(&out_);
  const std::string text = readText(file_);
  EXPECT_NE(text.find("double x(0,5) " + std::string(29, ' ') + "\n\ndouble y(1,1)\n  1\n\n"),
            std::string::npos)
      << text;
}

// The calls run through the states of one handle: nothing growing, "x" growing, "x" closed.
// Refused calls must leave the state as it was, since the later ones rely on it.
TEST_F(AmatRows, Refusals) {
  open(AmatFormat::amatBinFormat);
  EXPECT_EQ(amatPutRinit(&out_, "x", 2, AmatType::integerMatrix), amatFailure);
  expectMessageStart("Wrong argument \"type\" (= 1) in function amatPutRinit");
  EXPECT_EQ(amatPutRinit(&out_, "x", -1, AmatType::realMatrix), amatFailure);
  expectMessageStart("Wrong argument \"rowLength\" (= -1)");
  const float row[2] = {1, 2};
  EXPECT_EQ(amatPutRrow(&out_, row), amatNullPointer);  // no matrix grows yet
  ASSERT_EQ(amatPutRinit(&out_, "x", 2, AmatType::realMatrix), amatOk);
  EXPECT_EQ(amatPutRinit(&out_, "y", 2, AmatType::realMatrix), amatFailure);
  expectMessageStart("Not possible to write matrix \"y\" row-wise");
  // One value is offered where the matrix has rows of two. The message names row 1, as no row has
  // been accepted yet.
  EXPECT_EQ(amatPutRrow(&out_, std::span<const float>(row, 1)), amatFailure);
  expectMessageStart("Error when writing row 1 of matrix \"x\" row-wise");
  EXPECT_EQ(amatPutRclose(&out_), amatOk);
  EXPECT_EQ(amatPutRclose(&out_), amatOk);  // nothing grows any more

  AmatPutFile normal;
  // Text format but binNormal: the storage argument decides about row-wise writing even where the
  // file is text.
  ASSERT_EQ(amatPutOpen(path("n.mat").c_str(), AmatFormat::amatTextFormat, AmatStorage::binNormal,
                        nullptr, nullptr, nullptr, &normal),
            amatOk);
  EXPECT_EQ(amatPutRinit(&normal, "x", 2, AmatType::realMatrix), amatFailure);
  expectMessageStart("In order to write matrix \"x\" row-wise to file");
  amatPutClose(&normal);
  amatPutClose(&normal);  // a second close does nothing
  EXPECT_EQ(amatPutRinit(&normal, "x", 2, AmatType::realMatrix), amatNullPointer);
}

// Standard output: written to, flushed, never closed; no row-wise matrix.
TEST_F(AmatRows, StandardOutputStaysOpen) {
  const std::string captured = path("stdout.txt");
  // Output buffered so far has to reach the real standard output before descriptor 1 is
  // redirected, or it would end up in the captured file.
  std::fflush(stdout);
  const int saved = dup(1);
  const int target = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(target, 0);
  // Descriptor 1 now refers to the file as well, so target can be closed without closing the file.
  // The descriptor in saved brings the old output back later.
  dup2(target, 1);
  close(target);
  AmatPutFile out;
  ASSERT_EQ(amatPutOpen("", AmatFormat::amatTextFormat, AmatStorage::binTrans, nullptr, nullptr,
                        nullptr, &out),
            amatOk);
  std::int32_t one = 1;
  EXPECT_EQ(amatPutMatrix(&out, AmatMatrix{"k", 1, 1, AmatType::integerMatrix, &one}), amatOk);
  EXPECT_EQ(amatPutRinit(&out, "x", 2, AmatType::realMatrix), amatFailure);
  EXPECT_STREQ(amatMessage(),
               "Not possible to use functions amatPutRxxx, in order to write\n"
               "matrix \"x\" row-wise, because output stream is no file, but stdout.\n");
  EXPECT_EQ(amatPutCloseChecked(&out), amatOk);
  EXPECT_EQ(out.stream, nullptr);
  // The results are kept in variables and checked after the redirection is undone. The flush sends
  // the text to the captured file while descriptor 1 still points there.
  const bool stillOpen = std::fputs("after\n", stdout) >= 0 && std::fflush(stdout) == 0;
  // A null file name selects standard output just like the empty one above.
  const std::int32_t single = amatPutMatrixFile(
      nullptr, AmatFormat::amatTextFormat, AmatMatrix{"k", 1, 1, AmatType::integerMatrix, &one});
  const bool openAfterFile = std::fputs("end\n", stdout) >= 0 && std::fflush(stdout) == 0;
  dup2(saved, 1);
  close(saved);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(openAfterFile);
  EXPECT_EQ(single, amatOk);
  // "#1" appears twice because each opening writes its own first line, and "after" and "end" show
  // that stdout still worked after each close.
  EXPECT_EQ(readText(captured), "#1\nint k(1,1)\n 1\n\nafter\n#1\nint k(1,1)\n 1\n\nend\n");
}

class AmatFullDevice : public ::testing::Test {
 protected:
  // On Linux every write to /dev/full fails for lack of space while opening it succeeds. Systems
  // without the device skip the test.
  void SetUp() override {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no full device";
  }
};

TEST_F(AmatFullDevice, FailedWritesFlushesAndClosesFail) {
  std::int32_t one = 1;
  const AmatMatrix k{"k", 1, 1, AmatType::integerMatrix, &one};
  // The bytes sit in the stream's buffer until the close, which fails.
  EXPECT_EQ(amatPutMatrixFile("/dev/full", AmatFormat::amatBinFormat, k), amatFailure);
  expectMessageStart("Error when closing file \"/dev/full\"");

  // Opening succeeds although the class matrix is already written, because those bytes are only
  // buffered so far.
  const auto open = [](AmatPutFile* out) {
    ASSERT_EQ(amatPutOpen("/dev/full", AmatFormat::amatBinFormat, AmatStorage::binTrans,
                          "Atrajectory", "1.1", nullptr, out),
              amatOk);
  };
  AmatPutFile small;
  open(&small);
  ASSERT_EQ(amatPutRinit(&small, "x", 2, AmatType::realMatrix), amatOk);
  const float row[2] = {1, 2};
  // The two floats fit into the buffer, so the error shows only when the row is flushed.
  EXPECT_EQ(amatPutRrow(&small, row), amatFailure);  // the flush fails
  expectMessageStart("Error when writing row 1 of matrix \"x\" row-wise");
  amatPutClose(&small);

  // A row too long for the stream's buffer fails in its write: the header
  // keeps counting the rows before it.
  AmatPutFile wide;
  open(&wide);
  ASSERT_EQ(amatPutRinit(&wide, "y", 4096, AmatType::doubleMatrix), amatOk);
  // 4096 values widened to double make 32768 bytes.
  const std::vector<float> values(4096, 1.0f);
  EXPECT_EQ(amatPutRrow(&wide, values), amatFailure);
  // Index 2 is ncols, which counts the rows in transposed storage. It must not move ahead of a row
  // that failed.
  EXPECT_EQ(wide.header[2], 0);
  EXPECT_EQ(amatPutCloseChecked(&wide), amatFailure);
  // A failing close still gives up the stream, so the handle counts as closed.
  EXPECT_EQ(wide.stream, nullptr);
}

}  // namespace
}  // namespace velkor::test
