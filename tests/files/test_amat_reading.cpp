// Reading matrices into records that state demands: delivered types, size
// and name demands, supplied storage (never written beyond what the record
// predefines), row storage, and row storage that grows with the file.
#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

class AmatReading : public ScratchFolder {
 protected:
  // A binary file of one 4 x 2 float matrix "f", element (i, j) = 10 i + j,
  // stored transposed or not, with a class matrix that says so.
  std::string floatFile(AmatStorage storage = AmatStorage::binNormal,
                        AmatFormat format = AmatFormat::amatBinFormat) {
    const std::string file = path("f.mat");
    AmatPutFile out;
    EXPECT_EQ(amatPutOpen(file.c_str(), format, storage, "Atrajectory", nullptr, nullptr, &out),
              amatOk);
    float data[8] = {0, 10, 20, 30, 1, 11, 21, 31};
    EXPECT_EQ(amatPutMatrix(&out, AmatMatrix{"f", 4, 2, AmatType::realMatrix, data}), amatOk);
    amatPutClose(&out);
    return file;
  }
  std::int32_t read(const std::string& file, AmatMatrix* m,
                    AmatType preferred = AmatType::voidMatrix) {
    AmatGetFile in;
    EXPECT_EQ(amatGetOpen(file.c_str(), "Atrajectory", nullptr, &in), amatOk) << amatMessage();
    const std::int32_t code = amatGetMatrix(&in, m, preferred, nullptr, 1);
    amatGetClose(&in);
    return code;
  }
};

TEST_F(AmatReading, DeliveredTypes) {
  const std::string file = floatFile();
  AmatMatrix asked;
  asked.type = AmatType::doubleMatrix;  // float data stays float
  ASSERT_EQ(read(file, &asked), amatOk);
  EXPECT_EQ(asked.type, AmatType::realMatrix);
  EXPECT_EQ(element<float>(asked, 3, 1), 31.0f);
  amatFreeMatrix(&asked);
  AmatMatrix preferred;
  ASSERT_EQ(read(file, &preferred, AmatType::doubleMatrix), amatOk);
  EXPECT_EQ(preferred.type, AmatType::doubleMatrix);
  EXPECT_EQ(element<double>(preferred, 2, 1), 21.0);
  amatFreeMatrix(&preferred);
  AmatMatrix integers;
  integers.type = AmatType::integerMatrix;
  ASSERT_EQ(read(file, &integers), amatOk);
  EXPECT_EQ(element<std::int32_t>(integers, 1, 1), 11);
  amatFreeMatrix(&integers);
  AmatMatrix text;
  text.type = AmatType::charMatrix;
  EXPECT_EQ(read(file, &text), amatMismatch);
  expectMessageStart("Error when reading matrix \"f(4,2)\" from file");
  EXPECT_NE(std::string(amatMessage()).find("should be of type \"char\" and not of type \"real\""),
            std::string::npos);
  AmatMatrix wrong;
  wrong.type = static_cast<AmatType>(7);
  EXPECT_EQ(read(file, &wrong), amatReadError);
  EXPECT_NE(std::string(amatMessage()).find("(matrix->type = 7)"), std::string::npos);
  EXPECT_EQ(wrong.name, nullptr);
}

TEST_F(AmatReading, SizeAndNameDemands) {
  const std::string file = floatFile();
  struct Case {
    std::int32_t nrow, ncol;
    const char* name;
    std::int32_t result;
    const char* found;
  };
  const Case cases[] = {
      {4, 2, "f", amatOk, nullptr},
      {-5, -2, nullptr, amatOk, nullptr},
      {-4, -2, nullptr, amatOk, nullptr},  // at most: the limit itself passes
      {3, 0, nullptr, amatMismatch, "because row dimension = 3 required."},
      {0, 3, nullptr, amatMismatch, "because column dimension = 3 required."},
      {-3, 0, nullptr, amatMismatch, "because row dimension <= 3 required."},
      {0, -1, nullptr, amatMismatch, "because column dimension <= 1 required."},
      {0, 0, "g", amatMismatch, "because matrix-name = \"g\" required."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nrow << " " << c.ncol);
    AmatMatrix m{c.name, c.nrow, c.ncol};
    EXPECT_EQ(read(file, &m), c.result);
    if (c.found != nullptr) {
      EXPECT_NE(std::string(amatMessage()).find(c.found), std::string::npos) << amatMessage();
      EXPECT_EQ(m.nrow, c.nrow);  // a refused record is unchanged
      EXPECT_EQ(m.data, nullptr);
    } else {
      EXPECT_EQ(m.nrow, 4);
    }
    if (c.name != nullptr) m.name = nullptr;  // the caller's own
    amatFreeMatrix(&m);
  }
}

TEST_F(AmatReading, SuppliedStorageIsNotOverrun) {
  const std::string file = floatFile();
  // At most 5 x 3: the 4 x 2 data are laid out by the sizes read.
  float block[16];
  for (float& v : block) v = -1;
  AmatMatrix m{"f", -5, -3, AmatType::realMatrix, block};
  ASSERT_EQ(read(file, &m), amatOk) << amatMessage();
  EXPECT_EQ(m.nrow, 4);
  EXPECT_EQ(block[7], 31.0f);
  for (int k = 8; k < 16; ++k) EXPECT_EQ(block[k], -1.0f);
  // Fewer rows allowed than the file has: refused, the storage untouched.
  for (float& v : block) v = -1;
  AmatMatrix small{"f", -3, 2, AmatType::realMatrix, block};
  EXPECT_EQ(read(file, &small), amatMismatch);
  for (float v : block) EXPECT_EQ(v, -1.0f);
  // Storage without predefined sizes is a programming error.
  AmatMatrix loose{nullptr, 0, 2, AmatType::realMatrix, block};
  EXPECT_EQ(read(file, &loose), amatReadError);
  EXPECT_NE(std::string(amatMessage()).find("matrix.type = realMatrix)"), std::string::npos);
  // Supplied rows: each row must be there.
  float r0[2], r1[2], r2[2];
  float* rows[4] = {r0, r1, r2, nullptr};
  AmatMatrix rowRecord{"f", 4, 2, AmatType::realRowMatrix, rows};
  EXPECT_EQ(read(file, &rowRecord), amatNullPointer);
}

TEST_F(AmatReading, RowStorageWithoutSupply) {
  struct Case {
    AmatStorage storage;
    AmatFormat format;
    std::int32_t rowsRead;
  };
  const Case cases[] = {{AmatStorage::binNormal, AmatFormat::amatBinFormat, 0},
                        {AmatStorage::binTrans, AmatFormat::amatBinFormat, 4},
                        {AmatStorage::binNormal, AmatFormat::amatTextFormat, 4}};
  for (const Case& c : cases) {
    AmatMatrix m;
    m.type = AmatType::doubleRowMatrix;
    ASSERT_EQ(read(floatFile(c.storage, c.format), &m), amatOk) << amatMessage();
    EXPECT_EQ(m.nrowAlloc, 10);
    EXPECT_EQ(m.nrowRead, c.rowsRead);
    // Float data stay float: the row type tells.
    ASSERT_EQ(m.type, AmatType::realRowMatrix);
    auto** rows = static_cast<float**>(m.data);
    EXPECT_EQ(rows[3][1], 31.0f);
    EXPECT_EQ(rows[0][1], 1.0f);
    amatFreeMatrix(&m);
  }
}

// A transposed binary file whose matrix "x" grows by rows while it is read.
class AmatGrowing : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    file_ = path("g.mat");
    ASSERT_EQ(amatPutOpen(file_.c_str(), format(), AmatStorage::binTrans, "Atrajectory", "1.1",
                          nullptr, &out_),
              amatOk);
    ASSERT_EQ(amatPutRinit(&out_, "x", 2, AmatType::doubleMatrix), amatOk);
  }
  void TearDown() override {
    amatPutClose(&out_);
    ScratchFolder::TearDown();
  }
  virtual AmatFormat format() const { return AmatFormat::amatBinFormat; }
  void writeRows(int upTo) {
    for (; written_ < upTo; ++written_) {
      const float row[2] = {static_cast<float>(written_), 0.5f * static_cast<float>(written_)};
      ASSERT_EQ(amatPutRrow(&out_, row), amatOk);
    }
  }
  // A reader positioned at the growing matrix.
  struct Reader {
    AmatGetFile in;
    std::fpos_t header;
    std::fpos_t after;
    AmatMatrix rows;
  };
  void start(Reader& r) {
    ASSERT_EQ(amatGetOpen(file_.c_str(), "Atrajectory", "1.1", &r.in), amatOk);
    ASSERT_EQ(std::fgetpos(r.in.stream, &r.header), 0);
    r.rows.type = AmatType::doubleRowMatrix;
    ASSERT_EQ(amatGetMatrix(&r.in, &r.rows, AmatType::voidMatrix, nullptr, 1), amatOk);
    ASSERT_EQ(std::fgetpos(r.in.stream, &r.after), 0);
  }
  std::int32_t again(Reader& r) {
    // The caller makes the stream read the file afresh: what it buffered
    // holds the header as it was.
    std::fflush(r.in.stream);
    EXPECT_EQ(std::fsetpos(r.in.stream, &r.header), 0);
    const std::int32_t code = amatGetMatrix(&r.in, &r.rows, AmatType::voidMatrix, &r.after, 1);
    EXPECT_EQ(std::fgetpos(r.in.stream, &r.after), 0);
    return code;
  }
  static void expectRows(const AmatMatrix& m, int count) {
    ASSERT_EQ(m.nrow, count);
    EXPECT_EQ(m.nrowRead, count);
    auto** rows = static_cast<double**>(m.data);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(rows[i][0], i);
      EXPECT_EQ(rows[i][1], 0.5 * i);
    }
  }
  std::string file_;
  AmatPutFile out_;
  int written_ = 0;
};

TEST_F(AmatGrowing, RowsAppendedSinceTheLastRead) {
  writeRows(3);
  Reader a, b;
  start(a);
  start(b);
  expectRows(a.rows, 3);
  EXPECT_EQ(a.rows.nrowAlloc, 10);
  writeRows(15);
  ASSERT_EQ(again(a), amatOk) << amatMessage();
  expectRows(a.rows, 15);
  EXPECT_EQ(a.rows.nrowAlloc, 20);  // doubled
  writeRows(25);
  ASSERT_EQ(again(b), amatOk);
  expectRows(b.rows, 25);
  EXPECT_EQ(b.rows.nrowAlloc, 25);  // the rows present, more than double
  ASSERT_EQ(again(a), amatOk);
  expectRows(a.rows, 25);
  EXPECT_EQ(a.rows.nrowAlloc, 40);
  for (Reader* r : {&a, &b}) {
    amatFreeMatrix(&r->rows);
    amatGetClose(&r->in);
  }
}

TEST_F(AmatGrowing, RingOfRows) {
  writeRows(3);
  Reader r;
  start(r);
  // A negative capacity asks that the rows not yet consumed move to the
  // front: with one row consumed, the others shift down by one place.
  auto** before = static_cast<double**>(r.rows.data);
  double* slots[3] = {before[0], before[1], before[2]};
  r.rows.nrowAlloc = -1 - 3;
  r.rows.nrowRead = 1;
  writeRows(5);
  // Position of row 1: rows are 2 doubles each after the header and name "x".
  ASSERT_EQ(std::fsetpos(r.in.stream, &r.header), 0);
  ASSERT_EQ(std::fseek(r.in.stream, 20 + 2 + 16, SEEK_CUR), 0);
  ASSERT_EQ(std::fgetpos(r.in.stream, &r.after), 0);
  ASSERT_EQ(again(r), amatOk) << amatMessage();
  auto** rows = static_cast<double**>(r.rows.data);
  EXPECT_EQ(r.rows.nrow, 5);
  EXPECT_EQ(r.rows.nrowAlloc, -1 - 5);
  EXPECT_EQ(rows[0], slots[2]);
  EXPECT_EQ(rows[1], slots[0]);
  EXPECT_EQ(rows[2], slots[1]);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(rows[i][0], i);
  amatFreeMatrix(&r.rows);
  amatGetClose(&r.in);
}

TEST_F(AmatGrowing, RefusedWhenTheFileNoLongerFits) {
  writeRows(3);
  Reader r;
  start(r);
  // Rows held narrower than the file's: their buffers would be overrun.
  r.rows.ncol = 1;
  EXPECT_EQ(again(r), amatMismatch);
  EXPECT_NE(std::string(amatMessage()).find("column dimension = 1 required"), std::string::npos);
  r.rows.ncol = 2;
  // More rows held than the file has.
  auto** rows = static_cast<double**>(r.rows.data);
  rows[3] = static_cast<double*>(std::malloc(2 * sizeof(double)));
  r.rows.nrow = 4;
  r.rows.nrowRead = 4;
  EXPECT_EQ(again(r), amatMismatch);
  EXPECT_NE(std::string(amatMessage()).find("row dimension >= 4 required"), std::string::npos);
  EXPECT_EQ(r.rows.nrow, 4);
  amatFreeMatrix(&r.rows);
  amatGetClose(&r.in);
}

TEST_F(AmatGrowing, FailedGrowthKeepsTheRecord) {
  writeRows(3);
  Reader r;
  start(r);
  writeRows(12);
  // A position past the rows: the rows appended cannot be read, and go again.
  std::fflush(r.in.stream);
  ASSERT_EQ(std::fseek(r.in.stream, 0, SEEK_END), 0);
  ASSERT_EQ(std::fgetpos(r.in.stream, &r.after), 0);
  EXPECT_EQ(again(r), amatReadError);
  expectMessageStart("Error when reading numeric data of matrix \"x(12,2)\"");
  EXPECT_EQ(r.rows.nrow, 3);
  EXPECT_EQ(r.rows.nrowAlloc, 20);  // the enlarged array stays in the record
  auto** rows = static_cast<double**>(r.rows.data);
  for (int i = 3; i < 20; ++i) EXPECT_EQ(rows[i], nullptr);
  expectRows(r.rows, 3);
  amatFreeMatrix(&r.rows);
  amatGetClose(&r.in);
}

// The same matrix in a text file: the rows not read yet follow the position.
class AmatGrowingText : public AmatGrowing {
 protected:
  AmatFormat format() const override { return AmatFormat::amatTextFormat; }
};

TEST_F(AmatGrowingText, RowsAppendedSinceTheLastRead) {
  writeRows(3);
  Reader r;
  start(r);
  expectRows(r.rows, 3);
  writeRows(15);
  ASSERT_EQ(again(r), amatOk) << amatMessage();
  expectRows(r.rows, 15);
  EXPECT_EQ(r.rows.nrowAlloc, 20);
  amatFreeMatrix(&r.rows);
  amatGetClose(&r.in);
}

}  // namespace
}  // namespace velkor::test
