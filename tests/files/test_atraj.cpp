// Trajectory result files: the matrices in file order, the data matrix that
// grows by rows, what is freed when, the text form of the signal table, and
// the failures, including a full device.
#include <cstdlib>
#include <cstring>

#include "files/atraj.hpp"
#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

// std::copy assigns into raw malloc storage, so T has to be a plain number type. The caller owns
// the block; fill hands it to a matrix and does not free it itself.
template <typename T>
T* heapCopy(std::initializer_list<T> values) {
  auto* data = static_cast<T*>(std::malloc(values.size() * sizeof(T)));
  std::copy(values.begin(), values.end(), data);
  return data;
}

// Two levels of allocation: the pointer array and one strdup copy for each row, so no string
// literal is handed on. The array has no end marker, so the row count has to be passed beside it,
// as fill does with 1.
char** heapRows(std::initializer_list<const char*> rows) {
  auto** texts = static_cast<char**>(std::malloc(rows.size() * sizeof(char*)));
  std::size_t k = 0;
  for (const char* row : rows) texts[k++] = strdup(row);
  return texts;
}

// A trajectory as the result writer fills it: the signal "Time", "data_1"
// with the start time and 1e-9, and every further data matrix one column.
void fill(Atraj* traj) {
  // The column count of a text matrix is given as 0 here, because the file's width comes from the
  // longest row: TextSignalTable expects name(1,4) for "Time" and description(1,15) for "Time in
  // seconds".
  amatSetMatrix(traj->name.name, 1, 0, AmatType::charMatrix, heapRows({"Time"}), &traj->name);
  amatSetMatrix(traj->description.name, 1, 0, AmatType::charMatrix, heapRows({"Time in seconds"}),
                &traj->description);
  // The row read as a signal entry: 0 makes "Time" the abscissa of all data matrices, 1 is its
  // column, 0 asks for linear interpolation and -1 leaves it undefined outside the time range.
  amatSetMatrix(traj->info.name, 1, 4, AmatType::integerMatrix,
                heapCopy<std::int32_t>({0, 1, 0, -1}), &traj->info);
  amatSetMatrix(traj->data[0].name, 2, 1, AmatType::realMatrix, heapCopy<float>({0.0f, 1e-9f}),
                &traj->data[0]);
  // Starts at 1 because data[0] is set above. The -1 in a matrix that later grows by rows does not
  // reach the file: three rows put give three rows read back.
  for (std::int32_t i = 1; i < traj->nData; ++i)
    amatSetMatrix(traj->data[i].name, 1, 1, AmatType::realMatrix, heapCopy<float>({-1.0f}),
                  &traj->data[i]);
}

// Holds one trajectory per test, which the test initialises itself.
class Atrajectory : public ScratchFolder {
 protected:
  // Runs also when an ASSERT leaves the test early or the test is skipped, so atrajFree has to
  // cope with a trajectory that was never initialised or is partly written.
  void TearDown() override {
    atrajFree(&traj_);
    ScratchFolder::TearDown();
  }
  // Names of the matrices after the class matrix; one without elements
  // counts as read.
  std::vector<std::string> names(const std::string& file) {
    AmatGetFile in;
    EXPECT_EQ(amatGetOpen(file.c_str(), "Atrajectory", "1.1", &in), amatOk) << amatMessage();
    std::vector<std::string> found;
    std::int32_t code;
    AmatMatrix m;
    // m has to be freed in each pass: a name left in it would be taken as the name required of the
    // next matrix, and the read would end in a mismatch. A code other than these two ends the
    // loop, and the check below then insists that it was the end of the file.
    while ((code = amatGetMatrixNext(&in, &m)) == amatOk || code == amatFailure) {
      found.emplace_back(m.name);
      amatFreeMatrix(&m);
    }
    EXPECT_EQ(code, amatEndOfFile) << amatMessage();
    amatGetClose(&in);
    return found;
  }
  Atraj traj_;
};

// Follows a whole run: initialise, fill, open, put rows, close, then read everything back from the
// binary file.
TEST_F(Atrajectory, ResultFileOfTheResultWriter) {
  ASSERT_EQ(atrajInit(&traj_, 2, 0), amatOk);
  EXPECT_EQ(traj_.evalMode, 201);
  fill(&traj_);
  const std::string file = path("result.mat");
  AmatPutFile out;
  // The index 1 counts from zero, so it selects data[1], named "data_2", as the growing matrix;
  // data_1 before it is written in full by the open.
  ASSERT_EQ(atrajPutOpen(file.c_str(), &traj_, 1, AmatFormat::amatBinFormat, &out), amatOk);
  // Each row is a span of one value because data_2 was set up with one column.
  for (float t : {0.0f, 0.5f, 1.0f}) {
    ASSERT_EQ(atrajPutRow(&out, std::span<const float>(&t, 1)), amatOk);
  }
  ASSERT_EQ(atrajPutClose(&out, &traj_, 1), amatOk);
  EXPECT_EQ(out.stream, nullptr);
  // The data written are freed; the names stay for the next run.
  EXPECT_EQ(traj_.data[0].data, nullptr);
  EXPECT_STREQ(traj_.data[1].name, "data_2");

  AmatGetFile in;
  ASSERT_EQ(amatGetOpen(file.c_str(), "Atrajectory", "1.1", &in), amatOk);
  // The flag agrees with "binTrans" in the last row of the class matrix.
  EXPECT_EQ(in.transposed, 1);
  // The third row is the place of the class comment. None was set, so a single blank stands there;
  // WrittenWholeAndClosed finds its "a run" in the same row.
  EXPECT_EQ(charRows(in.classMatrix),
            (std::vector<std::string>{"Atrajectory", "1.1", " ", "binTrans"}));
  amatGetClose(&in);
  ReadBack back(file, "Atrajectory");
  ASSERT_EQ(back.matrices.size(), 5u) << amatMessage();
  EXPECT_EQ(charRows(back.matrices[0]), std::vector<std::string>{"Time"});
  EXPECT_EQ(charRows(back.matrices[1]), std::vector<std::string>{"Time in seconds"});
  const AmatMatrix& info = back.matrices[2];
  ASSERT_EQ(info.ncol, 4);
  const std::int32_t table[4] = {0, 1, 0, -1};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(element<std::int32_t>(info, 0, j), table[j]);
  const AmatMatrix& first = back.matrices[3];
  ASSERT_EQ(first.nrow, 2);
  // Exact equality holds because the binary format keeps the float's bits; the text form of the
  // same value is 9.9999997E-10.
  EXPECT_EQ(element<float>(first, 1, 0), 1e-9f);
  const AmatMatrix& times = back.matrices[4];
  // Three rows, not four: the value -1 from fill is replaced by the rows put, 0, 0.5 and 1.
  ASSERT_EQ(times.nrow, 3);
  ASSERT_EQ(times.ncol, 1);
  EXPECT_EQ(element<float>(times, 2, 0), 1.0f);
}

TEST_F(Atrajectory, MatricesAfterTheGrowingOneFollowIt) {
  ASSERT_EQ(atrajInit(&traj_, 3, 0), amatOk);
  fill(&traj_);
  const std::string file = path("three.mat");
  AmatPutFile out;
  ASSERT_EQ(atrajPutOpen(file.c_str(), &traj_, 1, AmatFormat::amatBinFormat, &out), amatOk);
  // Until the close, data_3 is not in the file: data_2 is its last matrix.
  const float t = 2.0f;
  ASSERT_EQ(atrajPutRow(&out, std::span<const float>(&t, 1)), amatOk);
  // The file is read while out is still open, so the row just put and a matching row count must
  // already be on disk before the close.
  EXPECT_EQ(names(file),
            (std::vector<std::string>{"name", "description", "dataInfo", "data_1", "data_2"}));
  ASSERT_EQ(atrajPutClose(&out, &traj_, 1), amatOk);
  EXPECT_EQ(names(file), (std::vector<std::string>{"name", "description", "dataInfo", "data_1",
                                                   "data_2", "data_3"}));
  // What was written up to and including the growing matrix is freed, while data_3, written by the
  // close, keeps its data until TearDown.
  EXPECT_EQ(traj_.data[0].data, nullptr);
  EXPECT_EQ(traj_.data[1].data, nullptr);
  EXPECT_NE(traj_.data[2].data, nullptr);
}

TEST_F(Atrajectory, WrittenWholeAndClosed) {
  struct Case {
    std::int32_t nData, rowIndex;
    const char* order;
  };
  // None of these indices selects an existing matrix, so nothing grows. -1 also asks for the
  // untransposed order "binNormal", whereas an index equal to nData, 2 of 2 or 0 of 0, keeps
  // "binTrans".
  for (const Case& c : {Case{2, -1, "binNormal"}, Case{2, 2, "binTrans"}, Case{0, 0, "binTrans"}}) {
    SCOPED_TRACE(c.rowIndex);
    atrajFree(&traj_);
    ASSERT_EQ(atrajInit(&traj_, c.nData, 1), amatOk);
    // The name matrix has no rows, and description and info are never filled. All three must still
    // appear in the file, which is why names accepts amatFailure as a matrix read.
    amatSetMatrix(traj_.name.name, 0, 0, AmatType::charMatrix, nullptr, &traj_.name);
    for (std::int32_t i = 0; i < c.nData; ++i)
      amatSetMatrix(traj_.data[i].name, 1, 2, AmatType::doubleMatrix, heapCopy<double>({1.0, 2.0}),
                    &traj_.data[i]);
    traj_.classComment = strdup("a run");
    const std::string file = path("whole.mat");
    AmatPutFile out;
    ASSERT_EQ(atrajPutOpen(file.c_str(), &traj_, c.rowIndex, AmatFormat::amatBinFormat, &out),
              amatOk);
    // With nothing left to grow, the open has already closed the file, so no atrajPutRow or
    // atrajPutClose follows.
    EXPECT_EQ(out.stream, nullptr);
    AmatGetFile in;
    ASSERT_EQ(amatGetOpen(file.c_str(), "Atrajectory", "1.1", &in), amatOk);
    EXPECT_EQ(charRows(in.classMatrix)[2], "a run");
    EXPECT_EQ(charRows(in.classMatrix)[3], c.order);
    amatGetClose(&in);
    std::vector<std::string> expected = {"name", "description", "dataInfo"};
    for (std::int32_t i = 1; i <= c.nData; ++i) expected.push_back("data_" + std::to_string(i));
    EXPECT_EQ(names(file), expected);
  }
}

TEST_F(Atrajectory, TextSignalTable) {
  ASSERT_EQ(atrajInit(&traj_, 2, 0), amatOk);
  fill(&traj_);
  const std::string file = path("result.txt");
  AmatPutFile out;
  ASSERT_EQ(atrajPutOpen(file.c_str(), &traj_, 1, AmatFormat::amatTextFormat, &out), amatOk);
  const float t = 0.25f;
  ASSERT_EQ(atrajPutRow(&out, std::span<const float>(&t, 1)), amatOk);
  ASSERT_EQ(atrajPutClose(&out, &traj_, 1), amatOk);
  // The signal table is written with its legend, and each row ends in a comment holding the
  // signal's name, here "Time".
  const std::string table =
      "\n"
      "# Matrix with 4 columns defining the data of the signals:\n"
      "#\n"
      "# dataInfo(i,1)=    j: name i data is stored in matrix \"data_j\".\n"
      "#                      (1,1)=0, means that name(1) is used as abscissa\n"
      "#                      for ALL data matrices!\n"
      "#\n"
      "# dataInfo(i,2)=    k: name i data is stored in column abs(k) of matrix\n"
      "#                      data_j with sign(k) used as sign.\n"
      "#\n"
      "# dataInfo(i,3)=    0: Linear interpolation of the column data\n"
      "#              = 1..4: Piecewise convex hermite spline interpolation\n"
      "#                      of the column data. Curve is differentiable upto\n"
      "#                      order 1..4. The spline is defined by a polygon.\n"
      "#                      It touches the polygon in the middle of every segment\n"
      "#                      and at the beginning and final point. Between such\n"
      "#                      points the spline is convex. The polygon is also the\n"
      "#                      convex envelope of the spline.\n"
      "#\n"
      "# dataInfo(i,4)=   -1: name i is not defined outside of the defined time range\n"
      "#              =    0: Keep first/last value outside of time range\n"
      "#              =    1: Linear interpolation through first/last two points outside\n"
      "#                      of time range.\n"
      "#\n"
      "int dataInfo(1,4)\n"
      "  0  1  0 -1   # Time\n"
      "\n";
  // The declaration of the growing data_2 is padded with 30 blanks, one in the literal and 29
  // added, while that of data_1 ends at the bracket. The reader ignores text after the bracket.
  // Numbers fill 15 characters, the lone 0 included.
  const std::string expected =
      "#1\nchar Aclass(3,11)\nAtrajectory\n1.1\n \n\n"
      "char name(1,4)\nTime\n\n"
      "char description(1,15)\nTime in seconds\n\n" +
      table +
      "float data_1(2,1)\n       0       \n  9.9999997E-10\n\n"
      "float data_2(1,1) " +
      std::string(29, ' ') + "\n  2.5000000E-01\n\n";
  EXPECT_EQ(readText(file), expected);
  EXPECT_EQ(names(file),
            (std::vector<std::string>{"name", "description", "dataInfo", "data_1", "data_2"}));
}

TEST_F(Atrajectory, ArgumentsRefused) {
  EXPECT_EQ(atrajInit(nullptr, 2, 0), amatOk);
  EXPECT_EQ(atrajInit(&traj_, -1, 0), amatFailure);
  EXPECT_STREQ(amatMessage(), "Input argument nData=-1 of function atrajInit must be >= 0.\n");
  // The last argument selects the matrix type of the data, from 0 to 3; 3 gives doubleRowMatrix
  // below.
  EXPECT_EQ(atrajInit(&traj_, 2, 4), amatFailure);  // no fifth precision
  EXPECT_EQ(traj_.data, nullptr);
  ASSERT_EQ(atrajInit(&traj_, 2, 3), amatOk);
  EXPECT_EQ(traj_.data[1].type, AmatType::doubleRowMatrix);
  // Remembers the array to show that a refused resize leaves the existing matrices in place
  // instead of freeing or replacing them.
  AmatMatrix* before = traj_.data;
  EXPECT_EQ(atrajResize(&traj_, 3, 0), amatFailure);
  EXPECT_STREQ(amatMessage(), "traj->nData (=2) of function atrajResize must be zero.\n");
  EXPECT_EQ(traj_.data, before);
  EXPECT_EQ(atrajResize(&traj_, -2, 0), amatFailure);
  EXPECT_STREQ(amatMessage(), "Input argument nDataNew=-2 of function atrajResize must be >= 0.\n");
  AmatPutFile out;
  EXPECT_EQ(atrajPutOpen(path("x").c_str(), nullptr, 1, AmatFormat::amatBinFormat, &out),
            amatFailure);
  EXPECT_STREQ(amatMessage(), "Unexpected null-pointer");
  EXPECT_EQ(
      atrajPutOpen(path("no/such/folder").c_str(), &traj_, 1, AmatFormat::amatBinFormat, &out),
      amatFailure);
  expectMessageStart("Error opening file");
}

TEST_F(Atrajectory, FullDevice) {
  // Opening /dev/full succeeds and writes to it fail with "no space left", so the error shows up
  // when buffered output is flushed, not at the open.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no full device";
  ASSERT_EQ(atrajInit(&traj_, 2, 0), amatOk);
  fill(&traj_);
  AmatPutFile out;
  // Written whole: the close fails. Growing: the flush before the run fails.
  EXPECT_EQ(atrajPutOpen("/dev/full", &traj_, -1, AmatFormat::amatBinFormat, &out), amatFailure);
  expectMessageStart("Error when closing file \"/dev/full\"");
  // A failed open leaves no stream behind, so the caller has nothing to close.
  EXPECT_EQ(out.stream, nullptr);
  EXPECT_EQ(atrajPutOpen("/dev/full", &traj_, 1, AmatFormat::amatBinFormat, &out), amatFailure);
  expectMessageStart("Error when writing file \"/dev/full\"");
  EXPECT_EQ(out.stream, nullptr);
}

}  // namespace
}  // namespace velkor::test
