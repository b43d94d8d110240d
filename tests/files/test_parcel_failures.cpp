// Fatal conditions end the operation in progress and nothing else: every
// allocation of every operation is refused in turn, and each time the result
// is the failure result, nothing is leaked and nothing is half-written.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/parcel.hpp"
#include "test_parcel_support.hpp"

namespace {

using namespace parcel_test;

// Runs `attempt` with the k-th allocation refused, for k = 0, 1, ... until it
// succeeds; `attempt` cleans up after itself and says whether it succeeded.
template <class Attempt>
void refuse_each_allocation(Attempt attempt, bool allocates = true) {
  // The loop has no end condition of its own: it stops at the first k that lets the attempt
  // succeed. An attempt that needs five blocks fails for k = 0 to 4 and succeeds at k = 5.
  for (long k = 0;; ++k) {
    SCOPED_TRACE("refused allocation " + std::to_string(k));
    // Bounds an attempt that never succeeds. ASSERT returns from this helper alone, so the calling
    // test goes on after it.
    ASSERT_LT(k, 1000);
    // The search for "out of memory" below must see the messages of this attempt and not those of
    // an earlier one.
    RecordingHooks::clear();
    const bool succeeded = attempt(k);
    allocations_left = -1;
    // The attempt has cleaned up by now, so the count must be zero after success and failure
    // alike. It also counts blocks held by the caller, which must therefore free its own trees
    // before it starts the loop.
    EXPECT_EQ(live_blocks, 0);
    if (succeeded) {
      // With k = 0 the very first block is refused, so success at that point means that nothing
      // was allocated. A caller that expects this passes false.
      if (allocates) {
        EXPECT_GT(k, 0) << "the operation allocates, so refusing its first block must fail it";
      }
      break;
    }
    EXPECT_NE(RecordingHooks::text().find("out of memory\n"), std::string::npos);
  }
}

// The variables behind one tree with nested groups, strings and binary blocks. Several pointers
// refer to arrays inside the same object, so a Rich is used where it was built: a copy would still
// point into the original.
struct Rich {
  int number = 3;
  char first[4] = "abc";
  char* text = first;
  unsigned char bytes[4] = {1, 2, 3, 4};
  parcel_bin block{bytes, 4};
  char letter = 'q';
  struct Pair {
    std::int16_t j;
    double f;
  } pairs[2] = {{1, 1.5}, {2, 2.5}};
  // The null entry makes the string array cover a missing string next to a real one.
  char* names[2] = {first, nullptr};
  parcel_bin tail{bytes, 2};
  // The variables follow the format from left to right, with a count after each "#". Index 0 is
  // the root with number, names and tail; index 1 is the outer group with text, block and pairs;
  // index 2 is the inner group with letter.
  parcel_node* map() {
    return parcel_map("iA(sBA(c)S(jf)#)s#B", &number, &text, &block, &letter, pairs, 2, names, 2,
                      &tail);
  }
};

TEST(ParcelFailures, MapReleasesWhatItBuilt) {
  RecordingHooks hooks;
  refuse_each_allocation([](long k) {
    Rich rich;
    // Armed just before the call under test and lifted right after it, so that neither the setup
    // nor the cleanup is refused a block.
    allocations_left = k;
    parcel_node* tree = rich.map();
    allocations_left = -1;
    // After a refused allocation the tree is null, so this call also covers freeing a null tree.
    parcel_free(tree);
    return tree != nullptr;
  });
}

// Inner elements, an outer element holding them, and the root; then new values.
parcel_node* packed_rich(Rich& rich, char* other) {
  parcel_node* tree = rich.map();
  // The first two inner elements go into the outer element packed at index 1. The third comes
  // after it and stays pending until the next pack of index 1.
  for (int index : {2, 2, 1, 2, 0}) EXPECT_EQ(parcel_pack(tree, index), 0);
  // Every group gets a value that differs from the packed one, for example 99 in place of 3 and
  // 'z' in place of 'q', so one more pack shows up in the image.
  rich.text = other;
  rich.names[1] = other;
  rich.number = 99;
  rich.letter = 'z';
  return tree;
}

// The image after one more outer element, which takes pending inner elements along.
Bytes finished_image(parcel_node* tree) {
  // This pack changes the tree, so an image is taken once per tree, as the last step before it is
  // freed. It also shows that a tree can still be packed after a refused pack.
  EXPECT_EQ(parcel_pack(tree, 1), 0);
  return dump_bytes(tree);
}

TEST(ParcelFailures, RefusedPackLeavesTheTreeAsItWas) {
  RecordingHooks hooks;
  for (int index : {2, 1, 0}) {
    SCOPED_TRACE("index " + std::to_string(index));
    // What the tree holds without the pack, and with it, from trees of their own.
    char other[] = "changed";
    Rich without_rich;
    parcel_node* without = packed_rich(without_rich, other);
    const Bytes expected_without = finished_image(without);
    parcel_free(without);
    Rich with_rich;
    parcel_node* with = packed_rich(with_rich, other);
    EXPECT_EQ(parcel_pack(with, index), 0);
    const Bytes expected_with = finished_image(with);
    parcel_free(with);
    // If both images were equal, the comparison in the loop could not tell a refused pack from a
    // completed one.
    ASSERT_NE(expected_with, expected_without);

    refuse_each_allocation([&](long k) {
      Rich rich;
      parcel_node* tree = packed_rich(rich, other);
      allocations_left = k;
      const bool packed = parcel_pack(tree, index) == 0;
      allocations_left = -1;
      // A completed pack must give the image with the extra element, and a refused one the image
      // without any trace of it. The allocation limit is lifted before this, because finishing the
      // image allocates too.
      EXPECT_EQ(finished_image(tree), packed ? expected_with : expected_without);
      parcel_free(tree);
      return packed;
    });
  }
}

TEST(ParcelFailures, DumpIntoANewBuffer) {
  RecordingHooks hooks;
  refuse_each_allocation([](long k) {
    Rich rich;
    parcel_node* tree = rich.map();
    EXPECT_EQ(parcel_pack(tree, 0), 0);
    // Starts as null so that the check after the call can tell whether a failed dump stored a
    // pointer.
    void* image = nullptr;
    std::size_t size = 0;
    allocations_left = k;
    const int result = parcel_dump(tree, PARCEL_MEM, &image, &size);
    allocations_left = -1;
    // A successful dump hands the buffer to the caller, who returns it through the free function
    // of the hooks.
    if (result == 0) parcel_hook().free(image);
    EXPECT_TRUE(result == 0 || image == nullptr);
    parcel_free(tree);
    return result == 0;
  });
}

TEST(ParcelFailures, UnpackWritesAllVariablesOrNone) {
  RecordingHooks hooks;
  Rich source;
  parcel_node* writer = source.map();
  // Inner elements have to be packed before the outer element that takes them along, hence the
  // order 2, 1, 0.
  ASSERT_EQ(parcel_pack(writer, 2), 0);
  ASSERT_EQ(parcel_pack(writer, 1), 0);
  ASSERT_EQ(parcel_pack(writer, 0), 0);
  const Bytes image = dump_bytes(writer);
  parcel_free(writer);
  for (int index : {0, 1, 2}) {
    SCOPED_TRACE("index " + std::to_string(index));
    refuse_each_allocation(
        [&](long k) {
          Rich target;
          // Start values that the image does not hold: -7 against 3, 0 against 'q', and null
          // pointers. A variable written before the refusal would show. The tail keeps pointing at
          // target.bytes, which the cleanup relies on.
          target.number = -7;
          target.text = nullptr;
          target.names[0] = target.names[1] = nullptr;
          target.block = parcel_bin{nullptr, 0};
          target.letter = 0;
          parcel_node* reader = target.map();
          EXPECT_EQ(parcel_load(reader, PARCEL_MEM, image.data(), image.size()), 0);
          // Inner elements are reached through an outer one, so index 2 needs an element of index
          // 1 unpacked first.
          if (index == 2) {
            EXPECT_EQ(parcel_unpack(reader, 1), 1);
          }
          char* outer_text = target.text;  // from the outer element, when index 2 needs one
          // That outer unpack filled text and block. Both are released and set back to null, so
          // the checks after a refusal hold for index 2 as well.
          target.text = nullptr;
          if (outer_text != nullptr) release_text(outer_text);
          if (target.block.addr != nullptr) parcel_hook().free(target.block.addr);
          target.block = parcel_bin{nullptr, 0};
          allocations_left = k;
          const int result = parcel_unpack(reader, index);
          allocations_left = -1;
          if (result < 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(target.number, -7);
            EXPECT_EQ(target.text, nullptr);
            EXPECT_EQ(target.names[0], nullptr);
            EXPECT_EQ(target.block.addr, nullptr);
            EXPECT_EQ(target.letter, 0);
          } else {
            EXPECT_GT(result, 0);
            if (index == 0) {
              EXPECT_EQ(target.number, 3);
            }
            if (index == 2) {
              EXPECT_EQ(target.letter, 'q');
            }
          }
          // The std::ref wrappers let the loop work on the pointers in target itself. Strings that
          // this index did not unpack are still null and are skipped.
          for (char*& text :
               {std::ref(target.text), std::ref(target.names[0]), std::ref(target.names[1])}) {
            if (text != nullptr) release_text(text);
          }
          if (target.block.addr != nullptr) parcel_hook().free(target.block.addr);
          // Unpacking the root replaces the address with a new block. For the other indexes it
          // still points at target.bytes, which is not a heap block and must not be freed.
          if (target.tail.addr != target.bytes) parcel_hook().free(target.tail.addr);
          parcel_free(reader);
          return result > 0;
        },
        index != 2);  // the inner group holds only a byte
  }
}

TEST(ParcelFailures, UnpackOfAPackedTreeThroughItsOwnImage) {
  RecordingHooks hooks;
  refuse_each_allocation([](long k) {
    Rich rich;
    parcel_node* tree = rich.map();
    EXPECT_EQ(parcel_pack(tree, 0), 0);
    // Cleared after the pack, so the values checked below can come from the packed data alone. No
    // dump or load is made here: unpack is called directly on the packed tree.
    rich.names[0] = nullptr;
    rich.number = 0;
    allocations_left = k;
    const int result = parcel_unpack(tree, 0);
    allocations_left = -1;
    if (result > 0) {
      EXPECT_EQ(rich.number, 3);
      EXPECT_STREQ(rich.names[0], "abc");
      release_text(rich.names[0]);
      EXPECT_EQ(rich.tail.sz, 2u);
      parcel_hook().free(rich.tail.addr);
    } else {
      // A refused unpack must leave the cleared values in place, with no string stored.
      EXPECT_EQ(rich.number, 0);
      EXPECT_EQ(rich.names[0], nullptr);
    }
    parcel_free(tree);
    return result > 0;
  });
}

// Accepts every image: a result of 0 lets the gatherer go on to the next one.
int ignore(const void*, std::size_t, void*) { return 0; }

TEST(ParcelFailures, GatherersLeaveNoBlockBehind) {
  RecordingHooks hooks;
  // The image takes 27 bytes: 8 of head, 3 for "i#" with its NUL, 4 for the count and 12 for three
  // ints. Two of them make a stream of 54 bytes.
  const Bytes image = ImageBuilder("i#", {3}).value(1).value(2).value(3).finish();
  const Bytes stream = [&] {
    Bytes out = image;
    out.insert(out.end(), image.begin(), image.end());
    return out;
  }();
  refuse_each_allocation([&](long k) {
    parcel_partial* partial = nullptr;
    // Five bytes are kept before the limit is set, so a partial already exists when the first
    // refusal comes. The next 30 bytes complete the first image and leave 8 of the second, and the
    // last 19 complete that one.
    bool done = parcel_mem_gather(stream.data(), 5, &partial, ignore, nullptr) == 1;
    allocations_left = k;
    // Once a call has failed, "&&" skips the ones after it, because the stream has ended and its
    // partial is gone.
    done = done && parcel_mem_gather(stream.data() + 5, 30, &partial, ignore, nullptr) == 1;
    done = done && parcel_mem_gather(stream.data() + 35, stream.size() - 35, &partial, ignore,
                                     nullptr) == 1;
    allocations_left = -1;
    if (!done) {
      EXPECT_EQ(partial, nullptr);
    }
    // The partial is null after a failure and after a completed stream, so this also covers
    // releasing nothing.
    parcel_partial_free(&partial);
    return done;
  });
  refuse_each_allocation([&](long k) {
    int ends[2];
    EXPECT_TRUE(testsupport::MakePipe(ends));
    // The 27 bytes fit into the pipe, so they can be written before anyone reads.
    EXPECT_EQ(write(ends[1], image.data(), image.size()), static_cast<ssize_t>(image.size()));
    close(ends[1]);
    int values[3] = {};
    parcel_node* tree = parcel_map("i#", values, 3);
    allocations_left = k;
    const int result = parcel_load(tree, PARCEL_FD, ends[0]);
    allocations_left = -1;
    // The load leaves the descriptor open whatever its result, so each attempt closes its own.
    close(ends[0]);
    if (result == 0) {
      EXPECT_EQ(parcel_unpack(tree, 0), 1);
      EXPECT_EQ(values[2], 3);
    }
    parcel_free(tree);
    return result == 0;
  });
}

TEST(ParcelFailures, DefaultFatalHookReportsAndReturns) {
  // A null table selects the default hooks, which write to standard error, so the text is captured
  // there instead of being read from RecordingHooks.
  parcel_set_hooks(nullptr);
  int values[2] = {};
  testing::internal::CaptureStderr();
  parcel_node* tree = parcel_map("i#", values, 0);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(text, "non-positive iteration count 0\n");
  // The process goes on, and so does parcel.
  tree = parcel_map("i#", values, 2);
  ASSERT_NE(tree, nullptr);
  parcel_free(tree);
}

TEST(ParcelFailures, FatalMessagesAreCutTo99Characters) {
  RecordingHooks hooks;
  const std::string long_text(150, 'm');
  // The format is two characters long and the text put into it 150, so the cut applies to the
  // finished message.
  parcel_fatal("%s", long_text.c_str());
  EXPECT_EQ(RecordingHooks::text(), std::string(99, 'm'));
}

// Trees on several threads at once, while the hook table is replaced between
// two tables of the same heap: each tree keeps the table it was mapped with.
TEST(ParcelFailures, TreesOnSeveralThreadsAtOnce) {
  RecordingHooks hooks;
  // Static, so the table stays valid after the test returns: the last switch may have left it
  // installed. Both tables hold the same functions, so a block from one may be freed through the
  // other.
  static parcel_hooks other = recording_hooks;
  std::atomic<bool> running{true};
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        double values[8];
        // The values depend on thread and round, so data from another thread's tree would fail the
        // comparison. Thread 2 in round 5 has 2006.5 at k = 3.
        for (int k = 0; k < 8; ++k) values[k] = t * 1000 + round + k * 0.5;
        char name[32];
        std::snprintf(name, sizeof name, "thread %d round %d", t, round);
        char* text = name;
        parcel_node* writer = parcel_map("f#s", values, 8, &text);
        void* image = nullptr;
        std::size_t size = 0;
        if (parcel_pack(writer, 0) != 0 || parcel_dump(writer, PARCEL_MEM, &image, &size) != 0)
          ++failures;
        // Copied while the writer still exists, because the table lives in its root data and is
        // needed later to free the image.
        const parcel_hooks writer_hooks = static_cast<parcel_root_data*>(writer->data)->hooks;
        parcel_free(writer);
        double back[8] = {};
        char* copy = nullptr;
        parcel_node* reader = parcel_map("f#s", back, 8, &copy);
        // The order matters: the data is compared after a successful load and unpack, and strcmp
        // runs after the null check.
        if (parcel_load(reader, PARCEL_MEM, image, size) != 0 || parcel_unpack(reader, 0) != 1 ||
            std::memcmp(back, values, sizeof back) != 0 || copy == nullptr ||
            std::strcmp(copy, name) != 0)
          ++failures;
        // The image is kept until the reader has loaded and unpacked it.
        writer_hooks.free(image);
        parcel_hook().free(copy);
        parcel_free(reader);
      }
    });
  }
  std::thread switcher([&] {
    for (bool flip = false; running; flip = !flip)
      parcel_set_hooks(flip ? &other : &recording_hooks);
  });
  for (std::thread& worker : workers) worker.join();
  // Cleared after the workers have ended, so the table keeps changing through all of their rounds.
  // The switcher uses locals of this test and must be joined before they go away.
  running = false;
  switcher.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(live_blocks, 0);
}

}  // namespace
