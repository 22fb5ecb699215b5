#pragma once
// Helpers shared by the kelvor-cli commands.

#include <optional>
#include <string>
#include <string_view>

#include "core/latin1.h"
#include "core/messages.h"

namespace kelvor::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

// Reads a whole file as bytes, or standard input for "-". On failure prints a one-line
// reason to standard error and returns nothing.
std::optional<std::string> ReadInputFile(const std::string& path);

// Prints each message on its own line to standard error, and remembers whether any was.
class StderrMessageSink final : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  int count = 0;
};

}  // namespace kelvor::cli
