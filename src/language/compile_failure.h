#pragma once
// Where and why a text failed to compile, in the text exactly as it was given to
// Compile. The lexer deletes blanks and line breaks outside quotes before it reads
// tokens, so every place is mapped back to the text as written.
//
// Places. Offsets count bytes of the text (each byte is one Latin-1 character).
// Lines are counted from 1 and end at a line feed, a carriage return followed by a
// line feed, or a lone carriage return (as an editor shows them); columns are counted
// from 1 in characters, a tab counting as one. An editor that shows the same text
// finds the place as: line L's first character, plus column C - 1.
//
// What the failure names (cause, token):
// - UnusableCharacter: a character outside quotes that no token starts with, such as
//   "#", "_", "." after a number, or a byte of 128 or above. Nothing after it can be
//   read, so whatever the parser then reports, the character is the cause. token is
//   that one character, length 1.
// - UnexpectedToken: the furthest token the parser read before it gave up (or raised
//   its message), such as the ";" of «&x := (1;». token is the token as the lexer
//   read it; it may span blanks that the lexer deleted («no t» is the token «not»), so
//   length counts the bytes from its first to its last character in the text.
// - EndOfText: the text ended where more was needed; the place is just after the last
//   character that is not a blank or a line break, token is empty, length 0.
// - EmptyText: the text holds nothing but blanks and line breaks; line 1, column 1.
// - NestedTooDeeply: parentheses, blocks or "not" nested past the parser's limit; the
//   token is where the limit was reached.
//
// The message is the language's own message (what Compile showed after "Error in
// compile: "), or empty when the text failed without one. The place never changes
// the message: a caller shows the message first and the place after it.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvor {

struct CompileFailure {
  enum class Cause { UnusableCharacter, UnexpectedToken, EndOfText, EmptyText, NestedTooDeeply };

  std::string message;  // the language's message, without "Error in compile: "; empty when silent
  Cause cause = Cause::EmptyText;
  std::string token;    // the offending token or character; empty at the end of the text
  size_t offset = 0;    // first byte of the token in the text
  size_t length = 0;    // bytes from the token's first to its last character, inclusive
  int line = 1;         // of the token's first character
  int column = 1;
  int endLine = 1;      // just after the token's last character (equal to line, column when length is 0)
  int endColumn = 1;
};

// The cause in words, for a detail line: «unexpected character '#'», «unexpected
// character (code 233)», «unexpected token ';'», «unexpected end of the text», «the
// text is empty», «nested too deeply at '('». Characters outside printable ASCII are
// named by their code.
std::string DescribeCause(const CompileFailure& failure);

// A character as messages name it: itself in quotes when it is printable ASCII, its
// code otherwise (a control character or a byte of 128 or above would garble a line).
std::string CharacterWords(unsigned char c);

// Line and column (1-based, as above) of a byte offset of text; an offset beyond the
// end counts as the end.
void LineAndColumn(std::string_view text, size_t offset, int& line, int& column);

// The line of text that holds offset, without its line break.
std::string_view LineAt(std::string_view text, size_t offset);

}  // namespace kelvor
