// Test support for the external-function interface: a temporary folder of
// the test's own, a message route that records what reaches it (deferred
// texts apart), and the text of the model error a call raises.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/model_error.hpp"
#include "core/scratch.hpp"
#include "core/thread_state.hpp"
#include "support/system.hpp"

namespace velkor::testing {

// A fresh folder, removed with everything in it when the test ends.
struct TempFolder {
  std::filesystem::path path;

  TempFolder() {
    path = testsupport::NewTemporaryFolder("external-");
    if (path.empty()) ADD_FAILURE() << "no temporary folder";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void WriteFile(const std::string& name, const std::string& content) {
  std::ofstream out(name, std::ios::binary);
  out << content;
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text file as its lines read: Windows writes "\r\n" where the text
// holds "\n", and this gives the text back.
inline std::string ReadText(const std::string& name) {
  const std::string bytes = ReadFile(name);
  if (!testsupport::OnWindows()) return bytes;
  std::string text;
  for (std::size_t k = 0; k < bytes.size(); ++k)
    if (!(bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n')) text += bytes[k];
  return text;
}

struct Message {
  MessageKind kind;
  std::string text;
  bool deferred;
};

// Records every message of the calling thread while it lives.
struct Recorder {
  std::vector<Message> messages;
  ScopedMessageRoute route;

  explicit Recorder(bool dropInformation = false)
      : route(MessageRoute{&deliver, this, &defer, dropInformation}) {}

  std::vector<std::string> deferred() const {
    std::vector<std::string> out;
    for (const Message& m : messages)
      if (m.deferred) out.push_back(m.text);
    return out;
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const Message& m : messages)
      if (m.kind == MessageKind::Error) out.push_back(m.text);
    return out;
  }

  static void deliver(void* context, MessageKind kind, const char* text) {
    static_cast<Recorder*>(context)->messages.push_back({kind, text, false});
  }
  static void defer(void* context, const char* text) {
    static_cast<Recorder*>(context)->messages.push_back({MessageKind::Information, text, true});
  }
};

// Runs `f`, which must raise a model error, and returns the error's text
// (the line after the report's header); "" when no error came.
template <class F>
std::string ErrorOf(F&& f) {
  Recorder recorder;
  bool raised = false;
  try {
    std::forward<F>(f)();
  } catch (const ModelError&) {
    raised = true;
  }
  EXPECT_TRUE(raised) << "no model error";
  const std::vector<std::string> errors = recorder.errors();
  return errors.size() >= 2 ? errors[1] : std::string();
}

// The descriptors open in this process (to see that nothing is left open).
inline int OpenDescriptors() {
  int n = 0;
  for (int fd = 0; fd < 1024; ++fd)
    if (testsupport::DescriptorIsOpen(fd)) ++n;
  return n;
}

// Every test starts and ends on released scratch memory.
class ExternalTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMarks(); }
  void TearDown() override { ResetMarks(); }
  TempFolder folder;
};

}  // namespace velkor::testing
