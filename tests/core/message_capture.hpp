// A message route for tests: records every message delivered on the calling
// thread while it is installed, with its kind.
#pragma once

#include <string>
#include <vector>

#include "core/thread_state.hpp"

namespace velkor::testing {

struct Captured {
  MessageKind kind;
  std::string text;
  bool deferred = false;
};

struct MessageCapture {
  std::vector<Captured> messages;
  ScopedMessageRoute route;

  explicit MessageCapture(bool dropInformation = false)
      : route(MessageRoute{&deliver, this, &defer, dropInformation}) {}

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Captured& m : messages) out.push_back(m.text);
    return out;
  }

  static void deliver(void* context, MessageKind kind, const char* text) {
    static_cast<MessageCapture*>(context)->messages.push_back({kind, text, false});
  }
  static void defer(void* context, const char* text) {
    static_cast<MessageCapture*>(context)->messages.push_back(
        {MessageKind::Information, text, true});
  }
};

}  // namespace velkor::testing
