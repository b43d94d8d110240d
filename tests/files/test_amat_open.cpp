// Opening matrix files for reading: the form told by the first bytes, the
// class matrix and its checks, and the codes and messages of every refusal.
#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

class AmatOpen : public ScratchFolder {
 protected:
  // A binary file whose first matrix is a char matrix of `rows`.
  std::string classFile(const char* name, std::vector<const char*> rows,
                        AmatFormat format = AmatFormat::amatBinFormat) {
    const std::string file = path("class.mat");
    AmatPutFile out;
    EXPECT_EQ(
        amatPutOpen(file.c_str(), format, AmatStorage::binNormal, nullptr, nullptr, nullptr, &out),
        amatOk);
    const AmatMatrix m{name, static_cast<std::int32_t>(rows.size()), 0, AmatType::charMatrix,
                       rows.data()};
    EXPECT_EQ(amatPutMatrix(&out, m), amatOk);
    double one = 1;
    EXPECT_EQ(amatPutMatrix(&out, AmatMatrix{"v", 1, 1, AmatType::doubleMatrix, &one}), amatOk);
    amatPutClose(&out);
    return file;
  }
  std::int32_t open(const std::string& file, const char* className, const char* version) {
    AmatGetFile in;
    const std::int32_t code = amatGetOpen(file.c_str(), className, version, &in);
    if (code == amatOk) {
      transposed_ = in.transposed;
      amatGetClose(&in);
      amatGetClose(&in);  // a second close does nothing
    } else {
      EXPECT_EQ(in.stream, nullptr);
      EXPECT_EQ(in.path, nullptr);
      EXPECT_EQ(in.classMatrix.data, nullptr);
    }
    return code;
  }
  std::int32_t transposed_ = -1;
};

TEST_F(AmatOpen, FirstBytesTellTheForm) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* className;
    std::int32_t result;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "NoClass", amatOpenError, "Error reading first character from file"},
      {"hash alone", "#", "NoClass", amatReadError, "Error reading matrix header from file"},
      {"wrong version", "#2\n", "NoClass", amatOpenError,
       "Error reading format and version information in first line of \nfile"},
      {"text without matrices", "#1\n", "Atrajectory", amatReadError,
       "Error reading matrix header from file"},
      {"text, no class wanted", "#1\n", "NoClass", amatOk, nullptr},
      {"byte-order mark", "\xEF\xBB\xBF#1\nint a(1,1)\n 5\n", "NoClass", amatOk, nullptr},
      {"binary", Bytes{}.header(0, 1, 1, "x").f64(2).text, "NoClass", amatOk, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(path("f"), c.bytes);
    EXPECT_EQ(open(path("f"), c.className, nullptr), c.result);
    expectMessageStart(c.message);
  }
  writeBytes(path("f"), "");
  open(path("f"), "NoClass", nullptr);
  EXPECT_EQ(std::string(amatMessage()), "Error reading first character from file \"" + path("f") +
                                            "\":\nEnd-Of-File reached.\n");
  writeBytes(path("f"), "#2");
  open(path("f"), "NoClass", nullptr);
  EXPECT_NE(std::string(amatMessage()).find("\"#1\" expected, but \"#2\" found."),
            std::string::npos);
  EXPECT_EQ(open(path("missing"), "NoClass", nullptr), amatOpenError);
  expectMessageStart("Not possible to open file");
  // A folder opens on some systems and then cannot be read: the system's
  // reason is given, not the end of the file.
  EXPECT_EQ(open(path("."), "NoClass", nullptr), amatOpenError);
  EXPECT_EQ(std::string(amatMessage()).find("End-Of-File"), std::string::npos) << amatMessage();

  // After a byte-order mark the text is read; before binary data it is not
  // skipped: the binary file is read from its first byte.
  writeBytes(path("f"), "\xEF\xBB\xBF#1\nint a(1,1)\n 5\n");
  ReadBack text(path("f"));
  ASSERT_EQ(text.matrices.size(), 1u);
  EXPECT_EQ(element<std::int32_t>(text.matrices[0], 0, 0), 5);
  writeBytes(path("f"), "\xEF\xBB\xBF" + Bytes{}.header(0, 1, 1, "x").f64(2).text);
  ReadBack marked(path("f"));
  EXPECT_EQ(marked.openCode, amatOk);
  EXPECT_EQ(marked.lastCode, amatReadError);
  expectMessageStart("Cannot read matrix from file");
  // A first byte 0xEF without the rest of a mark: no text follows it, the
  // file is read as binary from that byte.
  writeBytes(path("f"), "\xEFX#1\nint a(1,1)\n 5\n# more than a header\n");
  ReadBack lone(path("f"));
  EXPECT_EQ(lone.openCode, amatOk);
  EXPECT_EQ(lone.lastCode, amatReadError);
  expectMessageStart("Cannot read matrix from file");
}

TEST_F(AmatOpen, ClassMatrixChecks) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<const char*> rows;
    const char* className;
    const char* version;
    std::int32_t result;
    const char* message;
  };
  const Case cases[] = {
      {"accepted",
       "Aclass",
       {"Atrajectory", "1.1", "d", "binNormal"},
       "Atrajectory",
       "1.1",
       amatOk,
       nullptr},
      {"short name", "class", {"Atrajectory", "1.1", "d"}, "Atrajectory", nullptr, amatOk, nullptr},
      {"any version", "Aclass", {"Atrajectory", "9", "d"}, "Atrajectory", nullptr, amatOk, nullptr},
      {"empty class, blank row", "Aclass", {"   ", "1.1", "d"}, nullptr, nullptr, amatOk, nullptr},
      {"empty class wanted",
       "Aclass",
       {"Atrajectory", "1.1", "d"},
       nullptr,
       nullptr,
       amatMismatch,
       "Not possible to read matrices from file"},
      {"other class",
       "Aclass",
       {"Other", "1.1", "d"},
       "Atrajectory",
       nullptr,
       amatMismatch,
       "Not possible to read matrices from file"},
      {"other version",
       "Aclass",
       {"Atrajectory", "1.0", "d"},
       "Atrajectory",
       "1.1",
       amatEndOfFile,
       "Not possible to read matrices from file"},
      {"trailing blank in name",
       "Aclass ",
       {"Atrajectory", "1.1", "d"},
       "Atrajectory",
       nullptr,
       amatMismatch,
       "Not possible to read matrices from file"},
      {"capitals",
       "ACLASS",
       {"Atrajectory", "1.1", "d"},
       "Atrajectory",
       nullptr,
       amatMismatch,
       "Not possible to read matrices from file"},
      {"two rows",
       "Aclass",
       {"Atrajectory", "1.1"},
       "Atrajectory",
       nullptr,
       amatOpenError,
       "Not possible to read matrices from file"},
      {"no rows",
       "Aclass",
       {},
       "Atrajectory",
       nullptr,
       amatFailure,
       "Error when reading matrix \"Aclass(0,0)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(open(classFile(c.name, c.rows), c.className, c.version), c.result);
    expectMessageStart(c.message);
  }
  EXPECT_NE(std::string(amatMessage()).find("number of matrix elements is zero"),
            std::string::npos);

  // A numeric first matrix is no class matrix.
  writeBytes(path("n.mat"), Bytes{}.header(0, 1, 1, "Aclass").f64(1).text);
  EXPECT_EQ(open(path("n.mat"), "Atrajectory", nullptr), amatFailure);
  EXPECT_NE(std::string(amatMessage()).find("should be of type \"char\""), std::string::npos);
  // A damaged first matrix: the read's failure, reported as a bad start.
  writeBytes(path("d.mat"), Bytes{}.header(30, 1, 1, "Aclass").f64(1).text);
  EXPECT_EQ(open(path("d.mat"), "Atrajectory", nullptr), amatOpenError);
  expectMessageStart("Wrong precision flag (= 3)");
  EXPECT_EQ(amatGetOpen(nullptr, "NoClass", nullptr, nullptr), amatNullPointer);
  EXPECT_STREQ(amatMessage(), "Unexpected null-pointer");
}

TEST_F(AmatOpen, StorageOrderFromTheFourthRow) {
  // Blank padding of binary class rows is trimmed before the comparison.
  EXPECT_EQ(
      open(classFile("Aclass", {"Atrajectory", "1.1", "d", "binTrans   "}), "Atrajectory", nullptr),
      amatOk);
  EXPECT_EQ(transposed_, 1);
  EXPECT_EQ(
      open(classFile("Aclass", {"Atrajectory", "1.1", "d", "binNormal"}), "Atrajectory", nullptr),
      amatOk);
  EXPECT_EQ(transposed_, 0);
  EXPECT_EQ(open(classFile("Aclass", {"Atrajectory", "1.1", "d"}, AmatFormat::amatTextFormat),
                 "Atrajectory", nullptr),
            amatOk);
  EXPECT_EQ(transposed_, 0);

  // With "NoClass" the class matrix is the first matrix read, and a
  // transposed file is read as stored.
  const std::string file = path("t.mat");
  AmatPutFile out;
  ASSERT_EQ(amatPutOpen(file.c_str(), AmatFormat::amatBinFormat, AmatStorage::binTrans,
                        "Atrajectory", "1.1", nullptr, &out),
            amatOk);
  double values[2] = {1, 2};
  ASSERT_EQ(amatPutMatrix(&out, AmatMatrix{"v", 2, 1, AmatType::doubleMatrix, values}), amatOk);
  amatPutClose(&out);
  ReadBack back(file);
  ASSERT_EQ(back.matrices.size(), 2u);
  EXPECT_STREQ(back.matrices[0].name, "Aclass");
  EXPECT_EQ(charRows(back.matrices[0])[3], "binTrans");
  EXPECT_EQ(back.matrices[1].nrow, 1);
  EXPECT_EQ(back.matrices[1].ncol, 2);
}

}  // namespace
}  // namespace velkor::test
