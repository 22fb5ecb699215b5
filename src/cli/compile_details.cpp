#include "cli/compile_details.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "cli/cli_common.h"

namespace kelvor::cli {

namespace {
// A line's characters as a terminal shows them: tabs to the next stop of eight, other
// characters as TerminalText writes them. starts[i] is the column where character i starts.
struct ShownLine {
  std::string text;
  std::vector<size_t> starts;
};

ShownLine ShowLine(std::string_view line) {
  ShownLine shown;
  size_t width = 0;
  for (const char c : line) {
    shown.starts.push_back(width);
    if (c == '\t') {
      const size_t spaces = 8 - width % 8;
      shown.text.append(spaces, ' ');
      width += spaces;
      continue;
    }
    const std::string piece = TerminalText(std::string_view(&c, 1));
    shown.text += piece;
    // Escapes are ASCII; a Latin-1 letter is one character in two UTF-8 bytes.
    width += static_cast<size_t>(std::count_if(piece.begin(), piece.end(),
                                               [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
  }
  shown.starts.push_back(width);
  return shown;
}
}  // namespace

std::string CompileDetailLines(const CompileFailure& failure, std::string_view text, std::string_view textName) {
  std::string out = "  at line " + std::to_string(failure.line) + ", column " + std::to_string(failure.column);
  if (!textName.empty()) out += " of " + TerminalText(textName);
  out += ": " + TerminalText(DescribeCause(failure)) + "\n";
  if (failure.cause == CompileFailure::Cause::EmptyText) return out;

  // A very long line is shown around the column only.
  constexpr size_t kBefore = 60;
  constexpr size_t kShown = 120;
  std::string_view line = LineAt(text, failure.offset);
  size_t column = static_cast<size_t>(failure.column - 1);
  std::string lead;
  if (column > kBefore && line.size() > kShown) {
    const size_t from = std::min(column - kBefore, line.size() - kShown);
    line.remove_prefix(from);
    column -= from;
    lead = "...";
  }
  const bool cut = line.size() > kShown;
  if (cut) line = line.substr(0, kShown);
  const ShownLine shown = ShowLine(line);
  out += "  " + lead + shown.text + (cut ? "..." : "") + "\n";
  out += "  " + std::string(lead.size() + shown.starts[std::min(column, shown.starts.size() - 1)], ' ') + "^\n";
  return out;
}

void PrintCompileDetails(const CompileFailure& failure, std::string_view text, std::string_view textName) {
  std::cerr << CompileDetailLines(failure, text, textName);
}

}  // namespace kelvor::cli
