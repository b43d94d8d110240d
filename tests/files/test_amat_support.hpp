// Helpers of the matrix-file tests: a scratch folder per test, whole-file
// reads and writes, and a builder of binary matrices byte by byte, so that
// expected bytes are stated independently of the writer.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/amat.hpp"
#include "files/amat_get.hpp"
#include "files/amat_put.hpp"
#include "support/system.hpp"

namespace velkor::test {

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::NewTemporaryFolder("amat_test_");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const char* name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text file as its lines read, with the system's line ends taken as "\n"
// (Windows writes text files with "\r\n"; the content is the same).
inline std::string readText(const std::string& path) {
  std::string text = readBytes(path);
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k)
    if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) lines += text[k];
  return testsupport::OnWindows() ? lines : text;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian pieces of a binary matrix file.
struct Bytes {
  std::string text;
  Bytes& i32(std::int32_t v) {
    for (int k = 0; k < 4; ++k)
      text.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF));
    return *this;
  }
  Bytes& f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return i32(static_cast<std::int32_t>(bits));
  }
  Bytes& f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; ++k) text.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
    return *this;
  }
  Bytes& raw(const std::string& s) {
    text += s;
    return *this;
  }
  Bytes& name(const char* s) {  // the name with its zero byte
    text.append(s, std::strlen(s) + 1);
    return *this;
  }
  // A header: type code, mrows, ncols, imagf, namlen = strlen(name) + 1, name.
  Bytes& header(std::int32_t type, std::int32_t mrows, std::int32_t ncols, const char* n,
                std::int32_t imagf = 0) {
    return i32(type)
        .i32(mrows)
        .i32(ncols)
        .i32(imagf)
        .i32(static_cast<std::int32_t>(std::strlen(n) + 1))
        .name(n);
  }
};

// Rows of a char matrix as the reader delivers them (a null row is "").
inline std::vector<std::string> charRows(const AmatMatrix& m) {
  std::vector<std::string> rows;
  auto* const* texts = static_cast<char* const*>(m.data);
  for (std::int32_t i = 0; i < m.nrow; ++i) rows.emplace_back(texts[i] != nullptr ? texts[i] : "");
  return rows;
}

// Reads every matrix of a file opened with "NoClass" into owned records.
struct ReadBack {
  std::int32_t openCode = -1;
  std::int32_t lastCode = -1;
  std::vector<AmatMatrix> matrices;
  ReadBack(const std::string& path, const char* className = "NoClass") {
    AmatGetFile file;
    openCode = amatGetOpen(path.c_str(), className, nullptr, &file);
    if (openCode != amatOk) return;
    for (;;) {
      AmatMatrix m;
      lastCode = amatGetMatrixNext(&file, &m);
      if (lastCode != amatOk) break;
      matrices.push_back(m);
    }
    amatGetClose(&file);
  }
  ~ReadBack() {
    for (auto& m : matrices) amatFreeMatrix(&m);
  }
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;
};

// The message buffer starts with `start` (nothing is checked for null).
inline void expectMessageStart(const char* start) {
  if (start == nullptr) return;
  EXPECT_EQ(std::string(amatMessage()).rfind(start, 0), 0u) << amatMessage();
}

template <typename T>
T element(const AmatMatrix& m, std::int32_t i, std::int32_t j) {
  return static_cast<const T*>(m.data)[i + j * m.nrow];
}

}  // namespace velkor::test
