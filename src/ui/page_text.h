// How environment values meet widgets. Environment texts are byte strings (each byte
// one Latin-1 character) and numbers are shown as text and read back from it; these
// helpers keep both exact in both directions.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvor::ui {

// Bytes as the characters of the same codes.
QString FromBytes(const std::string& bytes);
// The reverse; nothing when a character lies above U+00FF, which a file cannot hold.
std::optional<std::string> ToBytes(const QString& text);

// A multi-line text as an editor shows it: line breaks (CR LF, lone CR or LF) become
// "\n". ToEditorBytes gives the bytes back; unless the text was edited, exactly the
// bytes it was shown from, otherwise with the line breaks the original used (CR LF
// when it had none, as every file of the workbench has).
class MultiLineBytes {
 public:
  QString Show(const std::string& bytes);
  std::optional<std::string> Take(const QString& shown) const;

 private:
  std::string original_;
  QString shown_;
  bool bareLineFeeds_ = false;
};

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
