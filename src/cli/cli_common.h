#pragma once
// Helpers shared by the kelvor-cli commands.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/latin1.h"
#include "core/messages.h"

namespace kelvor {
struct Environment;
}

namespace kelvor::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // also: standard output could not be written
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

// Reads a whole file as bytes, or standard input for "-" (at most kMaxInputFileBytes).
// On failure prints "kelvor-cli: cannot read PATH: reason" to standard error and
// returns nothing.
std::optional<std::string> ReadInputFile(const std::string& path);

// Whether path names a JSON twin: it ends in .json, in either case.
bool EndsWithJson(std::string_view path);

// Reads an environment for a command that only reads it: a .kvx file, or its JSON twin
// (a name ending in ".json", or a file that is not a .kvx stream but starts like JSON).
// On failure error holds the whole message as it may be shown (see ArgumentText and
// TerminalText), without the program's prefix.
bool LoadEnvironmentInput(const std::string& path, Environment& environment, std::string& error);

// A Latin-1 text as it may be shown on a terminal: printable characters as UTF-8,
// control characters (C0, DEL, C1) and backslashes as C escapes, so that no text from
// a file or an evolved program can move the cursor or rewrite the screen. Line breaks
// are escaped too unless kept (a message may span lines; a table row may not).
std::string TerminalText(std::string_view latin1, bool keepLineBreaks = false);

// A command-line argument (a path, an option's value) as it may be shown on a terminal:
// arguments are UTF-8, as the terminal that typed them, so valid UTF-8 passes as it is,
// while control characters, backslashes and bytes that are no UTF-8 are escaped as
// TerminalText escapes them. Messages made of arguments and system reasons only (a
// path and strerror) are shown this way too.
std::string ArgumentText(std::string_view utf8);

// A file a command reads, with what it is to the command ("the environment the run
// reads"), for the refusal below.
struct InputFile {
  std::string path;
  std::string role;
};
// Whether output, a file the command is to write (given with option), is none of the
// files it reads: compared by device and inode, so that links and other spellings of one
// path are caught. Otherwise prints "kelvor-cli: OPTION OUTPUT is the same file as PATH,
// ROLE; give another file" (option may be empty: an argument) and returns false.
bool OutputSparesInputs(std::string_view option, const std::string& output, const std::vector<InputFile>& inputs);

// Writes text to standard output at once; false, with the reason kept for
// FinishOutput, when it cannot be written (a full disk, a closed descriptor). Every
// command writes its output through this.
bool WriteStandardOutput(std::string_view text);
// The value of a numeric option's text, or nothing after "kelvor-cli: OPTION takes
// WHAT, not 'TEXT'" on standard error.
std::optional<uint64_t> ReadNumberOption(std::string_view option, const std::string& text, uint64_t low,
                                         uint64_t high, std::string_view what);
// Reads an option's number into target when the option was given (its text is not
// empty); false after the complaint when the text is no whole number in range.
template <class Target>
bool ReadOptionalNumber(std::string_view option, const std::string& text, uint64_t low, uint64_t high,
                        std::string_view what, Target& target) {
  if (text.empty()) return true;
  const auto value = ReadNumberOption(option, text, low, high, what);
  if (value) target = static_cast<Target>(*value);
  return value.has_value();
}
// What --seed takes.
inline constexpr std::string_view kSeedRule = "a whole number from 0 to 18446744073709551615 (used modulo 2^32)";

// Whether writing to standard output has failed so far.
bool StandardOutputFailed();
// Flushes standard output. On failure prints "kelvor-cli: cannot write to standard
// output: reason" to standard error and returns kExitRefused; otherwise code.
int FinishOutput(int code);

// Ends the process with code once standard output (through FinishOutput) and standard
// error are flushed, without freeing what is left: a run's trees, up to a few gigabytes,
// take a second or more to free node by node, while the system takes the memory back at
// once. Every file must be closed before. Under AddressSanitizer it returns code instead,
// so that leaks are still looked for.
int LeaveWithoutFreeing(int code);

// Prints each message on its own line to standard error, and remembers whether any was.
class StderrMessageSink final : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  int count = 0;
};

}  // namespace kelvor::cli
