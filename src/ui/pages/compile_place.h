// Where a compile error lies, shown in the editor that holds the text: the offending
// token selected (the cursor at the place when there is none) and the place in words
// for the page's status text. The message boxes have said what went wrong before.
#pragma once

#include <QString>

#include "language/compile_failure.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace kelvor::ui {

// "Line 3, column 9: unexpected character '#'".
QString CompilePlaceText(const CompileFailure& failure);

// Selects the failure's token in an editor that shows the compiled text (a multi-line
// editor by line and column, since it shows each line break as one paragraph; a
// single-line one by offset), scrolls it into view and gives the editor the focus.
void SelectCompileError(QPlainTextEdit* editor, const CompileFailure& failure);
void SelectCompileError(QLineEdit* editor, const CompileFailure& failure);

// The sunken status label under an editor where Execute says where it found a compile
// error; hidden until then.
QLabel* NewCompileStatusLabel(QWidget* parent, const QString& objectName);

}  // namespace kelvor::ui
