// The gatherers: whole images cut out of a descriptor's bytes or out of blocks of memory.

#include <cstring>

#include "files/parcel_detail.hpp"
#include "platform/file_mapping.hpp"

namespace velkor {

using namespace parcel_detail;

namespace {

// The size of one read from a descriptor, not a limit on images: an image may span several
// portions, and one portion may hold several images.
constexpr std::size_t portion = 8192;

// A gather_max of 0 or less means no limit, and a length equal to the maximum still passes. The
// excess is reported here, so callers only clean up and return.
bool over_limit(const parcel_hooks& hooks, std::uint64_t length) {
  if (hooks.gather_max <= 0 || length <= static_cast<std::uint64_t>(hooks.gather_max)) return false;
  hooks.oops("parcel exceeds max length %d\n", hooks.gather_max);
  return true;
}

// The total length of the head at `head`, or 0 when it is no image head: a
// head needs the magic and a length that holds at least the head and one NUL.
std::uint32_t head_length(const unsigned char* head) {
  // The caller must supply at least head_size bytes. The magic is compared first because the flags
  // byte and the length mean nothing without it.
  if (std::memcmp(head, magic, sizeof magic) != 0) return 0;
  // The length is stored in the writing machine's byte order, so the flags byte decides whether it
  // must be swapped before use.
  const std::uint32_t length =
      load_u32(head + head_length_at,
               differs_from_machine((head[head_flags_at] & PARCEL_FL_BIGENDIAN) != 0));
  return length > head_size ? length : 0;
}

// 1 all bytes read, 0 the input ended first, -1 a read error (reported).
int read_fully(const parcel_hooks& hooks, int descriptor, unsigned char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    std::size_t count = 0;
    const int error = read_file(descriptor, buffer + got, size - got, count);
    // Would-block is retried like an interruption, which makes the read wait for all its bytes
    // even on a nonblocking descriptor.
    if (error != 0 && (is_interrupted(error) || is_would_block(error))) continue;
    if (error != 0) {
      hooks.oops("parcel_gather_fd_blocking failed: %s\n", describe_error(error).text);
      return -1;
    }
    if (count == 0) return 0;
    got += count;
  }
  return 1;
}

void discard(const parcel_hooks& hooks, parcel_partial* partial) {
  if (partial == nullptr) return;
  release(hooks, partial->img);
  release(hooks, partial);
}

// The bytes appended to what the stream kept, in the kept block, which
// `work` then shows; 1, or -2 (over the limit) and -1 (no memory) with the
// kept partial released.
int join(const parcel_hooks& hooks, parcel_partial* kept, const unsigned char* bytes,
         std::size_t size, const unsigned char*& work, std::size_t& work_size) {
  // The sum is taken in 64 bits so that it cannot wrap where size_t is narrower.
  const std::uint64_t joined = std::uint64_t{kept->len} + size;
  if (over_limit(hooks, joined)) {
    discard(hooks, kept);
    return -2;
  }
  auto* block =
      static_cast<unsigned char*>(reallocate(hooks, kept->img, static_cast<std::size_t>(joined)));
  if (block == nullptr) {
    discard(hooks, kept);
    return -1;
  }
  // The new bytes go directly behind the kept ones: with 30 kept and 70 arriving, they start at
  // offset 30 of a 100-byte block.
  if (size != 0) std::memcpy(block + kept->len, bytes, size);
  kept->img = block;
  kept->len = static_cast<std::size_t>(joined);
  work = block;
  work_size = kept->len;
  return 1;
}

// The unfinished `rest` bytes at `tail` as the stream's partial, in the kept
// record when there is one; 1, or -1 (no memory) with everything released.
int keep_rest(const parcel_hooks& hooks, parcel_partial* kept, const unsigned char* tail,
              std::size_t rest, parcel_partial** partial) {
  parcel_partial* record = kept;
  if (record == nullptr) {
    record = static_cast<parcel_partial*>(allocate(hooks, sizeof(parcel_partial)));
    if (record == nullptr) return -1;
  }
  // The tail may lie inside the kept block, so the rest is copied to a new block before the old
  // one is released. Releasing first would leave tail pointing at freed memory.
  void* copy = allocate(hooks, rest);
  if (copy == nullptr) {
    discard(hooks, kept != nullptr ? kept : record);
    return -1;
  }
  std::memcpy(copy, tail, rest);
  if (kept != nullptr) release(hooks, kept->img);
  record->img = copy;
  record->len = rest;
  *partial = record;
  return 1;
}

// Hands every whole image in the bytes, after what the stream kept, to the
// callback and keeps the unfinished rest. The stream's partial is null after
// any failure.
int absorb(const parcel_hooks& hooks, const unsigned char* bytes, std::size_t size,
           parcel_partial** partial, parcel_callback callback, void* data, const char* stopped) {
  // Without a kept partial the incoming bytes are used in place. Otherwise join points work at the
  // combined block.
  const unsigned char* work = bytes;
  std::size_t work_size = size;
  parcel_partial* kept = *partial;  // owned here from now on
  *partial = nullptr;
  if (kept != nullptr) {
    if (const int joined = join(hooks, kept, bytes, size, work, work_size); joined != 1)
      return joined;
  }
  std::size_t at = 0;
  // A valid image is longer than its head, so a rest of head_size bytes or fewer cannot hold a
  // whole one. The subtraction cannot wrap, because at grows only by lengths that were found to
  // fit.
  while (work_size - at > head_size) {
    const std::uint32_t length = head_length(work + at);
    if (length == 0) {
      hooks.oops("parcel prefix invalid\n");
      discard(hooks, kept);
      return -3;
    }
    // Checked before asking whether the image is complete, so an oversized one is refused from its
    // head alone instead of being collected first.
    if (over_limit(hooks, length)) {
      discard(hooks, kept);
      return -2;
    }
    // The image is not complete yet, so its bytes are left for the next call. With images of 100
    // and 60 bytes and 130 bytes present, the first is handed over and 30 bytes are kept.
    if (length > work_size - at) break;
    // The callback sees a pointer into the work bytes, which may be released or overwritten after
    // this call, so it must copy what it wants to keep. A negative result stops the gathering.
    if (callback(work + at, length, data) < 0) {
      hooks.oops("%s", stopped);
      discard(hooks, kept);
      return -4;
    }
    at += length;
  }
  const std::size_t rest = work_size - at;
  if (rest == 0) {
    discard(hooks, kept);
    return 1;
  }
  // Nothing was consumed, so the joined block already holds exactly the unfinished bytes and needs
  // no further copy.
  if (kept != nullptr && at == 0) {
    *partial = kept;
    return 1;
  }
  return keep_rest(hooks, kept, work + at, rest, partial);
}

int wrong_arguments(const parcel_hooks& hooks, const char* operation) {
  hooks.oops("%s: wrong arguments\n", operation);
  return -1;
}

}  // namespace

namespace parcel_detail {

// Returns 1 with a block that the caller then owns, 0 when the input ends early, -1 on an error
// and -2 when over the limit. The outputs are set only in the first case.
int gather_fd_blocking(const parcel_hooks& hooks, int descriptor, void** image,
                       std::size_t* length) {
  unsigned char head[head_size];
  // Only the head is read at first, since the length is not yet known. Nothing beyond the image is
  // ever consumed, so a following image can be read by the next call.
  if (const int read = read_fully(hooks, descriptor, head, sizeof head); read != 1) return read;
  const std::uint32_t total = head_length(head);
  if (total == 0) {
    hooks.oops("parcel_gather_fd_blocking: non-parcel input\n");
    return -1;
  }
  if (over_limit(hooks, total)) return -2;
  auto* block = static_cast<unsigned char*>(allocate(hooks, total));
  if (block == nullptr) return -1;
  std::memcpy(block, head, sizeof head);
  // head_length accepts only totals above head_size, so this subtraction always leaves at least
  // one byte to read.
  if (const int read = read_fully(hooks, descriptor, block + head_size, total - head_size);
      read != 1) {
    release(hooks, block);
    return read;
  }
  *image = block;
  *length = total;
  return 1;
}

}  // namespace parcel_detail

int parcel_gather_fd_blocking(int descriptor, void** image, std::size_t* length) {
  const parcel_hooks& hooks = parcel_hook();
  if (image == nullptr || length == nullptr)
    return wrong_arguments(hooks, "parcel_gather_fd_blocking");
  return gather_fd_blocking(hooks, descriptor, image, length);
}

// Reads until the input runs dry. It returns 1 when the descriptor would block, with any
// unfinished image left in partial for the next call, 0 at the end of input, and a negative value
// on failure. The same partial must be passed for the same stream every time.
int parcel_fd_gather(int descriptor, parcel_partial** partial, parcel_callback callback,
                     void* data) {
  const parcel_hooks& hooks = parcel_hook();
  if (partial == nullptr || callback == nullptr) return wrong_arguments(hooks, "parcel_fd_gather");
  unsigned char buffer[portion];
  for (;;) {
    std::size_t count = 0;
    const int error = read_file(descriptor, buffer, sizeof buffer, count);
    if (error != 0 && is_interrupted(error)) continue;
    if (error != 0 && is_would_block(error)) return 1;
    if (error != 0) {
      hooks.oops("parcel_gather failed: %s\n", describe_error(error).text);
      parcel_partial_free(partial);
      return -1;
    }
    if (count == 0) {
      // The rest of a kept image can no longer arrive, so it is reported and dropped. The return
      // value is still 0.
      if (*partial != nullptr) {
        hooks.oops("parcel_gather: partial parcel image precedes EOF\n");
        parcel_partial_free(partial);
      }
      return 0;
    }
    // A result of 1 means the portion was fully taken and reading goes on. After any other result
    // absorb has already released the partial.
    const int result = absorb(hooks, buffer, count, partial, callback, data,
                              "parcel_fd_gather aborted by app callback\n");
    if (result != 1) return result;
  }
}

// Runs the same cutting as parcel_fd_gather on one block per call. A null address is accepted when
// the size is 0.
int parcel_mem_gather(const void* address, std::size_t size, parcel_partial** partial,
                      parcel_callback callback, void* data) {
  const parcel_hooks& hooks = parcel_hook();
  if (partial == nullptr || callback == nullptr || (address == nullptr && size != 0))
    return wrong_arguments(hooks, "parcel_mem_gather");
  return absorb(hooks, static_cast<const unsigned char*>(address), size, partial, callback, data,
                "parcel_mem_gather aborted by app callback\n");
}

// The pointer is cleared after the release, so calling this twice on the same partial is harmless.
void parcel_partial_free(parcel_partial** partial) {
  if (partial == nullptr) return;
  discard(parcel_hook(), *partial);
  *partial = nullptr;
}

// The mode is compared as a whole value, not as bits. Arguments are taken in the order the mode
// expects and the failure mark is checked once after the last of them. Null output pointers and
// callbacks are left to the called function to refuse.
int parcel_gather_va(int mode, std::span<const ParcelArgument> list) {
  const parcel_hooks& hooks = parcel_hook();
  ArgumentCursor arguments{list};
  if (mode == PARCEL_GATHER_BLOCKING) {
    const std::int64_t descriptor = arguments.number();
    void** image = arguments.address_out();
    std::size_t* length = arguments.size_out();
    if (arguments.failed) return wrong_arguments(hooks, "parcel_gather");
    return parcel_gather_fd_blocking(static_cast<int>(descriptor), image, length);
  }
  if (mode == PARCEL_GATHER_NONBLOCKING) {
    const std::int64_t descriptor = arguments.number();
    parcel_partial** partial = arguments.partial_out();
    parcel_callback callback = arguments.callback();
    void* data = arguments.address();
    if (arguments.failed) return wrong_arguments(hooks, "parcel_gather");
    return parcel_fd_gather(static_cast<int>(descriptor), partial, callback, data);
  }
  if (mode == PARCEL_GATHER_MEM) {
    const void* address = arguments.address();
    const std::int64_t size = arguments.number();
    parcel_partial** partial = arguments.partial_out();
    parcel_callback callback = arguments.callback();
    void* data = arguments.address();
    // A negative size is refused before the cast, which would turn it into a huge unsigned count.
    if (arguments.failed || size < 0) return wrong_arguments(hooks, "parcel_gather");
    return parcel_mem_gather(address, static_cast<std::size_t>(size), partial, callback, data);
  }
  hooks.fatal("unsupported parcel_gather mode %d\n", mode);
  return 0;
}

}  // namespace velkor
