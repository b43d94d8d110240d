// Matrix files for models, in a folder of the test's own. Files are made and
// inspected with the matrix-file library itself, or byte by byte where the
// stored layout is the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "external_support.hpp"
#include "files/amat.hpp"
#include "files/amat_get.hpp"
#include "files/amat_put.hpp"
#include "modelica/array_construct.hpp"
#include "modelica/matrix_files.hpp"

using namespace velkor;
using namespace velkor::testing;
namespace fs = std::filesystem;

namespace {

// Builds the text a failed runtime check is expected to raise. The message comes first although it
// is the second parameter: ("found", "Read of matrix failed") gives "  Read of matrix failed\n
// Failed condition: found\n".
std::string Assertion(const std::string& condition, const std::string& message) {
  return "  " + message + "\n  Failed condition: " + condition + "\n";
}

// A matrix as a test writes or finds it: numeric elements column-major as
// doubles, or the row texts of a text matrix.
struct Stored {
  std::string name;
  AmatType type = AmatType::doubleMatrix;
  // For a text matrix nrow is the number of rows and ncol stays 0, both in Text and in
  // ReadMatrices, so comparisons do not depend on the stored row width.
  std::int32_t nrow = 0, ncol = 0;
  std::vector<double> values;
  std::vector<std::string> rows;
  // Compares every member, the doubles exactly and the type too. Test values should therefore
  // survive the conversion to their stored type without rounding.
  bool operator==(const Stored&) const = default;
};

// The values are doubles whatever the type; Put converts them to the element type when it writes.
Stored Numeric(const std::string& name, AmatType type, std::int32_t nrow, std::int32_t ncol,
               std::vector<double> columnMajor) {
  return {name, type, nrow, ncol, std::move(columnMajor), {}};
}
Stored Doubles(const std::string& name, std::int32_t nrow, std::int32_t ncol,
               std::vector<double> columnMajor) {
  return Numeric(name, AmatType::doubleMatrix, nrow, ncol, std::move(columnMajor));
}
Stored Text(const std::string& name, std::vector<std::string> rows) {
  return {name, AmatType::charMatrix, static_cast<std::int32_t>(rows.size()), 0, {}, rows};
}

// Prepares the values in each element type and hands the library the array that fits s.type. An
// ASSERT needs a function returning void and leaves only this one, so WriteMatrices goes on with
// its next matrix after a failure.
void Put(AmatPutFile& out, const Stored& s) {
  std::vector<std::int32_t> ints(s.values.begin(), s.values.end());
  std::vector<float> floats(s.values.begin(), s.values.end());
  std::vector<double> doubles = s.values;
  std::vector<const char*> texts;
  // These are pointers into s.rows, not copies, so s must stay unchanged until the matrix is
  // written.
  for (const std::string& r : s.rows) texts.push_back(r.c_str());
  void* data = nullptr;
  switch (s.type) {
    case AmatType::integerMatrix:
      data = ints.data();
      break;
    case AmatType::realMatrix:
      data = floats.data();
      break;
    case AmatType::charMatrix:
      data = texts.data();
      break;
    default:
      data = doubles.data();
  }
  ASSERT_EQ(amatPutMatrix(&out, AmatMatrix{s.name.c_str(), s.nrow, s.ncol, s.type, data}), amatOk)
      << amatMessage();
}

void WriteMatrices(const std::string& path, const std::vector<Stored>& matrices,
                   AmatFormat format = AmatFormat::amatBinFormat) {
  AmatPutFile out;
  ASSERT_EQ(amatPutOpen(path.c_str(), format, AmatStorage::binNormal, "", "", "", &out), amatOk);
  for (const Stored& s : matrices) Put(out, s);
  // The checked close is part of the test data being right, since a write that was still buffered
  // can fail as late as here.
  ASSERT_EQ(amatPutCloseChecked(&out), amatOk);
}

// Every matrix of a file as the library reads it (text rows untrimmed).
std::vector<Stored> ReadMatrices(const std::string& path) {
  std::vector<Stored> found;
  AmatGetFile in;
  // An EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &in), amatOk) << amatMessage();
  for (;;) {
    AmatMatrix m;
    const std::int32_t code = amatGetMatrix(&in, &m, AmatType::voidMatrix, nullptr, 0);
    // Both amatOk and amatFailure are taken as a matrix delivered. Any other code ends the loop
    // and has to be amatEndOfFile, so a damaged file shows up as a test failure instead of a short
    // list.
    if (code != amatOk && code != amatFailure) {
      EXPECT_EQ(code, amatEndOfFile) << amatMessage();
      break;
    }
    Stored s{m.name, m.type, m.nrow, m.ncol, {}, {}};
    // Both factors are widened first, so the product is not formed in 32 bits.
    const std::size_t n = std::size_t(m.nrow) * std::size_t(m.ncol);
    if (m.type == AmatType::charMatrix) {
      // Drops the stored width to match what Text builds.
      s.ncol = 0;
      for (std::int32_t i = 0; i < m.nrow; ++i) s.rows.emplace_back(static_cast<char**>(m.data)[i]);
    } else {
      // Every 32-bit integer and every float has an exact double, so widening the elements loses
      // nothing for the comparison.
      for (std::size_t k = 0; k < n; ++k) {
        if (m.type == AmatType::integerMatrix)
          s.values.push_back(static_cast<std::int32_t*>(m.data)[k]);
        if (m.type == AmatType::realMatrix) s.values.push_back(static_cast<float*>(m.data)[k]);
        if (m.type == AmatType::doubleMatrix) s.values.push_back(static_cast<double*>(m.data)[k]);
      }
    }
    found.push_back(s);
    // By now s owns copies of the name, the texts and the numbers, so nothing in found points into
    // the freed matrix.
    amatFreeMatrix(&m);
  }
  amatGetClose(&in);
  return found;
}

std::vector<std::string> NamesOf(const std::vector<Stored>& matrices) {
  std::vector<std::string> names;
  for (const Stored& s : matrices) names.push_back(s.name);
  return names;
}

// A 2 x 3 matrix {{1, 2, 3}, {4, 5, 6}} as the runtime holds it (row-major).
RealArray TwoByThree() {
  RealArray a = RealAllocMatrix(2, 3);
  // Element (i, j) lies at 3 * i + j, so the 4 that begins the second row is data[3].
  for (int k = 0; k < 6; ++k) a.data[k] = k + 1;
  return a;
}

// The little-endian bytes of a version 4 header and name.
std::string Header(std::int32_t type, std::int32_t nrow, std::int32_t ncol,
                   const std::string& name) {
  // Five 32-bit words are followed by the name and its terminator, which the fifth word counts as
  // well. For "M" that word is 2 and the whole header takes 20 + 2 = 22 bytes. Shifting puts the
  // lowest byte first on any host.
  std::string bytes;
  for (std::int32_t v : {type, nrow, ncol, 0, static_cast<std::int32_t>(name.size() + 1)})
    for (int b = 0; b < 4; ++b)
      bytes += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF);
  return bytes + name + '\0';
}
// Copies the doubles as the host stores them, so the result matches the byte order of Header on a
// little-endian host.
std::string DoubleBytes(std::initializer_list<double> values) {
  std::string bytes;
  for (double v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  return bytes;
}

class MatrixFiles : public ExternalTest {
 protected:
  std::string file(const std::string& name) const { return folder / name; }
  // Files in the folder, so that a temporary file left behind shows.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted before tests
    // compare them with a list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(MatrixFiles, RealMatrixFromEveryNumericType) {
  // As 2 x 3 column-major these are the rows {1, 3, 5} and {2, 4, 6}. The runtime holds matrices
  // row-major, so the reader has to reorder them, whichever element type the file has.
  const std::vector<double> columnMajor = {1, 2, 3, 4, 5, 6};
  WriteMatrices(file("m.mat"), {Numeric("i", AmatType::integerMatrix, 2, 3, columnMajor),
                                Numeric("f", AmatType::realMatrix, 2, 3, columnMajor),
                                Doubles("d", 2, 3, columnMajor)});
  for (const char* name : {"i", "f", "d"}) {
    const RealArray a = RealReadMatrix(file("m.mat").c_str(), name, 2, 3);
    ASSERT_EQ(a.ndims, 2);
    EXPECT_EQ(std::vector<double>(a.data, a.data + 6), (std::vector<double>{1, 3, 5, 2, 4, 6}))
        << name;
    const IntegerArray size = ReadMatrixSize(file("m.mat").c_str(), name);
    EXPECT_EQ(std::vector<std::int32_t>(size.data, size.data + 2),
              (std::vector<std::int32_t>{2, 3}));
  }
}

TEST_F(MatrixFiles, RealMatrixRefusals) {
  // Both matrices have two rows. Asking for "t" as 2 x 2 must fail because of its type, and asking
  // for "d" as 2 x 3 because of its columns.
  WriteMatrices(file("m.mat"), {Doubles("d", 2, 2, {1, 2, 3, 4}), Text("t", {"ab", "cd"})});
  const std::string path = file("m.mat");
  EXPECT_EQ(ErrorOf([&] { RealReadMatrix(path.c_str(), "d", 2, 3); }),
            Assertion("rows==amatrix.nrow && cols==amatrix.ncol", "Matrix dimension incorrect"));
  EXPECT_EQ(ErrorOf([&] { RealReadMatrix(path.c_str(), "t", 2, 2); }),
            Assertion("amatrix.type==doubleMatrix || amatrix.type==realMatrix || "
                      "amatrix.type==integerMatrix",
                      "No string matrices allowed"));
  // A name that is not there meets the end of the file first.
  const std::string missing = ErrorOf([&] { RealReadMatrix(path.c_str(), "x", 1, 1); });
  // Only parts of the text are looked for, since the library's own message stands in it beside the
  // failed condition.
  EXPECT_NE(missing.find("End-Of-File reached."), std::string::npos) << missing;
  EXPECT_NE(missing.find("Failed condition: ret<=1"), std::string::npos) << missing;
  const std::string size = ErrorOf([&] { ReadMatrixSize(path.c_str(), "x"); });
  EXPECT_NE(size.find("Failed condition: ret<=1"), std::string::npos) << size;
  const std::string absent = ErrorOf([&] { RealReadMatrix(file("none.mat").c_str(), "d", 2, 2); });
  EXPECT_NE(absent.find("Not possible to open file"), std::string::npos) << absent;
  EXPECT_NE(absent.find("Failed condition: ret==0"), std::string::npos) << absent;
  EXPECT_NE(
      ErrorOf([&] { ListMatrices(file("none.mat").c_str()); }).find("Failed condition: ret==0"),
      std::string::npos);
}

TEST_F(MatrixFiles, ListNamesEveryMatrixWithItsKind) {
  WriteMatrices(file("m.mat"),
                {Numeric("i", AmatType::integerMatrix, 1, 1, {1}), Doubles("d", 1, 2, {1, 2}),
                 Numeric("f", AmatType::realMatrix, 1, 1, {1}), Text("t", {"text  ", "x"})});
  const StringArray list = ListMatrices(file("m.mat").c_str());
  ASSERT_EQ(list.ndims, 2);
  // The sizes are asserted because the next step reads 4 * 2 = 8 cells straight from data. Each
  // row is a name followed by its kind, and float and double matrices both count as "Real".
  ASSERT_EQ(list.dims[0], 4);
  ASSERT_EQ(list.dims[1], 2);
  std::vector<std::string> cells(list.data, list.data + 8);
  EXPECT_EQ(cells,
            (std::vector<std::string>{"i", "Integer", "d", "Real", "f", "Real", "t", "Unknown"}));
  // A text file without matrices lists none.
  WriteFile(file("empty.txt"), "#1\n");
  const StringArray none = ListMatrices(file("empty.txt").c_str());
  // Even without rows the list keeps its two columns.
  EXPECT_EQ(none.dims[0], 0);
  EXPECT_EQ(none.dims[1], 2);
}

// A matrix without elements neither ends a search nor hides what follows.
TEST_F(MatrixFiles, EmptyMatrixHidesNothing) {
  const std::string path = file("m.mat");
  WriteMatrices(path,
                {Doubles("a", 1, 1, {1}), Doubles("e", 0, 0, {}), Doubles("b", 1, 2, {5, 6})});
  // The search for "b" has to pass over "e", which has no data at all.
  const RealArray b = RealReadMatrix(path.c_str(), "b", 1, 2);
  EXPECT_EQ(b.data[1], 6);
  const IntegerArray size = ReadMatrixSize(path.c_str(), "e");
  EXPECT_EQ(size.data[0], 0);
  EXPECT_EQ(size.data[1], 0);
  // A 1 x 2 matrix can be read as a vector, whose length is the dimension that is not 1.
  EXPECT_EQ(RealReadArray(path.c_str(), "b", 1).dims[0], 2);
  EXPECT_EQ(ListMatrices(path.c_str()).dims[0], 3);
  RealArray c = RealAllocMatrix(1, 1);
  c.data[0] = 9;
  // Appending has to carry the empty matrix over too, in its old place between "a" and "b".
  ASSERT_EQ(RealWriteMatrix(path.c_str(), "c", c, 1), 1);
  EXPECT_EQ(NamesOf(ReadMatrices(path)), (std::vector<std::string>{"a", "e", "b", "c"}));
}

TEST_F(MatrixFiles, WriteMatrixAloneIsStoredColumnByColumn) {
  const std::string path = file("m.mat");
  WriteMatrices(path, {Doubles("old", 1, 1, {1})});
  EXPECT_EQ(RealWriteMatrix(path.c_str(), "M", TwoByThree(), 0), 1);
  // Comparing the whole file shows two things at once: "old" is gone, because the last argument 0
  // asks for no appending, and the rows {1, 2, 3}, {4, 5, 6} are stored as the columns 1, 4 then
  // 2, 5 then 3, 6.
  EXPECT_EQ(ReadFile(path), Header(0, 2, 3, "M") + DoubleBytes({1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"m.mat"});
}

TEST_F(MatrixFiles, WriteMatrixWithAppendKeepsEveryOtherMatrix) {
  // The matrix of TwoByThree in column-major order. With first = -1 it differs in one element,
  // which lets a case tell the old "M" from the newly written one.
  const auto M = [](double first) { return Doubles("M", 2, 3, {first, 4, 2, 5, 3, 6}); };
  std::vector<Stored> many;
  for (int k = 0; k < 25; ++k) many.push_back(Doubles("m" + std::to_string(k), 1, 1, {double(k)}));
  std::vector<Stored> manyAfter = many;
  manyAfter.push_back(M(1));
  struct Case {
    const char* what;
    std::vector<Stored> before;  // empty: no file
    std::vector<Stored> after;
    AmatFormat format = AmatFormat::amatBinFormat;
  } cases[] = {
      {"no file yet", {}, {M(1)}},
      {"same name replaced at the end",
       {Doubles("A", 1, 1, {7}), M(-1), Text("B", {"row ", "r"})},
       {Doubles("A", 1, 1, {7}), Text("B", {"row ", "r"}), M(1)}},
      {"more than nineteen", many, manyAfter},
      {"after an empty one",
       {Doubles("A", 1, 1, {7}), Doubles("E", 0, 0, {}),
        Numeric("I", AmatType::integerMatrix, 1, 2, {3, 4})},
       {Doubles("A", 1, 1, {7}), Doubles("E", 0, 0, {}),
        Numeric("I", AmatType::integerMatrix, 1, 2, {3, 4}), M(1)}},
      {"text file rewritten in binary",
       {Doubles("A", 1, 2, {0.5, 0.25})},
       {Doubles("A", 1, 2, {0.5, 0.25}), M(1)},
       AmatFormat::amatTextFormat},
  };
  for (const Case& c : cases) {
    // Each case gets a file of its own, named after it, so no case sees what another has left.
    const std::string path = file(std::string(c.what) + ".mat");
    if (!c.before.empty()) WriteMatrices(path, c.before, c.format);
    EXPECT_EQ(RealWriteMatrix(path.c_str(), "M", TwoByThree(), 1), 1) << c.what;
    // Order counts here: A, M, B becomes A, B, M, as the replaced matrix is dropped from its place
    // and the new one is put last.
    EXPECT_EQ(ReadMatrices(path), c.after) << c.what;
  }
  // One file per case and no more, so a temporary file left by any of the writes would show.
  EXPECT_EQ(folderEntries().size(), std::size(cases));
}

// However it fails, the old file stays as it was and nothing is left open
// or behind.
TEST_F(MatrixFiles, WriteMatrixFailureKeepsTheOldFile) {
  const std::string damaged = file("damaged.mat");
  WriteMatrices(damaged, {Doubles("A", 1, 1, {1}), Doubles("B", 2, 2, {1, 2, 3, 4})});
  // Cut inside the data of B.
  const std::string whole = ReadFile(damaged);
  // The last 8 bytes are the fourth element of B. An append has to copy B, and so meets the cut
  // before it can finish.
  WriteFile(damaged, whole.substr(0, whole.size() - 8));
  const std::string big = file("big.mat");
  WriteMatrices(big, {Doubles("A", 1, 1, {1})});
  const std::string oldDamaged = ReadFile(damaged), oldBig = ReadFile(big);
  // Counted before the failing calls and compared after them, so a file that a failure leaves open
  // is noticed.
  const int open = OpenDescriptors();

  // These failures are reported by the result 0, not by a model error.
  EXPECT_EQ(RealWriteMatrix(damaged.c_str(), "M", TwoByThree(), 1), 0);
  EXPECT_EQ(RealWriteMatrix(file("missing/m.mat").c_str(), "M", TwoByThree(), 0), 0);
  {
    // The new file is buffered whole and fails when it is closed.
    RealArray large = RealAllocMatrix(20, 20);
    // 400 doubles make 3200 bytes, well above the limit of 1000 set next.
    for (int k = 0; k < 400; ++k) large.data[k] = k;
    testsupport::FileSizeLimit limit(1000);
    // Where the limit is not active the writes would succeed, so the checks are left out.
    if (limit.active) {
      EXPECT_EQ(RealWriteMatrix(big.c_str(), "M", large, 1), 0);
      EXPECT_EQ(RealWriteMatrix(big.c_str(), "M", large, 0), 0);
    }
  }
  EXPECT_EQ(ReadFile(damaged), oldDamaged);
  EXPECT_EQ(ReadFile(big), oldBig);
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"big.mat", "damaged.mat"}));
  EXPECT_EQ(OpenDescriptors(), open);

  // A wrong number of dimensions is an error of the call and raises one, unlike the file failures
  // above. The old file must survive this too.
  RealArray vector = RealAllocVector(3);
  EXPECT_EQ(ErrorOf([&] { RealWriteMatrix(big.c_str(), "M", vector, 0); }),
            Assertion("mat.ndims==2", "Only writing of matrices"));
  EXPECT_EQ(ReadFile(big), oldBig);
}

TEST_F(MatrixFiles, WriteVariablesStoresMatricesRowMajor) {
  const std::string path = file("v.mat");
  const RealArray x = TwoByThree();
  // After the count, each variable is given by name, type, number of dimensions and value. With
  // dimensions the value is a pointer to the array record; with 0 it is the scalar itself, passed
  // by value. Nothing checks these arguments at compile time, so their types and order must be
  // right.
  WriteVariables(path.c_str(), 4, "x", RealVariable, 2, &x, "i", IntegerVariable, 0, 7, "r",
                 RealVariable, 0, 2.5, "s", StringVariable, 0, "hi");
  // The elements as the array holds them, under 2 rows and 3 columns.
  const std::string bytes = ReadFile(path);
  // RealWriteMatrix stores the same array as 1, 4, 2, 5, 3, 6. Here the elements keep their order
  // in memory, so a reader that takes the file as column-major sees other rows than the array had.
  const std::string matrix = Header(0, 2, 3, "x") + DoubleBytes({1, 2, 3, 4, 5, 6});
  ASSERT_GE(bytes.size(), matrix.size());
  EXPECT_EQ(bytes.substr(0, matrix.size()), matrix);
  EXPECT_EQ(ReadMatrices(path),
            (std::vector<Stored>{Doubles("x", 2, 3, {1, 2, 3, 4, 5, 6}),
                                 Numeric("i", AmatType::integerMatrix, 1, 1, {7}),
                                 Doubles("r", 1, 1, {2.5}), Text("s", {"hi"})}));
  // Scalars are stored as 1 x 1 matrices, and the scalar readers insist on exactly one element;
  // "x" with its six is refused below.
  EXPECT_EQ(IntegerReadScalar(path.c_str(), "i"), 7);
  EXPECT_EQ(RealReadScalar(path.c_str(), "r"), 2.5);
  EXPECT_STREQ(StringReadScalar(path.c_str(), "s"), "hi");
  EXPECT_EQ(ErrorOf([&] { RealReadScalar(path.c_str(), "x"); }),
            Assertion("RealNrElements(a)==1", "scalar requires exactly one element"));
}

TEST_F(MatrixFiles, WrittenArraysReadBack) {
  const std::string path = file("v.mat");
  const std::int32_t cube[3] = {2, 3, 4};
  RealArray x = RealAllocDims(3, cube);
  // Multiples of 0.5 are exact in binary, so the values read back can be compared for equality.
  for (int k = 0; k < 24; ++k) x.data[k] = 0.5 * k;
  IntegerArray b = IntegerAllocMatrix(2, 2);
  for (int k = 0; k < 4; ++k) b.data[k] = k + 1;  // {{1, 2}, {3, 4}}
  StringArray s = StringAllocVector(2);
  s.data[0] = "a  ";
  s.data[1] = "bcd";
  StringArray grid = StringAllocMatrix(2, 2);
  for (int k = 0; k < 4; ++k) grid.data[k] = "g";
  WriteVariables(path.c_str(), 4, "x", RealVariable, 3, &x, "b", IntegerVariable, 2, &b, "s",
                 StringVariable, 1, &s, "grid", StringVariable, 2, &grid);

  // The expected file shows when a size matrix is added. "x" has three dimensions and is flattened
  // to 24 x 1, so "x.size" goes before it. "grid" needs one with only two, as each string fills a
  // row of the text matrix. "b" and "s" fit a matrix as they are.
  std::vector<double> halves;
  for (int k = 0; k < 24; ++k) halves.push_back(0.5 * k);
  EXPECT_EQ(
      ReadMatrices(path),
      (std::vector<Stored>{
          Numeric("x.size", AmatType::integerMatrix, 3, 1, {2, 3, 4}), Doubles("x", 24, 1, halves),
          Numeric("b", AmatType::integerMatrix, 2, 2, {1, 2, 3, 4}), Text("s", {"a  ", "bcd"}),
          Numeric("grid.size", AmatType::integerMatrix, 2, 1, {2, 2}),
          Text("grid", {"g", "g", "g", "g"})}));

  // The three dimensions come from "x.size", since the 24 x 1 matrix alone no longer tells them.
  const RealArray xBack = RealReadArray(path.c_str(), "x", 3);
  ASSERT_EQ(xBack.ndims, 3);
  EXPECT_EQ(std::vector<std::int32_t>(xBack.dims, xBack.dims + 3),
            (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(std::vector<double>(xBack.data, xBack.data + 24), halves);
  // Reading as an array keeps the stored order, which undoes what WriteVariables did and gives
  // {{1, 2}, {3, 4}} again.
  const IntegerArray bBack = IntegerReadArray(path.c_str(), "b", 2);
  EXPECT_EQ(std::vector<std::int32_t>(bBack.data, bBack.data + 4),
            (std::vector<std::int32_t>{1, 2, 3, 4}));
  // Read as a matrix, the row-major elements show the transpose.
  const RealArray bMatrix = RealReadMatrix(path.c_str(), "b", 2, 2);
  // The file has 1, 2, 3, 4, taken as the columns {1, 2} and {3, 4}; row by row that is 1, 3, 2,
  // 4.
  EXPECT_EQ(std::vector<double>(bMatrix.data, bMatrix.data + 4), (std::vector<double>{1, 3, 2, 4}));
  // Text rows keep their trailing blanks.
  const StringArray sBack = StringReadArray(path.c_str(), "s", 1);
  ASSERT_EQ(sBack.dims[0], 2);
  EXPECT_STREQ(sBack.data[0], "a  ");
  EXPECT_STREQ(sBack.data[1], "bcd");
}

TEST_F(MatrixFiles, ArrayReadRefusals) {
  const std::string path = file("v.mat");
  WriteMatrices(path, {Doubles("row", 1, 4, {1, 2, 3, 4}), Doubles("square", 2, 2, {1, 2, 3, 4}),
                       Text("t", {"x"})});
  // One row of four passes as a vector because just one dimension differs from 1. The 2 x 2 matrix
  // below has two such dimensions and is refused.
  const RealArray row = RealReadArray(path.c_str(), "row", 1);
  ASSERT_EQ(row.ndims, 1);
  EXPECT_EQ(row.dims[0], 4);
  // Points into path, which therefore must not change while the cases below run.
  const char* p = path.c_str();
  const std::string readFailed = Assertion("found", "Read of matrix failed");
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string error;
  } cases[] = {
      {"vector of a square", [&] { RealReadArray(p, "square", 1); },
       Assertion("!found_non_one", "vector requires exactly one vector non-unit dimension")},
      {"no dimensions", [&] { RealReadArray(p, "row", 0); },
       Assertion("(ndims >= 1)", "Current version can only read scalars, vectors, and matrices")},
      {"string matrix of two", [&] { StringReadArray(p, "t", 2); },
       Assertion("(ndims<=1)&&(ndims>=1)", "Current version can only read scalars and vectors")},
      {"integer of doubles", [&] { IntegerReadArray(p, "row", 2); },
       Assertion("amatrix.type==integerMatrix", "Integer matrix required")},
      {"strings of doubles", [&] { StringReadArray(p, "row", 1); },
       Assertion("amatrix.type == charMatrix", "Only string matrices allowed")},
      {"reals of text", [&] { RealReadArray(p, "t", 2); },
       Assertion("amatrix.type==doubleMatrix || amatrix.type==realMatrix || "
                 "amatrix.type==integerMatrix",
                 "No string matrices allowed")},
      // The Integer reader ends its search quietly at the end of the file.
      {"integer not there", [&] { IntegerReadArray(p, "none", 2); }, readFailed},
      {"no file", [&] { RealReadArray(file("none.mat").c_str(), "row", 2); }, readFailed},
      {"no file for strings", [&] { StringReadArray(file("none.mat").c_str(), "t", 1); },
       readFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
  // The Real reader, in contrast to the Integer one in the table, reports a missing name as a
  // failed read at the end of the file.
  const std::string missing = ErrorOf([&] { RealReadArray(p, "none", 2); });
  EXPECT_NE(missing.find("Failed condition: ret<=1"), std::string::npos) << missing;
}

// Size matrices that do not describe the array, and names too long for one.
TEST_F(MatrixFiles, HostileSizeMatrices) {
  const std::string path = file("h.mat");
  // 24 elements, to agree with the sizes 2 * 3 * 4.
  std::vector<double> elements(24, 1.0);
  const auto sizes = [](std::vector<double> s) {
    // The count is taken in a statement of its own. Inside the call below, the vector might
    // already have been moved from when its size was read, as the order of arguments is not fixed.
    const auto n = static_cast<std::int32_t>(s.size());
    return Numeric("x.size", AmatType::integerMatrix, n, 1, std::move(s));
  };
  const std::string incorrect = "Matrix dimension incorrect";
  // Each case breaks one rule. 2 * 3 * 5 is 30 and not 24. (-2) * (-3) * 4 is 24 again, so the
  // product alone would let it through and each size has to be checked. Sizes stored as doubles
  // are refused even with the right numbers, and sizes that come after the array are too late to
  // be used.
  struct Case {
    const char* what;
    std::vector<Stored> matrices;
    std::string error;
  } cases[] = {
      {"product differs",
       {sizes({2, 3, 5}), Doubles("x", 24, 1, elements)},
       Assertion("DimensionProduct(sizes)==amatrix.nrow*amatrix.ncol", incorrect)},
      {"negative sizes",
       {sizes({-2, -3, 4}), Doubles("x", 24, 1, elements)},
       Assertion("size(k)>=0", incorrect)},
      {"sizes not integer",
       {Doubles("x.size", 3, 1, {2, 3, 4}), Doubles("x", 24, 1, elements)},
       Assertion("amatrix.type == integerMatrix", "Integer matrix required")},
      {"sizes after the array",
       {Doubles("x", 24, 1, elements), sizes({2, 3, 4})},
       Assertion("sizesRead", "Size matrix required before the array")},
  };
  for (const Case& c : cases) {
    // The same file is written anew for each case, so only the matrices of that case are in it.
    WriteMatrices(path, c.matrices);
    EXPECT_EQ(ErrorOf([&] { RealReadArray(path.c_str(), "x", 3); }), c.error) << c.what;
  }

  // Three dimensions are needed to bring in a size matrix, even though the array has a single
  // element.
  const std::int32_t cube[3] = {1, 1, 1};
  RealArray x = RealAllocDims(3, cube);
  x.data[0] = 1;
  // The 6 is ".size" with its terminator. By the limit of 200 in the message below, a name of 194
  // characters just fits and one of 195 does not.
  const std::string longest(SizeMatrixNameSize - 6, 'n');
  const std::string tooLong = longest + "n";
  WriteVariables(path.c_str(), 1, longest.c_str(), RealVariable, 3, &x);
  EXPECT_EQ(RealReadArray(path.c_str(), longest.c_str(), 3).data[0], 1);
  EXPECT_EQ(ErrorOf([&] { WriteVariables(path.c_str(), 1, tooLong.c_str(), RealVariable, 3, &x); }),
            Assertion("ret==0", "Write of matrix must succeed"));
  EXPECT_EQ(ErrorOf([&] { RealReadArray(path.c_str(), tooLong.c_str(), 3); }),
            Assertion("strlen(matrixName)+6<=200", "Matrix name too long for its size matrix"));
}

// A cut file gives the library's message; nothing stays open.
TEST_F(MatrixFiles, CutFilesLeaveNothingOpen) {
  const std::string path = file("cut.mat");
  WriteMatrices(path, {Doubles("a", 1, 1, {1}), Doubles("b", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})});
  const std::string whole = ReadFile(path);
  // The data of "b" is 9 * 8 = 72 bytes at the end of the file. Cutting 20 leaves 52, which is six
  // whole elements and half of the seventh.
  WriteFile(path, whole.substr(0, whole.size() - 20));
  const char* p = path.c_str();
  const int open = OpenDescriptors();
  // ReadMatrixSize is among them although it returns only the sizes: it too fails on the missing
  // elements.
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { RealReadMatrix(p, "b", 3, 3); }, [&] { ReadMatrixSize(p, "b"); },
           [&] { RealReadArray(p, "b", 2); }, [&] { StringReadArray(p, "b", 1); }}) {
    const std::string error = ErrorOf(call);
    EXPECT_NE(error.find("Failed condition: ret<=1"), std::string::npos) << error;
    EXPECT_NE(error.find("numeric data of matrix \"b(3,3)\""), std::string::npos) << error;
  }
  // The Integer reader gives up its search without the library's message, so its error is the same
  // as for a name that is not there.
  EXPECT_EQ(ErrorOf([&] { IntegerReadArray(p, "b", 2); }),
            Assertion("found", "Read of matrix failed"));
  // What comes before the cut is listed.
  const StringArray list = ListMatrices(p);
  // Listing a cut file raises no error; it stops at the matrix that cannot be read.
  ASSERT_EQ(list.dims[0], 1);
  EXPECT_STREQ(list.data[0], "a");
  EXPECT_EQ(RealReadScalar(p, "a"), 1);
  // The errors above leave their readers by an exception, and each reader has to close its file on
  // that way out as well.
  EXPECT_EQ(OpenDescriptors(), open);
}

TEST_F(MatrixFiles, WriteVariablesFailures) {
  const std::string path = file("v.mat");
  // The baseline for the check further down, which covers failures during writing, opening and
  // closing.
  const int open = OpenDescriptors();
  const std::string mustSucceed = Assertion("ret==0", "Write of matrix must succeed");
  EXPECT_EQ(ErrorOf([&] { WriteVariables(path.c_str(), 1, "q", 2, 0, 1.0); }), mustSucceed);
  const RealArray x = TwoByThree();
  // The record has two dimensions, the description claims one.
  EXPECT_EQ(ErrorOf([&] { WriteVariables(path.c_str(), 1, "x", RealVariable, 1, &x); }),
            mustSucceed);
  // With no variables to write, the open is the only step that can fail here.
  EXPECT_EQ(ErrorOf([&] { WriteVariables(file("missing/v.mat").c_str(), 0); }),
            Assertion("false", "failed to open output file"));
  {
    // Small enough to stay buffered until the close, which then fails.
    testsupport::FileSizeLimit limit(40);
    // The file would take 22 bytes for header and name and 48 for the elements, 70 in all and so
    // above the limit of 40.
    if (limit.active) {
      EXPECT_EQ(ErrorOf([&] { WriteVariables(path.c_str(), 1, "x", RealVariable, 2, &x); }),
                mustSucceed);
    }
  }
  EXPECT_EQ(OpenDescriptors(), open);
  AmatPutFile out;
  ASSERT_EQ(amatPutOpen(path.c_str(), AmatFormat::amatBinFormat, AmatStorage::binNormal, "", "", "",
                        &out),
            amatOk);
  const std::int32_t sizes[2] = {2, 5};
  // 194 characters, ".size" and the terminator fill exactly 200.
  EXPECT_EQ(WriteSizeMatrix(&out, 2, sizes, std::string(194, 'n').c_str()), amatOk);
  // One character more is refused before anything is written, as the file read below holds only
  // the first size matrix and still ends properly.
  EXPECT_EQ(WriteSizeMatrix(&out, 2, sizes, std::string(195, 'n').c_str()), amatFailure);
  ASSERT_EQ(amatPutCloseChecked(&out), amatOk);
  EXPECT_EQ(ReadMatrices(path),
            (std::vector<Stored>{
                Numeric(std::string(194, 'n') + ".size", AmatType::integerMatrix, 2, 1, {2, 5})}));
}

}  // namespace
