#pragma once
// A MessageSink for tests: it keeps what the code under test shows and asks.

#include <string>
#include <vector>

#include "core/messages.h"

namespace kelvor {

// Keeps every message; answers questions with a fixed reply. For tests and batch use.
class RecordingMessageSink final : public MessageSink {
 public:
  explicit RecordingMessageSink(bool answer = false) : answer_(answer) {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return answer_;
  }
  std::vector<std::string> messages;
  std::vector<std::string> questions;

 private:
  bool answer_;
};

}  // namespace kelvor
