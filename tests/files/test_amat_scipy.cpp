// Binary matrix files against an independent reader and writer (SciPy's
// version 4 files): every matrix type in both storage orders and a result
// file go out, SciPy's own files come in. The values follow the formulas of
// scipy_check.py; the test is skipped where no Python with SciPy is found.
#include <cstdlib>

#include "files/atraj.hpp"
#include "support/system.hpp"
#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

// Exchanges binary matrix files with SciPy in both directions. For writing, value formulas fill
// matrices in column-major or row-pointer form, the fixture writes them with the library, and the
// Python script, run as a child process in mode "check", compares them with the same formulas. For
// reading, the script runs first in mode "write" and leaves scipy.mat in the scratch folder, which
// the library then reads. The folder is the only channel for the files, and the script's exit code
// reports its verdict.
std::int32_t integerValue(int i, int j) { return (10 * i + j) * ((i + j) % 2 == 0 ? 1 : -1); }
// Calculated in double and rounded to float once at the end; element (1,2) gives 0.25 * 12 + 0.1 =
// 3.1. Rounding in another order could change the last bit.
float realValue(int i, int j) { return static_cast<float>(0.25 * (10 * i + j) + 0.1); }
// The divisor is at least 1 for indices from zero; element (1,1) gives 1/12, which has no exact
// binary form and so tests all digits.
double doubleValue(int i, int j) { return 1.0 / (1 + 10 * i + j); }

// The column loop is the outer one, so the row index runs fastest and element (i,j) lands at i + j
// * nrow, as the matrix records expect.
template <typename T, typename F>
std::vector<T> columnMajor(int nrow, int ncol, F value) {
  std::vector<T> data;
  for (int j = 0; j < ncol; ++j)
    for (int i = 0; i < nrow; ++i) data.push_back(value(i, j));
  return data;
}

// Each row gets a buffer of its own, so that its data pointer can serve as a row pointer.
template <typename T, typename F>
std::vector<std::vector<T>> rowsOf(int nrow, int ncol, F value) {
  std::vector<std::vector<T>> rows(nrow);
  for (int i = 0; i < nrow; ++i)
    for (int j = 0; j < ncol; ++j) rows[i].push_back(value(i, j));
  return rows;
}

class AmatScipy : public ScratchFolder {
 protected:
  // The base class runs first, as path needs the folder. TearDown still runs after a skip and
  // removes it.
  void SetUp() override {
    ScratchFolder::SetUp();
    if (std::string(SCIPY_PYTHON).empty()) GTEST_SKIP() << "no Python with SciPy";
  }
  // Runs the script; its output in `output`, its exit code returned.
  int run(const char* mode, std::string* output) {
    const std::string log = path("python.log");
    // path("") yields the folder with a slash at its end. Standard error is joined to the log
    // after the redirection, so a Python traceback ends up in the test's message.
    const std::string command = std::string("'") + SCIPY_PYTHON + "' '" + SCIPY_CHECK_SCRIPT +
                                "' " + mode + " '" + path("") + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    *output = readBytes(log);
    // std::system returns a status in the system's encoding, from which the exit code has to be
    // extracted.
    return testsupport::ExitCodeOf(status);
  }
  void writeTypes(const char* file, AmatStorage storage, const char* className) {
    AmatPutFile out;
    ASSERT_EQ(amatPutOpen(path(file).c_str(), AmatFormat::amatBinFormat, storage, className, "1.1",
                          "transposed", &out),
              amatOk);
    // Column by column this is 0, -10, -1, 11, 2, -12: the sign is negative where i + j is odd.
    auto i = columnMajor<std::int32_t>(2, 3, integerValue);
    auto f = columnMajor<float>(3, 2, realValue);
    auto d = columnMajor<double>(2, 2, doubleValue);
    const char* text[3] = {"ab", "c", "hello"};
    // These vectors own the row values and must outlive the pointer arrays made from them below.
    auto rf = rowsOf<float>(2, 3, realValue);
    auto rd = rowsOf<double>(3, 2, doubleValue);
    float* realRows[2] = {rf[0].data(), rf[1].data()};
    double* doubleRows[3] = {rd[0].data(), rd[1].data(), rd[2].data()};
    for (const AmatMatrix& m : {AmatMatrix{"i", 2, 3, AmatType::integerMatrix, i.data()},
                                AmatMatrix{"f", 3, 2, AmatType::realMatrix, f.data()},
                                AmatMatrix{"d", 2, 2, AmatType::doubleMatrix, d.data()},
                                AmatMatrix{"c", 3, 0, AmatType::charMatrix, text},
                                AmatMatrix{"rf", 2, 3, AmatType::realRowMatrix, realRows},
                                AmatMatrix{"rd", 3, 2, AmatType::doubleRowMatrix, doubleRows}})
      ASSERT_EQ(amatPutMatrix(&out, m), amatOk) << amatMessage();
    // The checked close reports errors of the last flush, which would otherwise appear only as a
    // damaged file in the script.
    ASSERT_EQ(amatPutCloseChecked(&out), amatOk);
  }
  void writeResult() {
    Atraj traj;
    ASSERT_EQ(atrajInit(&traj, 2, 0), amatOk);
    // The texts and their array are heap copies, because the trajectory record holds on to them
    // until atrajFree.
    const auto rows = [](std::initializer_list<const char*> texts) {
      auto** array = static_cast<char**>(std::malloc(texts.size() * sizeof(char*)));
      std::size_t k = 0;
      for (const char* t : texts) array[k++] = strdup(t);
      return array;
    };
    // The record's present name is passed back in, so that only shape, type and data change.
    amatSetMatrix(traj.name.name, 2, 0, AmatType::charMatrix, rows({"Time", "Twice"}), &traj.name);
    amatSetMatrix(traj.description.name, 2, 0, AmatType::charMatrix,
                  rows({"Time in seconds", "Two times the time"}), &traj.description);
    auto* info = static_cast<std::int32_t*>(std::malloc(8 * sizeof(std::int32_t)));
    // Element (i,j) is table[i + 2 * j]: row 1 takes indices 1, 3, 5 and 7, giving 2, 2, 0, -1.
    const std::int32_t table[8] = {0, 2, 1,  2,
                                   0, 0, -1, -1};  // column-major rows (0,1,0,-1), (2,2,0,-1)
    std::copy(table, table + 8, info);
    amatSetMatrix(traj.info.name, 2, 4, AmatType::integerMatrix, info, &traj.info);
    auto* first = static_cast<float*>(std::malloc(2 * sizeof(float)));
    first[0] = 0.0f;
    first[1] = 1e-9f;
    amatSetMatrix(traj.data[0].name, 2, 1, AmatType::realMatrix, first, &traj.data[0]);
    // Zero rows and null data: the width 2 is declared here, and the four rows come later through
    // atrajPutRow.
    amatSetMatrix(traj.data[1].name, 0, 2, AmatType::realMatrix, nullptr, &traj.data[1]);
    AmatPutFile out;
    ASSERT_EQ(atrajPutOpen(path("result.mat").c_str(), &traj, 1, AmatFormat::amatBinFormat, &out),
              amatOk);
    for (float t : {0.0f, 0.5f, 1.0f, 1.5f}) {
      const float row[2] = {t, 2 * t};
      ASSERT_EQ(atrajPutRow(&out, row), amatOk);
    }
    // Closing takes the trajectory too, so the record is freed only afterwards.
    ASSERT_EQ(atrajPutClose(&out, &traj, 1), amatOk);
    atrajFree(&traj);
  }
};

TEST_F(AmatScipy, WrittenFilesLoadInScipy) {
  writeTypes("normal.mat", AmatStorage::binNormal, nullptr);
  writeTypes("trans.mat", AmatStorage::binTrans, "Atrajectory");
  writeResult();
  std::string output;
  EXPECT_EQ(run("check", &output), 0) << output;
}

TEST_F(AmatScipy, ScipyFilesRead) {
  std::string output;
  ASSERT_EQ(run("write", &output), 0) << output;
  AmatGetFile in;
  ASSERT_EQ(amatGetOpen(path("scipy.mat").c_str(), "NoClass", nullptr, &in), amatOk);
  std::vector<std::string> names;
  std::int32_t code;
  AmatMatrix m;
  // A matrix without elements returns amatFailure with its name set, so that code must not end the
  // loop. Any other code does, and it is checked after the loop.
  while ((code = amatGetMatrixNext(&in, &m)) == amatOk || code == amatFailure) {
    names.emplace_back(m.name);
    const std::string name = m.name;
    if (name == "d") {
      ASSERT_EQ(m.type, AmatType::doubleMatrix);
      ASSERT_EQ(m.nrow, 3);
      // Element (2,1), for example, is 21.5. All these values are exact in binary, so plain
      // equality holds.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(element<double>(m, i, j), 10 * i + j + 0.5);
    } else if (name == "f") {
      ASSERT_EQ(m.type, AmatType::realMatrix);
      ASSERT_EQ(m.ncol, 3);
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_EQ(element<float>(m, i, j), static_cast<float>(0.25 * (10 * i + j)));
    } else if (name == "i") {
      ASSERT_EQ(m.type, AmatType::integerMatrix);
      EXPECT_EQ(element<std::int32_t>(m, 0, 1), -2);
      EXPECT_EQ(element<std::int32_t>(m, 1, 1), -40000);
    } else if (name == "c") {
      // "de" is shorter than the widest row and must come back without padding.
      EXPECT_EQ(charRows(m), (std::vector<std::string>{"abc", "de"}));
    } else if (name == "z") {  // the real part of a complex matrix
      ASSERT_EQ(m.ncol, 2);
      EXPECT_EQ(element<double>(m, 0, 0), 1.0);
      EXPECT_EQ(element<double>(m, 0, 1), 3.0);
    } else if (name == "after") {
      // This matrix follows the complex one. Its value is right only if the reader has passed over
      // the imaginary part.
      EXPECT_EQ(element<double>(m, 0, 0), 7.0);
    } else if (name == "e") {
      EXPECT_EQ(code, amatFailure);  // no elements
    }
    // The same record serves every pass, so its name and data are released before the next read.
    amatFreeMatrix(&m);
  }
  EXPECT_EQ(code, amatEndOfFile) << amatMessage();
  amatGetClose(&in);
  // The branches above run only for names that turn up; this comparison also catches a missing,
  // extra or misplaced matrix.
  EXPECT_EQ(names, (std::vector<std::string>{"d", "f", "i", "c", "z", "after", "e"}));
}

}  // namespace
}  // namespace velkor::test
