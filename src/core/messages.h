#pragma once
// What the lower layers show to a user goes through this interface; the GUI shows
// message boxes captioned "Kelvor", the command line prints, tests record.

#include <string>
#include <string_view>

namespace kelvor {

inline constexpr std::string_view kApplicationTitle = "Kelvor";

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // A message box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
};

// Drops every message; answers No.
class SilentMessageSink final : public MessageSink {
 public:
  void ShowMessage(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
};

}  // namespace kelvor
