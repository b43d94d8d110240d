// The cursor over an operation's argument list.

#include "files/parcel_detail.hpp"

namespace velkor::parcel_detail {

// Once set, `failed` stays set, so an operation can take all its arguments and test it once at the
// end. The result points into the caller's list.
const ParcelArgument* ArgumentCursor::take() {
  if (next >= list.size()) {
    failed = true;
    return nullptr;
  }
  return &list[next++];
}

// A null result alone is no failure: a null pointer passed by the caller also gives null, but
// leaves `failed` unset.
void* ArgumentCursor::address() {
  const ParcelArgument* argument = take();
  if (argument == nullptr) return nullptr;
  if (argument->kind == ParcelArgumentKind::number ||
      argument->kind == ParcelArgumentKind::callback) {
    failed = true;
    return nullptr;
  }
  return argument->address;
}

namespace {

// An argument of the wrong kind is still consumed. A bare nullptr is tagged as an address, so it
// is refused as a text, while a null const char* is accepted.
const ParcelArgument* take_kind(ArgumentCursor& cursor, ParcelArgumentKind kind) {
  const ParcelArgument* argument = cursor.take();
  if (argument != nullptr && argument->kind != kind) {
    cursor.failed = true;
    return nullptr;
  }
  return argument;
}

}  // namespace

const char* ArgumentCursor::text() {
  const ParcelArgument* argument = take_kind(*this, ParcelArgumentKind::text);
  return argument != nullptr ? static_cast<const char*>(argument->address) : nullptr;
}

// A 0 may be a real value or a failure; only `failed` tells them apart.
std::int64_t ArgumentCursor::number() {
  const ParcelArgument* argument = take_kind(*this, ParcelArgumentKind::number);
  return argument != nullptr ? argument->number : 0;
}

// The cast is valid because parcel_argument gives this tag only to a std::size_t*.
std::size_t* ArgumentCursor::size_out() {
  const ParcelArgument* argument = take_kind(*this, ParcelArgumentKind::size_out);
  return argument != nullptr ? static_cast<std::size_t*>(argument->address) : nullptr;
}

void** ArgumentCursor::address_out() {
  const ParcelArgument* argument = take_kind(*this, ParcelArgumentKind::address_out);
  return argument != nullptr ? static_cast<void**>(argument->address) : nullptr;
}

parcel_partial** ArgumentCursor::partial_out() {
  const ParcelArgument* argument = take_kind(*this, ParcelArgumentKind::partial_out);
  return argument != nullptr ? static_cast<parcel_partial**>(argument->address) : nullptr;
}

// The callback has its own member, as a function pointer is not kept in a void*.
parcel_callback ArgumentCursor::callback() {
  const ParcelArgument* argument = take_kind(*this, ParcelArgumentKind::callback);
  return argument != nullptr ? argument->callback : nullptr;
}

}  // namespace velkor::parcel_detail
