// Line reading and appending over the file cache.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "external_support.hpp"
#include "modelica/external_streams.hpp"
#include "modelica/external_wrappers.hpp"
#include "modelica/file_cache.hpp"
#include "modelica/utility.hpp"

using namespace velkor;
using namespace velkor::testing;

namespace {

// Reads, counts and appends lines through a cache that keeps a file's stream open between calls.
// After line n the stream stands behind it, so a higher number reads on from there, while the same
// or a lower one goes back to the start. Reading past the end, appending, a failed read or an
// explicit close removes the entry; counting keeps the entry but not its stream. Tests create
// their files through file(), which records the paths so that TearDown can close what is still
// cached. InspectCachedFile shows the state of an entry, and OpenDescriptors reveals streams left
// open.
class Streams : public ExternalTest {
 protected:
  // The cache outlives a single test, so its entries are closed before the base class tears down.
  // Some names have no entry any more, which CloseCachedFile has to accept.
  void TearDown() override {
    for (const std::string& name : files) CloseCachedFile(name.c_str());
    ExternalTest::TearDown();
  }
  // Changes the list of files without a lock, so call it only while no other threads are running.
  std::string file(const std::string& name, const std::string& content) {
    const std::string path = folder / name;
    WriteFile(path, content);
    files.push_back(path);
    return path;
  }
  std::vector<std::string> files;
};

// Copies the text out of the runtime's string memory. endOfFile starts at -1, so a call that fails
// to set it is noticed; expectedEnd is 1 when the number lies beyond the last line.
std::string line(const std::string& name, int number, int expectedEnd = 0) {
  int endOfFile = -1;
  const std::string text = ModelicaInternal_readLine(name.c_str(), number, &endOfFile);
  EXPECT_EQ(endOfFile, expectedEnd) << "line " << number;
  return text;
}

// dims[0] is the number of lines; for an empty file it is 0 and the result is an empty vector.
std::vector<std::string> allLines(const std::string& name) {
  const StringArray lines = ModelicaInternal_readFileWrapper(name.c_str());
  return {lines.data, lines.data + lines.dims[0]};
}

}  // namespace

TEST_F(Streams, LinesEndAtLineFeedsWithoutTheirCarriageReturn) {
  const std::string long250(250, 'L');
  // A final line feed closes the last line and does not begin another: "one\ntwo\n" has two lines
  // and "\n\n" has two empty ones. The long cases check that the carriage return is also dropped
  // after 200 or 250 characters, and that lines of 201 and 251 characters without one stay whole.
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\r\n\r\nfour", {"one", "two", "", "four"}},
      {"\n\n", {"", ""}},
      {"a\r\r\nb", {"a\r", "b"}},  // only the one directly before the line end
      {long250 + "\r\nnext\n" + long250 + "x", {long250, "next", long250 + "x"}},
      {std::string(200, 'e') + "\r\n" + std::string(201, 'f'),
       {std::string(200, 'e'), std::string(201, 'f')}},
  };
  int k = 0;
  for (const Case& c : cases) {
    // Each case gets a new file name, so none can meet the cached stream of the case before.
    const std::string name = file("case" + std::to_string(k++), c.content);
    EXPECT_EQ(ModelicaInternal_countLines(name.c_str()), static_cast<int>(c.lines.size()));
    EXPECT_EQ(allLines(name), c.lines) << c.content.substr(0, 20);
    for (std::size_t n = 0; n < c.lines.size(); ++n)
      EXPECT_EQ(line(name, static_cast<int>(n) + 1), c.lines[n]);
    EXPECT_EQ(line(name, static_cast<int>(c.lines.size()) + 1, 1), "");
  }
}

TEST_F(Streams, ReadFileGivesEmptyLinesBeyondTheEnd) {
  const std::string name = file("short", "a\nb\n");
  // The file has two lines for four slots; the spare ones must hold empty strings, not the nulls
  // they start with.
  const char* lines[4] = {};
  ModelicaInternal_readFile(name.c_str(), lines, 4);
  EXPECT_STREQ(lines[0], "a");
  EXPECT_STREQ(lines[1], "b");
  EXPECT_STREQ(lines[2], "");
  EXPECT_STREQ(lines[3], "");
}

TEST_F(Streams, ReadingOnContinuesFromTheCachedStream) {
  std::string content;
  for (int k = 1; k <= 9; ++k) content += "line" + std::to_string(k) + "\n";
  const std::string name = file("nine", content);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(line(name, k), "line" + std::to_string(k));
  CachedFileState state = InspectCachedFile(name.c_str());
  EXPECT_TRUE(state.present && state.holdsStream);
  // The entry records the number of the line read last.
  EXPECT_EQ(state.line, 3);
  // With the file gone from its name, only the cached stream can answer.
  // (Windows renames no open file; there the name stays.)
  const std::string moved = name + ".moved";
  const bool renamed = std::rename(name.c_str(), moved.c_str()) == 0;
  EXPECT_TRUE(renamed || testsupport::OnWindows());
  EXPECT_EQ(line(name, 7), "line7");  // skips 4 to 6 from where it stood
  EXPECT_EQ(InspectCachedFile(name.c_str()).line, 7);
  EXPECT_EQ(line(name, 2), "line2");  // back to the start
  EXPECT_EQ(line(name, 2), "line2");
  if (renamed) {
    ASSERT_EQ(std::rename(moved.c_str(), name.c_str()), 0);
  }
  const ReadLineResult wrapped = ModelicaInternal_readLineWrapper(name.c_str(), 9);
  EXPECT_STREQ(wrapped.line, "line9");
  EXPECT_EQ(wrapped.endOfFile, 0);

  // Reading past the end removes the entry; line 1 opens the file anew.
  EXPECT_EQ(line(name, 10, 1), "");
  EXPECT_FALSE(InspectCachedFile(name.c_str()).present);
  EXPECT_EQ(line(name, 1), "line1");
  EXPECT_TRUE(InspectCachedFile(name.c_str()).present);
  ModelicaStreams_closeFile(name.c_str());
  EXPECT_FALSE(InspectCachedFile(name.c_str()).present);
}

TEST_F(Streams, CountingACachedFileStartsFromTheBeginning) {
  const std::string name = file("six", "1\n2\n3\n4\n5\n6\n");
  for (int k = 1; k <= 5; ++k) line(name, k);
  EXPECT_EQ(ModelicaInternal_countLines(name.c_str()), 6);
  const CachedFileState state = InspectCachedFile(name.c_str());
  EXPECT_TRUE(state.present);
  EXPECT_FALSE(state.holdsStream);
  EXPECT_EQ(line(name, 6), "6");
}

TEST_F(Streams, AppendingClosesTheCachedStreamAndIsSeenByTheNextRead) {
  const std::string name = file("log", "first\n");
  EXPECT_EQ(line(name, 1), "first");
  ModelicaInternal_print("second", name.c_str());
  EXPECT_FALSE(InspectCachedFile(name.c_str()).present);
  // This line did not exist when the file was first read, so a stream kept from then must not be
  // what answers.
  EXPECT_EQ(line(name, 2), "second");
  // Even an empty text adds its line feed, which is why the file ends in two of them.
  ModelicaInternal_print("", name.c_str());
  EXPECT_EQ(ReadText(name), "first\nsecond\n\n");
}

TEST_F(Streams, PrintWithoutAFileNameIsAMessage) {
  Recorder recorder;
  ModelicaInternal_print("to the log", "");
  // An empty file name sends the text to the messages, with the same line feed added as in a file.
  EXPECT_EQ(recorder.deferred(), std::vector<std::string>{"to the log\n"});
}

TEST_F(Streams, FailuresAreModelErrorsThatCloseTheFile) {
  const std::string missing = folder / "missing";
  const int open = OpenDescriptors();
  const std::string cannotRead =
      "Not possible to open file \"" + missing + "\" for reading:\n" + std::strerror(ENOENT) + "\n";
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_countLines(missing.c_str()); }), cannotRead);
  int endOfFile = 0;
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_readLine(missing.c_str(), 1, &endOfFile); }),
            cannotRead);
  const std::string unwritable = folder / "no/such/file";
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_print("x", unwritable.c_str()); }),
            "Not possible to open file \"" + unwritable + "\" for writing:\n" +
                std::strerror(ENOENT) + "\n");
  // A full device takes the text into the stream's buffer and refuses it on
  // the close.
  EXPECT_EQ(ErrorOf([] { ModelicaInternal_print("lost", "/dev/full"); }),
            std::string("Error when writing string to file \"/dev/full\":\n") +
                std::strerror(ENOSPC) + "\n");
  // The file exists and has lines, so only the number 0 is at fault; the failure must still leave
  // no entry in the cache.
  const std::string name = file("three", "a\nb\nc\n");
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_readLine(name.c_str(), 0, &endOfFile); }),
            "Error when reading line 0 from file\n\"" + name + "\":\nLine numbers start at 1.");
  EXPECT_FALSE(InspectCachedFile(name.c_str()).present);
  EXPECT_EQ(OpenDescriptors(), open);
}

TEST_F(Streams, ALineThatFindsNoRoomIsReportedAndClosed) {
  const std::string name = file("wide", std::string(9000, 'w') + "\nnext\n");
  ModelicaAllocateString(2000);  // what is left cannot hold the line
  // Both failures below come from files that can be opened, so a path that skipped the close would
  // show in this count.
  const int open = OpenDescriptors();
  int endOfFile = 0;
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_readLine(name.c_str(), 1, &endOfFile); }),
            "Error when reading line 1 from file\n\"" + name +
                "\":\nNot enough memory to allocate string for reading line.");
  EXPECT_FALSE(InspectCachedFile(name.c_str()).present);
  const char* lines[2] = {};
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_readFile(name.c_str(), lines, 2); }),
            "Not enough memory to allocate string for reading line 1 from file\n\"" + name +
                "\".\n(this file contains 2 lines)\n");
  EXPECT_EQ(OpenDescriptors(), open);
}

TEST_F(Streams, ThreadsReadTheirOwnAndSharedFiles) {
  constexpr int Lines = 300, Threads = 6;
  std::string content;
  for (int k = 1; k <= Lines; ++k) content += std::to_string(k * 13) + "\n";
  const std::string shared = file("shared", content);
  std::vector<std::string> own;
  for (int t = 0; t < Threads; ++t) own.push_back(file("own" + std::to_string(t), content));
  const int open = OpenDescriptors();
  // One slot for each thread, so counting needs no lock; the totals are checked after the join.
  std::vector<int> wrong(Threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < Threads; ++t)
    pool.emplace_back([&, t] {
      for (int k = 1; k <= Lines; ++k) {
        // All threads move the position of the shared file's stream, yet each must get the line it
        // asked for. The cast gives both pointers the same type, which the braced list needs.
        for (const std::string* name : {&shared, static_cast<const std::string*>(&own[t])}) {
          int endOfFile = 1;
          const char* text = ModelicaInternal_readLine(name->c_str(), k, &endOfFile);
          if (endOfFile != 0 || text != std::to_string(k * 13)) ++wrong[t];
        }
        // Comes after both texts of this round have been compared; no pointer from readLine is
        // used beyond it.
        ResetMarks();
      }
    });
  for (std::thread& th : pool) th.join();
  for (int t = 0; t < Threads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  // Each file keeps one stream at most: every other one was closed.
  EXPECT_LE(OpenDescriptors(), open + Threads + 1);
  // Once all entries are closed, the count must equal the one taken before the threads started.
  for (const std::string& name : files) CloseCachedFile(name.c_str());
  EXPECT_EQ(OpenDescriptors(), open);
}
