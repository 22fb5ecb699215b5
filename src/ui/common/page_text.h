// How environment values meet widgets. Environment texts are byte strings (each byte
// one Latin-1 character) and numbers are shown as text and read back from it; these
// helpers keep both exact in both directions.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvor::ui {

// Bytes as the characters of the same codes.
QString FromBytes(const std::string& bytes);
// The reverse; nothing when a character lies above U+00FF, which a file cannot hold.
std::optional<std::string> ToBytes(const QString& text);

// A multi-line text as an editor shows it: line breaks (CR LF, lone CR or LF) become
// "\n". Take gives the bytes back from the editor's text: the lines nobody edited keep
// their bytes and the line breaks that followed them; an edited or new line gets the
// break that stood at its place (CR LF when the text had none, as every file of the
// workbench has). An untouched text comes back exactly as it was shown.
class MultiLineBytes {
 public:
  QString Show(const std::string& bytes);
  // The text as the editor holds it once it was given Show's text, when the editor
  // changes it (a QTextDocument keeps its lines apart with U+2029).
  void Shown(const QString& editorText);
  // From the editor's text, whose lines are parted by "\n", U+2029 or U+2028. Nothing
  // when an edited line holds a character that a file cannot store.
  std::optional<std::string> Take(const QString& editorText) const;

 private:
  std::vector<std::string> lines_;   // the bytes of each line shown, without its break
  std::vector<std::string> breaks_;  // the break after each line but the last
  QStringList shownLines_;           // the lines as the editor holds them
};

// A number typed into a page's field, read as a whole: nothing when the text is not a
// number of the field's kind or one the field cannot hold. Blank stands for 0, as it
// always has; white space around the number is allowed.
std::optional<int32_t> ParseWholeNumber(const QString& text);
std::optional<double> ParseNumber(const QString& text);

// "%d", "%ld" and "%f" as the pages show numbers, whatever the C locale says.
QString FormatInt(int64_t value);
// "%f" when that text reads back as exactly this value, else the shortest text that
// does ("1e-07"): six decimals alone would turn small values into 0 at the next save.
QString FormatDouble(double value);
// The printf formats with one double, such as "%3.1f", in the C locale's notation.
QString FormatFixed(double value, int width, int decimals);

// The number at the start of a text: optional white space, an optional sign, then
// digits (for doubles also a decimal point and an exponent, or "inf"/"nan", which
// FormatDouble shows); reading stops at the first other character. A text without a
// leading number gives 0; integers beyond the 32-bit range stop at its ends.
int32_t ReadLeadingInt(const QString& text);
double ReadLeadingDouble(const QString& text);
int32_t ReadLeadingInt(std::string_view text);
double ReadLeadingDouble(std::string_view text);

}  // namespace kelvor::ui
