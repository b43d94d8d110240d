// The text reader on text written by hand: spacing, comments, declarations it
// accepts and refuses, truncation into int32, char rows with escapes, and
// files that end too early.
#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

class AmatTextReader : public ScratchFolder {
 protected:
  // Reads the first matrix of "#1\n" + `body`; the code of that read.
  std::int32_t first(const std::string& body, AmatMatrix* m) {
    writeBytes(path("t.txt"), "#1\n" + body);
    AmatGetFile in;
    EXPECT_EQ(amatGetOpen(path("t.txt").c_str(), "NoClass", nullptr, &in), amatOk);
    const std::int32_t code = amatGetMatrixNext(&in, m);
    amatGetClose(&in);
    return code;
  }
};

TEST_F(AmatTextReader, NumbersInAnySpacing) {
  const char* spellings[] = {
      "int a(2,3)\n1 2 3\n4 5 6\n",
      "int a(2,3)\n1\n2\n3\n4\n5\n6",
      "# before\n\n   \t\nint a( 2, 3)\n1 2 3 # after a value\n# a line\n4\t5 6\n",
      "int a(2,3)  trailing text is not examined\n1 2 3 4 5 6\n",
      "float a(2,3)\n1e0 2.0 0x1.8p1 4 5 6\n",
  };
  for (const char* body : spellings) {
    SCOPED_TRACE(body);
    AmatMatrix m;
    ASSERT_EQ(first(body, &m), amatOk) << amatMessage();
    ASSERT_EQ(m.nrow, 2);
    ASSERT_EQ(m.ncol, 3);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) {
        const double expected = 1 + j + 3 * i;
        if (m.type == AmatType::realMatrix) {
          EXPECT_EQ(element<float>(m, i, j), expected);
        } else {
          EXPECT_EQ(element<std::int32_t>(m, i, j), expected);
        }
      }
    amatFreeMatrix(&m);
  }
  AmatMatrix t;
  ASSERT_EQ(first("int t(1,4)\n2.7 -2.7 1e12 -1e12\n", &t), amatOk);
  const std::int32_t truncated[4] = {2, -2, 2147483647, -2147483647 - 1};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(element<std::int32_t>(t, 0, j), truncated[j]);
  amatFreeMatrix(&t);
}

TEST_F(AmatTextReader, DeclarationsRefused) {
  const std::string refused[] = {
      "int a (2,3)\n1 2 3 4 5 6\n",  // blank before "("
      "integer a(1,1)\n1\n",
      "real a(1,1)\n1\n",
      "int a(2 ,3)\n1 2 3 4 5 6\n",  // "," must follow the row count
      "int (1,1)\n1\n",
      "int " + std::string(101, 'n') + "(1,1)\n1\n",  // a name has at most 100 characters
  };
  for (const std::string& body : refused) {
    SCOPED_TRACE(body);
    AmatMatrix m;
    EXPECT_EQ(first(body, &m), amatReadError);
    expectMessageStart("Error scanning the following declaration on file ");
    EXPECT_EQ(m.name, nullptr);
  }
  AmatMatrix longest;
  ASSERT_EQ(first("int " + std::string(100, 'n') + "(1,1)\n7\n", &longest), amatOk);
  EXPECT_EQ(std::string(longest.name), std::string(100, 'n'));
  amatFreeMatrix(&longest);
  AmatMatrix named;
  named.name = "b";
  EXPECT_EQ(first("int a(1,1)\n1\n", &named), amatMismatch);
  EXPECT_NE(std::string(amatMessage()).find("Name of matrix is wrong, should be \"b\"."),
            std::string::npos);
  AmatMatrix negative;
  EXPECT_EQ(first("int a(-2,1)\n1\n", &negative), amatReadError);
  expectMessageStart("Wrong row dimension (= -2)");
}

TEST_F(AmatTextReader, CharRows) {
  AmatMatrix m;
  ASSERT_EQ(first("char c(5,4)\na\\nb\na\\\\b\n# data\n\nx\\y  \n", &m), amatOk) << amatMessage();
  EXPECT_EQ(charRows(m), (std::vector<std::string>{"a\nb", "a\\b", "# data", "", "x\\y  "}));
  EXPECT_EQ(m.ncol, 6);  // the longest row kept, trailing blanks included
  EXPECT_NE(static_cast<char**>(m.data)[3], nullptr);  // an empty line is an empty text
  amatFreeMatrix(&m);
  // A line longer than the declared width allows is cut; the rest of it is
  // not taken for the next row.
  AmatMatrix cut;
  ASSERT_EQ(first("char c(2,1)\nabcdef\ng\n", &cut), amatOk);
  EXPECT_EQ(charRows(cut), (std::vector<std::string>{"abc", "g"}));
  amatFreeMatrix(&cut);
  // A line cut right after an escaped line end: the escape is the row's
  // last character, and the rest of the line is still dropped.
  AmatMatrix escaped;
  ASSERT_EQ(first("char c(2,1)\na\\nzzz\nb\n", &escaped), amatOk);
  EXPECT_EQ(charRows(escaped), (std::vector<std::string>{"a\n", "b"}));
  amatFreeMatrix(&escaped);
  // The declared width is room, not content: shorter rows up to the end of
  // the file, as the writer declares a width given to it.
  AmatMatrix wide;
  ASSERT_EQ(first("char w(2,100)\nab\ncd\n\n", &wide), amatOk) << amatMessage();
  EXPECT_EQ(charRows(wide), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(wide.ncol, 2);
  amatFreeMatrix(&wide);
}

TEST_F(AmatTextReader, FilesThatEndEarly) {
  struct Case {
    const char* body;
    std::int32_t result;
    const char* message;
  };
  const Case cases[] = {
      {"char c(3,2)\nab\ncd\n", amatReadError, "Error reading data of text matrix \"c(3,2)\""},
      {"double d(1,3)\n1 2\n", amatReadError, "Error reading matrix header from file"},
      {"double d(1,2)\n1.5 -", amatEndOfFile,
       "Error when reading numeric data of matrix \"d(1,2)\""},
      {"double d(1,2)\n1.5 x\n", amatReadError,
       "Error when reading numeric data of matrix \"d(1,2)\""},
      {"  # only a comment", amatEndOfFile, "Error reading matrix header from file"},
      // More rows declared than the file has lines: refused before any storage.
      {"char c(2147483647,3)\nab\n", amatReadError,
       "Error reading data of text matrix \"c(2147483647,3)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    AmatMatrix m;
    EXPECT_EQ(first(c.body, &m), c.result);
    expectMessageStart(c.message);
    EXPECT_EQ(m.name, nullptr);
    EXPECT_EQ(m.data, nullptr);
  }
  // After the last value of the last matrix the next read finds the end.
  writeBytes(path("e.txt"), "#1\nint a(1,2)\n1 2");
  ReadBack back(path("e.txt"));
  EXPECT_EQ(back.matrices.size(), 1u);
  EXPECT_EQ(back.lastCode, amatEndOfFile);
  EXPECT_EQ(std::string(amatMessage()), "Error reading matrix header from file \"" + path("e.txt") +
                                            "\":\nEnd-of-File reached\n");
}

}  // namespace
}  // namespace velkor::test
