// What the writer refuses, the message buffer (kept across successes, one
// per thread), the record operations, and the reader's pending header.
#include <thread>

#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

// Drives the writer, the record functions and the reader with input they have to refuse or
// tolerate, and checks the return code together with the text from amatMessage. The writing cases
// share one scratch folder, so a refused call can also be judged by the bytes left on disk. One
// case follows the message across a success and a second thread. The last one fills in a reader
// handle by hand to steer the next read.
class AmatRefusals : public ScratchFolder {};

TEST_F(AmatRefusals, WriterRefusesAndWritesNothing) {
  const std::string file = path("w.mat");
  AmatPutFile out;
  ASSERT_EQ(amatPutOpen(file.c_str(), AmatFormat::amatBinFormat, AmatStorage::binNormal, nullptr,
                        nullptr, nullptr, &out),
            amatOk);
  // Valid data for most cases, so that a refusal comes from the field under trial and not from a
  // null pointer.
  double value = 1;
  struct Case {
    AmatMatrix matrix;
    std::int32_t result;
    const char* message;
  };
  const Case cases[] = {
      {{"v", 1, 1, AmatType::voidMatrix, &value},
       amatFailure,
       "Error when writing matrix \"v(1,1)\" to file \"PATH\":\nThe datatype of the matrix is not "
       "specified (matrix.type = voidMatrix).\n"},
      {{"t", 2, 3, static_cast<AmatType>(7), &value},
       amatFailure,
       "Error should never occur when writing matrix \"t(2,3)\" to\nfile \"PATH\" (matrix.type = "
       "7)\n"},
      {{nullptr, 1, 1, AmatType::doubleMatrix, &value}, amatNullPointer, "Unexpected null-pointer"},
      {{"n", 1, 1, AmatType::doubleMatrix, nullptr}, amatNullPointer, "Unexpected null-pointer"},
      {{"n", -1, 1, AmatType::doubleMatrix, &value},
       amatFailure,
       "Error when writing matrix \"n(-1,1)\" to file \"PATH\":\nDimensions must be >= 0.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(amatPutMatrix(&out, c.matrix), c.result);
    std::string expected = c.message;
    // PATH stands for the scratch file, whose name is known only at run time. The null-pointer
    // messages do not hold it and are compared as they are.
    if (const auto at = expected.find("PATH"); at != std::string::npos)
      expected.replace(at, 4, file);
    EXPECT_EQ(amatMessage(), expected);
  }
  // Row 0 is valid and only row 1 is null. As the file must still be empty below, the row pointers
  // have to be checked before the header or row 0 is written.
  double* missingRow[2] = {&value, nullptr};
  EXPECT_EQ(amatPutMatrix(&out, AmatMatrix{"r", 2, 1, AmatType::doubleRowMatrix, missingRow}),
            amatNullPointer);
  // Closing first brings out bytes still held in the stream's buffer, so the empty file proves
  // that no refused call wrote anything.
  amatPutClose(&out);
  EXPECT_EQ(readBytes(file), "");
  EXPECT_EQ(amatPutMatrix(&out, AmatMatrix{"d", 1, 1, AmatType::doubleMatrix, &value}),
            amatNullPointer);  // closed

  EXPECT_EQ(amatPutOpen(file.c_str(), AmatFormat::amatBinFormat, AmatStorage::binNormal, nullptr,
                        nullptr, nullptr, nullptr),
            amatNullPointer);
  // The parent folder "no" does not exist, so opening fails in the system and the message carries
  // the system's error text.
  EXPECT_EQ(amatPutOpen(path("no/folder").c_str(), AmatFormat::amatTextFormat,
                        AmatStorage::binNormal, nullptr, nullptr, nullptr, &out),
            amatFailure);
  EXPECT_EQ(amatMessage(), "Error opening file \"" + path("no/folder") +
                               "\": No such file or directory, please make sure it is a valid file "
                               "name and the running process have write access to the current "
                               "working directory\n");
  EXPECT_EQ(out.stream, nullptr);
  // The value 2 is forced through a cast to reach the check of the format argument.
  EXPECT_EQ(amatPutOpen(file.c_str(), static_cast<AmatFormat>(2), AmatStorage::binNormal, nullptr,
                        nullptr, nullptr, &out),
            amatFailure);
  expectMessageStart("Wrong argument \"format\" (= 2) in function amatPutOpen");
  EXPECT_EQ(amatPutMatrixFile(path("no/folder").c_str(), AmatFormat::amatBinFormat,
                              AmatMatrix{"d", 1, 1, AmatType::doubleMatrix, &value}),
            amatFailure);
}

// The order matters: a failure sets the text, a success follows, then a second thread reads and
// calls on its own.
TEST_F(AmatRefusals, MessageKeptAndPerThread) {
  AmatPutFile out;
  amatPutOpen(path("no/folder").c_str(), AmatFormat::amatTextFormat, AmatStorage::binNormal,
              nullptr, nullptr, nullptr, &out);
  // Copied into a string, so that later calls cannot change the text to compare with.
  const std::string failure = amatMessage();
  double value = 2;
  ASSERT_EQ(amatPutMatrixFile(path("ok.mat").c_str(), AmatFormat::amatBinFormat,
                              AmatMatrix{"d", 1, 1, AmatType::doubleMatrix, &value}),
            amatOk);
  EXPECT_EQ(amatMessage(), failure);  // a success leaves the last failure's text

  std::string seen;
  std::thread other([&] {
    // Read before this thread makes its own call, so it shows the buffer's initial text and not
    // the failure of the main thread.
    seen = amatMessage();
    amatPutMatrix(nullptr, AmatMatrix{});
  });
  // The join orders the write to seen before the read of it below.
  other.join();
  EXPECT_EQ(seen, "No message.");
  EXPECT_EQ(amatMessage(), failure);
}

TEST_F(AmatRefusals, RecordOperations) {
  AmatMatrix m;
  // The name is a literal and the data pointer is the record itself. Neither is heap memory, so
  // the record is cleared with amatInitMatrix and not with amatFreeMatrix.
  amatSetMatrix("x", 2, 3, AmatType::doubleMatrix, &m, &m);
  EXPECT_STREQ(m.name, "x");
  EXPECT_EQ(m.data, &m);
  EXPECT_EQ(m.nrowAlloc, 0);
  amatInitMatrix(&m);
  EXPECT_EQ(m.name, nullptr);
  EXPECT_EQ(m.type, AmatType::voidMatrix);
  amatSetMatrix("x", 1, 1, AmatType::doubleMatrix, nullptr, nullptr);
  amatInitMatrix(nullptr);
  amatFreeMatrix(nullptr);
  // Rows of the row types and char matrices are freed one by one (the
  // sanitizer build sees a leak otherwise).
  auto** rows = static_cast<double**>(std::malloc(2 * sizeof(double*)));
  rows[0] = static_cast<double*>(std::malloc(sizeof(double)));
  rows[1] = static_cast<double*>(std::malloc(sizeof(double)));
  // Name, row array and rows all come from malloc or strdup, because amatFreeMatrix takes the
  // record apart with everything it points to.
  AmatMatrix owned{strdup("r"), 2, 1, AmatType::doubleRowMatrix, rows};
  amatFreeMatrix(&owned);
  EXPECT_EQ(owned.data, nullptr);
  auto** texts = static_cast<char**>(std::malloc(3 * sizeof(char*)));
  texts[0] = strdup("a");
  // A null row in the middle: the rows behind it still have to be freed.
  texts[1] = nullptr;
  texts[2] = strdup("c");
  amatFreeRows(texts, 3);
  amatFreeRows(nullptr, 3);
  EXPECT_STREQ(amatTypeName(AmatType::realRowMatrix), "realRowMatrix");
  EXPECT_STREQ(amatTypeName(static_cast<AmatType>(9)), "unknown");
}

// A header already held in the handle is used instead of one read.
TEST_F(AmatRefusals, PendingHeader) {
  writeBytes(path("p.mat"), Bytes{}.f64(2.5).f64(-1).text);  // data alone
  AmatGetFile in;
  ASSERT_EQ(amatGetOpen(path("p.mat").c_str(), "NoClass", nullptr, &in), amatOk);
  // The file holds 16 bytes and no header, so the shape has to come from here: 1 x 2 doubles take
  // bytes 0 to 7 as 2.5 and bytes 8 to 15 as -1.
  in.current = AmatMatrix{nullptr, 1, 2, AmatType::doubleMatrix};
  in.headerPending = 1;
  AmatMatrix m;
  m.name = "held";
  ASSERT_EQ(amatGetMatrixNext(&in, &m), amatOk) << amatMessage();
  EXPECT_EQ(in.headerPending, 0);
  EXPECT_EQ(m.ncol, 2);
  EXPECT_EQ(element<double>(m, 0, 1), -1.0);
  // Only the data is freed, since the name given above is a literal.
  std::free(m.data);
  amatGetClose(&in);
}

}  // namespace
}  // namespace velkor::test
