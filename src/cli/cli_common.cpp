/*
 * Helpers every kelvor-cli command shares: reading input files and environments, making file texts
 * and command-line arguments safe to show on a terminal, refusing an output file that is one of
 * the inputs, and writing standard output. WriteStandardOutput, StandardOutputFailed and
 * FinishOutput share outputErrno, so the reason for the first failed write is the one reported,
 * and it is reported only once. LeaveWithoutFreeing goes through FinishOutput and then _Exit, so
 * it has to be the last call, after every file has been closed.
 */
#include "cli/cli_common.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "core/file_io.h"
#include "core/values.h"
#include "document/environment_file.h"
#include "document/environment_json.h"
#include "engine/checkpoint.h"

namespace kelvor::cli {

namespace {

// True only when the first byte that is not a space, tab or line break is '{'; an empty or
// all-blank input gives false.
bool StartsLikeJson(std::string_view bytes) {
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '{';
}

// errno of the first failed write to standard output, when one was seen.
int outputErrno = 0;

// Under AddressSanitizer, which looks for leaks when the process ends normally.
#if defined(__SANITIZE_ADDRESS__)
#define KELVOR_LEAKS_LOOKED_FOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVOR_LEAKS_LOOKED_FOR 1
#endif
#endif
#ifndef KELVOR_LEAKS_LOOKED_FOR
#define KELVOR_LEAKS_LOOKED_FOR 0
#endif
// True when GCC's __SANITIZE_ADDRESS__ or Clang's address_sanitizer feature is set;
// LeaveWithoutFreeing then returns instead of calling _Exit, so the leak check at a normal exit
// still runs.
constexpr bool kLeaksLookedFor = KELVOR_LEAKS_LOOKED_FOR;

}  // namespace

std::optional<std::string> ReadInputFile(const std::string& path) {
  std::string bytes;
  std::string reason;
  if (!ReadFileBytes(path, bytes, reason)) {
    std::cerr << "kelvor-cli: cannot read " << ArgumentText(path) << ": " << reason << "\n";
    return std::nullopt;
  }
  return bytes;
}

// Lowercases only the last five bytes before comparing: "data.Json" gives ".json" and matches,
// while a path shorter than five bytes never matches.
bool EndsWithJson(std::string_view path) {
  if (path.size() < 5) return false;
  std::string tail(path.substr(path.size() - 5));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".json";
}

// Steps, in order: read the bytes, refuse a checkpoint, send a .json name to the JSON reader only,
// and otherwise try the .kvx reader first, falling back to JSON only when the bytes start with
// '{'.
bool LoadEnvironmentInput(const std::string& path, Environment& environment, std::string& error) {
  const std::string shown = ArgumentText(path);
  std::string bytes;
  std::string reason;
  if (!ReadFileBytes(path, bytes, reason)) {
    error = "cannot read " + shown + ": " + reason;
    return false;
  }
  // A checkpoint is recognised by its leading magic before either reader runs, so the user gets a
  // pointer to run --resume rather than a parse error.
  if (bytes.starts_with(kCheckpointMagic)) {
    error = shown + " is a checkpoint, not an environment; continue its run with kelvor-cli run --resume " + shown;
    return false;
  }
  // What the readers say quotes the file's texts: Latin-1, escaped as such.
  if (EndsWithJson(path)) {
    if (EnvironmentFromJson(bytes, environment, error)) return true;
    error = shown + ": " + TerminalText(error);
    return false;
  }
  // When the .kvx reader fails and the bytes do not start like JSON, its own error is reported;
  // when they do, only the JSON reader's error is shown.
  if (ReadEnvironment(bytes, environment, error)) return true;
  if (StartsLikeJson(bytes)) {
    // A JSON twin under another name: take it as one when it reads as one.
    std::string jsonError;
    if (EnvironmentFromJson(bytes, environment, jsonError)) return true;
    error = shown + " is neither a .kvx file nor a JSON twin: " + TerminalText(jsonError);
    return false;
  }
  error = shown + ": " + TerminalText(error);
  return false;
}

// Handles one byte at a time: tab and carriage return are always escaped, a line feed only when
// keepLineBreaks is false, 0x1B becomes "\x1b", C1 byte 0x85 becomes "\x85", and 0xE9 becomes its
// two UTF-8 bytes.
std::string TerminalText(std::string_view latin1, bool keepLineBreaks) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\n': out += keepLineBreaks ? "\n" : "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += Latin1ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

// Decodes one character at a time. A byte that does not decode (length 0) is escaped and the scan
// moves on by one byte; ASCII goes through TerminalText; a C1 code point has every byte escaped,
// so U+0085 (C2 85) shows as "\xc2\x85"; any other character is copied unchanged.
std::string ArgumentText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto escape = [&out](unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
  };
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Character character = DecodeUtf8(utf8, i);
    if (character.length == 0) {
      escape(static_cast<unsigned char>(utf8[i]));
      ++i;
    } else if (character.code < 0x80) {
      out += TerminalText(utf8.substr(i, 1));
      ++i;
    } else if (character.code < 0xA0) {  // C1 control characters
      for (size_t k = 0; k < character.length; ++k) escape(static_cast<unsigned char>(utf8[i + k]));
      i += character.length;
    } else {
      out.append(utf8.substr(i, character.length));
      i += character.length;
    }
  }
  return out;
}

// Inputs with an empty path, or "-" for standard input, name no file to compare and are skipped;
// the first input that matches ends the check.
bool OutputSparesInputs(std::string_view option, const std::string& output, const std::vector<InputFile>& inputs) {
  for (const InputFile& input : inputs) {
    if (input.path.empty() || input.path == "-" || !SameFile(output, input.path)) continue;
    std::cerr << "kelvor-cli: " << option << (option.empty() ? "" : " ") << ArgumentText(output) << " is the same file as "
              << ArgumentText(input.path) << ", " << input.role << "; give another file\n";
    return false;
  }
  return true;
}

std::optional<uint64_t> ReadNumberOption(std::string_view option, const std::string& text, uint64_t low,
                                         uint64_t high, std::string_view what) {
  const auto value = ParseWholeNumber(text, low, high);
  if (!value) std::cerr << "kelvor-cli: " << option << " takes " << what << ", not '" << ArgumentText(text) << "'\n";
  return value;
}

// Once any write has failed, every later call returns false without writing. The flush after each
// write makes a failure show up now, not at exit; errno is cleared first so a stale value is not
// taken as the reason, and EIO stands in when none was set.
bool WriteStandardOutput(std::string_view text) {
  if (outputErrno != 0) return false;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    outputErrno = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool StandardOutputFailed() {
  // ferror also catches failures from writes to stdout that did not go through
  // WriteStandardOutput.
  if (outputErrno == 0 && std::ferror(stdout)) outputErrno = EIO;
  return outputErrno != 0;
}

// Whatever code it is given, a failed standard output turns the result into kExitRefused; also
// checking std::cout catches failures on the C++ stream. The static flag prints the message once
// per process, even when LeaveWithoutFreeing calls this again after an action already did.
int FinishOutput(int code) {
  errno = 0;
  if (std::fflush(stdout) != 0 && outputErrno == 0) outputErrno = errno != 0 ? errno : EIO;
  if (!StandardOutputFailed() && std::cout.good()) return code;
  static bool reported = false;
  if (!reported) {
    reported = true;
    std::cerr << "kelvor-cli: cannot write to standard output: " << std::strerror(outputErrno ? outputErrno : EIO)
              << "\n";
  }
  return kExitRefused;
}

// Outside AddressSanitizer it flushes std::cout, std::cerr and every C stream, then calls _Exit,
// which skips destructors and atexit handlers; anything buffered after this point is lost.
int LeaveWithoutFreeing(int code) {
  if (kLeaksLookedFor) return code;
  code = FinishOutput(code);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

// count lets a caller such as eval tell whether a failed step already printed something.
void StderrMessageSink::ShowMessage(const std::string& text) {
  ++count;
  std::cerr << TerminalText(text, true) << "\n";
}

// There is no one to ask, so each question is printed with "(answered No)" and answered false.
bool StderrMessageSink::AskYesNo(const std::string& text) {
  ++count;
  std::cerr << TerminalText(text, true) << " (answered No)\n";
  return false;
}

}  // namespace kelvor::cli
