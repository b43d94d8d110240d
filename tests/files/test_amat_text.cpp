// Text matrix files as written, byte for byte against the layout (expected
// texts worked out by hand from the field widths), and read back; also under
// a host locale with a decimal comma.
#include <clocale>
#include <cmath>
#include <limits>

#include "files/amat_put.hpp"
#include "test_amat_support.hpp"

namespace velkor::test {
namespace {

// Writes small matrices as text, compares the whole file with a text worked out by hand, and in
// most cases reads the file back. The helper write opens a file without a class matrix, puts the
// matrices in order and closes it; its file m.txt stays in the scratch folder, where the reading
// half of a case finds it. LayoutCase and expectedLayout belong together and are used twice, once
// under the current locale and once under one with a decimal comma. A change to either must be
// matched in the other.
class AmatText : public ScratchFolder {
 protected:
  // Writes the matrices into a text file without class matrix; its text.
  std::string write(std::initializer_list<AmatMatrix> matrices) {
    const std::string file = path("m.txt");
    AmatPutFile out;
    EXPECT_EQ(amatPutOpen(file.c_str(), AmatFormat::amatTextFormat, AmatStorage::binNormal, nullptr,
                          nullptr, nullptr, &out),
              amatOk);
    for (const AmatMatrix& m : matrices) EXPECT_EQ(amatPutMatrix(&out, m), amatOk) << amatMessage();
    // The close flushes the stream; reading earlier could miss the end of the text.
    amatPutClose(&out);
    return readText(file);
  }
};

const float inf = std::numeric_limits<float>::infinity();

// Values that show every rule of the real and double layouts.
struct LayoutCase {
  // Column-major, so the rows read 1, -2 and 30, 4. The whole matrix shares one width, here 4.
  std::int32_t data[4] = {1, 30, -2, 4};
  // 100000 is still written as a whole number and 100001 already with an exponent. Infinity is
  // limited to the largest float, and NaN, the sixth value, falls on a second line.
  float reals[6] = {100000.0f, 100001.0f, 2.5f, inf, -3.0f, std::nanf("")};
  // Column 0 all integers below ten million (one width), column 1 mixed.
  double doubles[6] = {9999999.0, -3.0, 5.0, 0.5, 100000.0, 10000000.0};
  // The 10000000 keeps this column out of the narrow whole-number layout. Each value is then
  // judged alone: 9999999 gets an exponent, while -3 stays short and is padded to 24 characters.
  double judged[3] = {9999999.0, -3.0, 10000000.0};
};

// The blanks behind short numbers are part of the layout: a real fills 15 characters and a double
// in a mixed column 24, whatever its form.
const char* const expectedLayout =
    "#1\n"
    "int k(2,2)\n"
    "   1  -2\n"
    "  30   4\n"
    "\n"
    "float r(1,6)\n"
    "  100000       "
    "  1.0000100E+05"
    "  2.5000000E+00"
    "  3.4028235E+38"
    "      -3       "
    "\n    "
    "            NAN\n"
    "\n"
    "double d(3,2)\n"
    "  9999999  5.0000000000000000E-01\n"
    "       -3  100000                \n"
    "        5  1.0000000000000000E+07\n"
    "\n"
    "double e(3,1)\n"
    "  9.9999990000000000E+06\n"
    "      -3                \n"
    "  1.0000000000000000E+07\n"
    "\n";

TEST_F(AmatText, NumericLayoutsByteForByte) {
  LayoutCase c;
  const std::string text = write({AmatMatrix{"k", 2, 2, AmatType::integerMatrix, c.data},
                                  AmatMatrix{"r", 1, 6, AmatType::realMatrix, c.reals},
                                  AmatMatrix{"d", 3, 2, AmatType::doubleMatrix, c.doubles},
                                  AmatMatrix{"e", 3, 1, AmatType::doubleMatrix, c.judged}});
  EXPECT_EQ(text, expectedLayout);

  ReadBack back(path("m.txt"));
  // An assertion rather than an expectation, as the indexing below needs all four matrices.
  ASSERT_EQ(back.matrices.size(), 4u);
  EXPECT_EQ(back.lastCode, amatEndOfFile);
  const AmatMatrix& k = back.matrices[0];
  EXPECT_STREQ(k.name, "k");
  EXPECT_EQ(k.type, AmatType::integerMatrix);
  // The text holds rows while both arrays are column-major, so equality in memory order shows that
  // writer and reader reorder alike.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(static_cast<const std::int32_t*>(k.data)[n], c.data[n]);
  const AmatMatrix& r = back.matrices[1];
  EXPECT_EQ(r.type, AmatType::realMatrix);
  const auto* reals = static_cast<const float*>(r.data);
  EXPECT_EQ(reals[0], 100000.0f);
  EXPECT_EQ(reals[1], 100001.0f);
  EXPECT_EQ(reals[2], 2.5f);
  EXPECT_EQ(reals[3], std::numeric_limits<float>::max());  // limited to the float range
  EXPECT_EQ(reals[4], -3.0f);
  // NaN is unequal to itself, so it cannot be compared with the value written.
  EXPECT_TRUE(std::isnan(reals[5]));
  const AmatMatrix& d = back.matrices[2];
  EXPECT_EQ(d.type, AmatType::doubleMatrix);
  // Exact equality is justified: 17 significant digits are enough to restore any double.
  for (int n = 0; n < 6; ++n) EXPECT_EQ(static_cast<const double*>(d.data)[n], c.doubles[n]);
}

// A line takes seven integers or three full-width doubles. The integers go on behind four extra
// blanks, the doubles without any.
TEST_F(AmatText, LongRowsGoOnOverLines) {
  std::int32_t integers[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double halves[4] = {0.5, 0.5, 0.5, 0.5};
  double big[2] = {std::numeric_limits<double>::infinity(), -1.25e10};
  // The same two values through row pointers: here infinity is written as INF, while the
  // column-major matrix limits it to the largest double. Both fill 24 characters, 21 blanks plus
  // INF, or one blank plus 23 characters.
  double* rows[1] = {big};
  const std::string text = write({AmatMatrix{"i", 1, 8, AmatType::integerMatrix, integers},
                                  AmatMatrix{"h", 1, 4, AmatType::doubleMatrix, halves},
                                  AmatMatrix{"b", 1, 2, AmatType::doubleMatrix, big},
                                  AmatMatrix{"u", 1, 2, AmatType::doubleRowMatrix, rows}});
  const std::string half = "  5.0000000000000000E-01";
  EXPECT_EQ(text,
            "#1\n"
            "int i(1,8)\n 1 2 3 4 5 6 7\n     8\n\n"
            "double h(1,4)\n" +
                half + half + half + "\n" + half +
                "\n\n"
                "double b(1,2)\n 1.7976931348623157E+308 -1.2500000000000000E+10\n\n"
                "double u(1,2)\n" +
                std::string(21, ' ') + "INF -1.2500000000000000E+10\n\n");
}

TEST_F(AmatText, CharRowsEscapedAndDeclaredWideEnough) {
  // The declared width 3 counts characters before escaping: "c\nd" has three but takes four in the
  // file. The null row becomes an empty line.
  const char* rows[4] = {"ab", "c\nd", "e\\f", nullptr};
  // The longest row, "wxyz", raises the declared width from 1 to 4. The last matrix uses the same
  // array with one row, so "v" is not written.
  const char* narrow[2] = {"wxyz", "v"};
  // A record narrower than its rows, and a null row array with a width.
  const std::string text = write({AmatMatrix{"s", 4, 0, AmatType::charMatrix, rows},
                                  AmatMatrix{"n", 2, 1, AmatType::charMatrix, narrow},
                                  AmatMatrix{"z", 2, 4, AmatType::charMatrix, nullptr},
                                  AmatMatrix{"t", 1, 1, AmatType::charMatrix, narrow}});
  EXPECT_EQ(text,
            "#1\n"
            "char s(4,3)\nab\nc\\nd\ne\\\\f\n\n\n"
            "char n(2,4)\nwxyz\nv\n\n"
            "char z(2,4)\n\n\n\n"
            "char t(1,4)\nwxyz\n\n");

  ReadBack back(path("m.txt"));
  ASSERT_EQ(back.matrices.size(), 4u) << amatMessage();
  // The escapes are undone on reading, giving a real line break and a single backslash again.
  EXPECT_EQ(charRows(back.matrices[0]), (std::vector<std::string>{"ab", "c\nd", "e\\f", ""}));
  EXPECT_EQ(back.matrices[0].ncol, 3);
  EXPECT_EQ(charRows(back.matrices[1]), (std::vector<std::string>{"wxyz", "v"}));
  EXPECT_EQ(charRows(back.matrices[2]), (std::vector<std::string>{"", ""}));
  EXPECT_STREQ(back.matrices[3].name, "t");
}

TEST_F(AmatText, CommentsAndRowComments) {
  const std::string file = path("c.txt");
  std::int32_t data[2] = {1, 2};
  const char* notes[2] = {"first", "two\nlines"};
  AmatPutFile out;
  ASSERT_EQ(amatPutOpen(file.c_str(), AmatFormat::amatTextFormat, AmatStorage::binNormal,
                        "Atrajectory", "1.1", nullptr, &out),
            amatOk);
  const AmatMatrix m{"k", 2, 1, AmatType::integerMatrix, data};
  // With 4 as the last argument, "#" stands in the fourth place behind the number and the line
  // break in the note is escaped.
  ASSERT_EQ(amatPutMatrixComment(&out, m, "# a comment", notes, 4), amatOk);
  // With 0 the notes follow the numbers directly, without "#" and unescaped, so the second one
  // breaks the line. The empty matrix comment adds no line.
  ASSERT_EQ(amatPutMatrixComment(&out, m, "", notes, 0), amatOk);
  amatPutClose(&out);
  EXPECT_EQ(readText(file),
            "#1\n"
            "char Aclass(3,11)\nAtrajectory\n1.1\n \n\n"
            "# a comment\nint k(2,1)\n 1   # first\n 2   # two\\nlines\n\n"
            "int k(2,1)\n 1first\n 2two\nlines\n\n");
  // Row comments behind "#" are skipped by the reader; the class is checked.
  AmatGetFile in;
  ASSERT_EQ(amatGetOpen(file.c_str(), "Atrajectory", "1.1", &in), amatOk) << amatMessage();
  AmatMatrix k;
  ASSERT_EQ(amatGetMatrixNext(&in, &k), amatOk) << amatMessage();
  // Row 1 is reached only if the reader skips "# first" behind row 0.
  EXPECT_EQ(element<std::int32_t>(k, 1, 0), 2);
  amatFreeMatrix(&k);
  amatGetClose(&in);
}

TEST_F(AmatText, EmptyMatricesAreTheirDeclaration) {
  // C++ has no arrays of length zero, so one unused element provides a non-null pointer. The
  // second matrix passes null, which is accepted as it has no elements either.
  double none[1] = {0};
  EXPECT_EQ(write({AmatMatrix{"a", 0, 3, AmatType::doubleMatrix, none},
                   AmatMatrix{"b", 2, 0, AmatType::integerMatrix, nullptr}}),
            "#1\ndouble a(0,3)\n\nint b(2,0)\n\n");
  // No elements: the name comes back with code 1, nothing allocated.
  AmatGetFile in;
  ASSERT_EQ(amatGetOpen(path("m.txt").c_str(), "NoClass", nullptr, &in), amatOk);
  AmatMatrix a;
  EXPECT_EQ(amatGetMatrixNext(&in, &a), amatFailure);
  EXPECT_STREQ(a.name, "a");
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.type, AmatType::doubleMatrix);
  // The name was allocated even though the data was not, so the record still has to be freed.
  amatFreeMatrix(&a);
  amatGetClose(&in);
}

// A host that has set a locale with a decimal comma still gets points.
TEST_F(AmatText, DecimalCommaLocaleChangesNothing) {
  // Copied, because later calls of setlocale may overwrite the string it returns.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  // Systems spell the same locale differently. A failed attempt returns null and leaves the locale
  // alone, so nothing needs restoring before the skip.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
    if ((found = std::setlocale(LC_ALL, name)) != nullptr) break;
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  char probe[16];
  // Confirms that the locale really affects number formatting; otherwise the comparison below
  // would prove nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");
  LayoutCase c;
  const std::string text = write({AmatMatrix{"k", 2, 2, AmatType::integerMatrix, c.data},
                                  AmatMatrix{"r", 1, 6, AmatType::realMatrix, c.reals},
                                  AmatMatrix{"d", 3, 2, AmatType::doubleMatrix, c.doubles},
                                  AmatMatrix{"e", 3, 1, AmatType::doubleMatrix, c.judged}});
  {
    // The constructor reads the whole file, so parsing also happens under the decimal comma.
    ReadBack back(path("m.txt"));
    // Restored before the checks, so that a failing assertion cannot leave the foreign locale set
    // for later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, expectedLayout);
    ASSERT_EQ(back.matrices.size(), 4u);
    // A parser that followed the locale would stop at the point and deliver 2.
    EXPECT_EQ(static_cast<const float*>(back.matrices[1].data)[2], 2.5f);
    EXPECT_EQ(static_cast<const double*>(back.matrices[2].data)[3], 0.5);
  }
}

}  // namespace
}  // namespace velkor::test
