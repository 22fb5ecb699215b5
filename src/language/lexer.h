#pragma once
// The lexer of the environment language. A token is just a string: blanks and line
// breaks outside quotes are deleted before tokens are read, so tokens may span them
// («no t» reads as «not»), and "not", "TRUE", "FALSE" and "Value" are read as
// prefixes of whatever follows. The empty token stands for the end of the text.
//
// The lexer also keeps how far it read, only so that a failed compile can say where it
// stopped (compile_failure.h).

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvor {

class Lexer {
 public:
  // Starts reading text afresh: its blanks and line breaks outside quotes are deleted,
  // the token is empty and nothing has been reached.
  void PrepareSource(const std::string& text);
  // Reads the next token. At a character no rule consumes (such as "#", "_" or a byte
  // of 128 or above) nothing is consumed, the token keeps its value and Stuck() is true.
  void NextToken();
  const std::string& CurrentToken() const { return token_; }
  // The prepared text after the current token.
  std::string_view RemainingInput() const { return std::string_view(input_).substr(at_); }
  // The whole prepared text, and where in it RemainingInput() starts.
  const std::string& PreparedInput() const { return input_; }
  size_t Position() const { return at_; }
  // Whether the last NextToken stood at a character no rule consumes; that character
  // is then the first of RemainingInput().
  bool Stuck() const { return stuck_; }
  // Reads a quoted text whose opening quote is the current token: its characters up to
  // the closing quote, which is consumed too. False, consuming nothing, when no quote
  // closes it.
  bool ReadQuoted(std::string& text);

  // What a parser saves to try another reading from the same place, and restores.
  struct State {
    size_t at;
    std::string token;
    size_t tokenStart;
    bool stuck;
  };
  State Save() const { return {at_, token_, tokenStart_, stuck_}; }
  void Restore(State state);

  // ---- How far reading got -----------------------------------------------------------
  // A place in the prepared text: a token's start (point) and end, or an unusable
  // character (stuck).
  struct Reach {
    bool valid = false;
    size_t point = 0;
    size_t end = 0;
    bool stuck = false;
  };
  // The furthest place reached since it was last set; every NextToken counts.
  const Reach& Reached() const { return reach_; }
  void SetReached(const Reach& reach) { reach_ = reach; }
  // Keeps other as the furthest place when it is further.
  void MergeReach(const Reach& other);
  // Counts where the lexer stands as reached.
  void NoteReach();
  // The furthest unusable character met since PrepareSource, whatever was set since.
  const Reach& Unusable() const { return unusable_; }

  // The byte offset in text of the character at offset prepared of the text that
  // PrepareSource(text) prepares; the end of that text maps to just after its last
  // character.
  static size_t SourceOffset(const std::string& text, size_t prepared);

 private:
  std::string input_;  // the prepared text; consumed from at_ on
  size_t at_ = 0;
  std::string token_;
  size_t tokenStart_ = 0;
  bool stuck_ = false;
  Reach reach_;
  Reach unusable_;
};

}  // namespace kelvor
