// The file and descriptor modes of dump and load.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

// Owns a file on disk for the length of a scope: the constructor creates it and the destructor
// removes it, also when an assertion leaves the test early.
struct TemporaryFile {
  std::string path;
  TemporaryFile() : path(make_temporary_file("parcel_files")) {}
  ~TemporaryFile() { unlink(path.c_str()); }
  // Returns the whole content. A file that cannot be opened gives an empty result, so a comparison
  // with an image fails without a crash.
  Bytes read() const {
    Bytes out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    // An int, because fgetc returns EOF as a negative number apart from the byte values: 0xFF
    // arrives as 255 and does not end the loop.
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    return out;
  }
  // Opening with "wb" drops the old content first, so the file holds exactly these bytes
  // afterwards.
  void write(const Bytes& bytes) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
};

// Owns both ends of a pipe. An end that has been closed is marked with -1, so the tests can close
// one early and the destructor does not close that number again.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_TRUE(testsupport::MakePipe(ends)); }
  ~Pipe() {
    close_reader();
    close_writer();
  }
  int reader() const { return ends[0]; }
  int writer() const { return ends[1]; }
  void close_reader() {
    if (ends[0] >= 0) close(ends[0]);
    ends[0] = -1;
  }
  // Readers see the end of the input only after the write end is closed; until then drain() waits
  // for more.
  void close_writer() {
    if (ends[1] >= 0) close(ends[1]);
    ends[1] = -1;
  }
  // Writes everything in one call while nobody reads, so the bytes must fit into what the pipe can
  // hold.
  void put(const Bytes& bytes) const {
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  Bytes drain() const {
    Bytes out;
    std::uint8_t buffer[4096];
    ssize_t n = 0;
    // A result of 0 is the end of the input and a negative one an error; both end the loop and
    // return what has arrived.
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
      out.insert(out.end(), buffer, buffer + n);
    return out;
  }
};

// A packed tree over a few values and a string.
struct Sample {
  // Members are initialised in the order of their declaration. The tree is mapped to the addresses
  // of the others and so has to come last.
  int number = 17;
  char text[6] = "hello";
  char* name = text;
  std::vector<double> values = std::vector<double>(100, 0.5);
  parcel_node* tree = parcel_map("isf#", &number, &name, values.data(), 100);
  // Packs the root once, which makes an image of 830 bytes: 17 up to the count, 4 for the number,
  // 9 for "hello" with its prefix and 800 for the doubles.
  Sample() { EXPECT_EQ(parcel_pack(tree, 0), 0); }
  ~Sample() { parcel_free(tree); }
};

// Loads the image into a new tree with variables of its own, so nothing can be taken over from the
// Sample that wrote it.
void expect_sample(const Bytes& image) {
  int number = 0;
  char* name = nullptr;
  std::vector<double> values(100);
  parcel_node* reader = parcel_map("isf#", &number, &name, values.data(), 100);
  ASSERT_EQ(parcel_load(reader, PARCEL_MEM, image.data(), image.size()), 0);
  ASSERT_EQ(parcel_unpack(reader, 0), 1);
  EXPECT_EQ(number, 17);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "hello");
  EXPECT_EQ(values, std::vector<double>(100, 0.5));
  release_text(name);
  parcel_free(reader);
}

std::string system_text(int error) { return std::strerror(error); }

TEST(ParcelFiles, FileDumpWritesTheImageAndFileLoadReadsIt) {
  RecordingHooks hooks;
  Sample sample;
  const Bytes image = dump_bytes(sample.tree);
  // Adding PARCEL_MEM to PARCEL_FILE must not change what is written to the file.
  for (int mode : {PARCEL_FILE, PARCEL_FILE | PARCEL_MEM}) {
    TemporaryFile file;
    ASSERT_EQ(parcel_dump(sample.tree, mode, file.path.c_str()), 0);
    EXPECT_EQ(file.read(), image);
  }
  TemporaryFile file;
  ASSERT_EQ(parcel_dump(sample.tree, PARCEL_FILE, file.path.c_str()), 0);
  int number = 0;
  char* name = nullptr;
  std::vector<double> values(100);
  parcel_node* reader = parcel_map("isf#", &number, &name, values.data(), 100);
  ASSERT_EQ(parcel_load(reader, PARCEL_FILE, file.path.c_str()), 0);
  // A file load records PARCEL_RDONLY next to the mode, although the caller did not pass it.
  EXPECT_EQ(static_cast<parcel_root_data*>(reader->data)->flags, PARCEL_FILE | PARCEL_RDONLY);
  ASSERT_EQ(parcel_unpack(reader, 0), 1);
  EXPECT_EQ(number, 17);
  EXPECT_STREQ(name, "hello");
  release_text(name);
  // A second load of the same tree releases the first mapping.
  ASSERT_EQ(parcel_load(reader, PARCEL_FILE, file.path.c_str()), 0);
  parcel_free(reader);
  EXPECT_EQ(RecordingHooks::text(), "");
}

TEST(ParcelFiles, FileLoadWithExcessBytes) {
  RecordingHooks hooks;
  Sample sample;
  Bytes image = dump_bytes(sample.tree);
  // The head still states the old length, so the file is one byte longer than its image.
  image.push_back(0xEE);
  TemporaryFile file;
  file.write(image);
  int number = 0;
  char* name = nullptr;
  std::vector<double> values(100);
  parcel_node* reader = parcel_map("isf#", &number, &name, values.data(), 100);
  EXPECT_EQ(parcel_load(reader, PARCEL_FILE, file.path.c_str()), -1);
  EXPECT_EQ(RecordingHooks::text(), file.path + ": not a valid parcel file\n");
  // The same tree is used again: a refused load leaves it mapped, and with PARCEL_EXCESS_OK the
  // extra byte is accepted.
  EXPECT_EQ(parcel_load(reader, PARCEL_FILE | PARCEL_EXCESS_OK, file.path.c_str()), 0);
  parcel_free(reader);
}

TEST(ParcelFiles, MissingFilesAreReportedWithTheSystemsText) {
  RecordingHooks hooks;
  Sample sample;
  // The folder itself does not exist, so the dump cannot create the file either and fails with
  // ENOENT like the load.
  const std::string missing =
      (std::filesystem::temp_directory_path() / "parcel-no-such-folder" / "image").string();
  EXPECT_EQ(parcel_dump(sample.tree, PARCEL_FILE, missing.c_str()), -1);
  EXPECT_EQ(RecordingHooks::text(),
            "Couldn't open file " + missing + ": " + system_text(ENOENT) + "\n");

  RecordingHooks::clear();
  int number = 0;
  parcel_node* reader = parcel_map("i", &number);
  EXPECT_EQ(parcel_load(reader, PARCEL_FILE, missing.c_str()), -1);
  // Loading reports twice, first the failed open with the system's text and then the failed load.
  // The dump above gives the first message alone.
  EXPECT_EQ(RecordingHooks::text(), "Couldn't open file " + missing + ": " + system_text(ENOENT) +
                                        "\nparcel_load failed for file " + missing + "\n");
  parcel_image image{-1, nullptr, 0};
  EXPECT_EQ(parcel_mmap_file(missing.c_str(), &image), -1);
  parcel_free(reader);
}

TEST(ParcelFiles, DescriptorDumpWritesEverythingThroughAPipe) {
  RecordingHooks hooks;
  Sample sample;
  const Bytes image = dump_bytes(sample.tree);
  Pipe pipe;
  ASSERT_EQ(parcel_dump(sample.tree, PARCEL_FD, pipe.writer()), 0);
  // Without this, drain() would never see the end of the input. The 830 bytes fit into the pipe,
  // so the dump could finish before anyone read.
  pipe.close_writer();
  const Bytes received = pipe.drain();
  EXPECT_EQ(received, image);
  expect_sample(received);
}

TEST(ParcelFiles, DescriptorDumpWaitsOutAFullNonBlockingPipe) {
  RecordingHooks hooks;
  // Larger than a pipe holds, so that writes come back short or would block.
  std::vector<double> values(200000);
  // Each value occurs once, so a block that was lost, repeated or written out of order changes the
  // result. The doubles alone take 1600000 bytes.
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k);
  parcel_node* tree = parcel_map("f#", values.data(), static_cast<int>(values.size()));
  ASSERT_EQ(parcel_pack(tree, 0), 0);
  const Bytes image = dump_bytes(tree);
  Pipe pipe;
  // Only the write end is changed; the reading thread still waits for data.
  if (!testsupport::MakeNonBlocking(pipe.writer()))
    GTEST_SKIP() << "descriptors have no non-blocking mode here";
  Bytes received;
  // Has to run during the dump, because a full pipe that nobody empties would never take the rest.
  std::thread reader([&] { received = pipe.drain(); });
  EXPECT_EQ(parcel_dump(tree, PARCEL_FD, pipe.writer()), 0);
  // Closing the write end lets drain() return, so it has to come before the join. The join in turn
  // comes before the main thread looks at the received bytes.
  pipe.close_writer();
  reader.join();
  EXPECT_EQ(received, image);
  parcel_free(tree);
}

TEST(ParcelFiles, FailedDescriptorWritesAreReported) {
  RecordingHooks hooks;
  Sample sample;
  Pipe pipe;
  pipe.close_reader();
  // The sample still holds blocks of its own, so the count is compared with this value and not
  // with zero.
  const long before = live_blocks;
  {
    // On POSIX systems, writing to a pipe without a reader raises SIGPIPE, which ends the process
    // by default. The guard covers just the dump.
    const testsupport::QuietBrokenPipes quiet;
    EXPECT_EQ(parcel_dump(sample.tree, PARCEL_FD, pipe.writer()), -1);
  }
  EXPECT_EQ(RecordingHooks::text(), "error writing to fd " + std::to_string(pipe.writer()) + ": " +
                                        system_text(testsupport::BrokenPipeError()) + "\n");
  EXPECT_EQ(live_blocks, before);  // the staging buffer went back
}

TEST(ParcelFiles, FailedWriteToARegularFileCutsItBack) {
  RecordingHooks hooks;
  Sample sample;
  TemporaryFile file;
  file.write(Bytes(10, 'x'));
  // With O_APPEND the image goes behind the ten bytes already there, which must survive the
  // failure.
  const int descriptor = open(file.path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(descriptor, 0);
  // The file may grow by 300 bytes only: the image gets that far, then fails.
  int result = 0;
  {
    // The ten old bytes count towards the limit, so 300 of the 830 bytes of the image fit and the
    // write fails part of the way through.
    const testsupport::FileSizeLimit limit(310);
    if (!limit.active) {
      close(descriptor);
      GTEST_SKIP() << "no file size limit on this system";
    }
    result = parcel_dump(sample.tree, PARCEL_FD, descriptor);
  }
  close(descriptor);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(RecordingHooks::text(),
            "error writing to fd " + std::to_string(descriptor) + ": " + system_text(EFBIG) + "\n");
  // The part of the image that was written is gone again, and the file is back to its old length
  // and content.
  EXPECT_EQ(file.read(), Bytes(10, 'x'));
}

TEST(ParcelFiles, DescriptorLoadReadsOneImageAtATime) {
  RecordingHooks hooks;
  Sample sample;
  const Bytes image = dump_bytes(sample.tree);
  Pipe pipe;
  // Two images back to back. A load that read past the end of the first would take bytes from the
  // second, and the next round would fail.
  pipe.put(image);
  pipe.put(image);
  pipe.close_writer();
  int number = 0;
  char* name = nullptr;
  std::vector<double> values(100);
  parcel_node* reader = parcel_map("isf#", &number, &name, values.data(), 100);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(parcel_load(reader, PARCEL_FD, pipe.reader()), 0);
    // Set back so that the second round cannot pass on the value left by the first.
    number = 0;
    ASSERT_EQ(parcel_unpack(reader, 0), 1);
    EXPECT_EQ(number, 17);
    // Each unpack makes a new string, so each round releases its own.
    release_text(name);
  }
  EXPECT_EQ(parcel_load(reader, PARCEL_FD, pipe.reader()), -1);  // the input has ended
  parcel_free(reader);
  EXPECT_EQ(RecordingHooks::text(), "");
}

TEST(ParcelFiles, DescriptorLoadReleasesARefusedImage) {
  RecordingHooks hooks;
  const long before = live_blocks;
  // A complete image, but with "j" where the tree has "i": it is read to its end and then refused
  // for its format.
  const Bytes image = ImageBuilder("j", {}).value<std::int16_t>(3).finish();
  Pipe pipe;
  pipe.put(image);
  pipe.close_writer();
  int number = 0;
  parcel_node* reader = parcel_map("i", &number);
  EXPECT_EQ(parcel_load(reader, PARCEL_FD, pipe.reader()), -1);
  EXPECT_EQ(RecordingHooks::text(), "format signature mismatch\n");
  parcel_free(reader);
  // The buffer filled from the descriptor belongs to the load, which has to release it when it
  // refuses the image.
  EXPECT_EQ(live_blocks, before);
}

}  // namespace
