/*
 * Turns a CompileFailure into a place the user can see. CompilePlaceText gives the place and cause
 * as one status line. The two SelectCompileError overloads select the failing text in whichever
 * editor holds it: by line and column in a QPlainTextEdit, by offset and length in a QLineEdit. A
 * place beyond the text is clamped to the text's end rather than refused.
 */
#include "ui/pages/compile_place.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <algorithm>

#include "ui/common/page_text.h"
#include "ui/pages/page_widgets.h"

namespace kelvor::ui {

namespace {

// The document position of line, column (both from 1); past the end of a line or of
// the text it is the end.
int PositionOf(const QTextDocument& document, int line, int column) {
  const QTextBlock block = document.findBlockByNumber(std::max(0, line - 1));
  // A line past the last block maps to the document's end; characterCount counts the final
  // paragraph separator, hence the minus one.
  if (!block.isValid()) return std::max(0, document.characterCount() - 1);
  // block.length() includes the line's separator, so a column past the line stops at the line's
  // end: on line "abc" (length 4), column 9 gives clamp(8, 0, 3) = 3.
  return block.position() + std::clamp(column - 1, 0, std::max(0, block.length() - 1));
}

}  // namespace

QString CompilePlaceText(const CompileFailure& failure) {
  return QCoreApplication::translate("kelvor", "Line %1, column %2: %3")
      .arg(failure.line)
      .arg(failure.column)
      .arg(FromBytes(DescribeCause(failure)));
}

void SelectCompileError(QPlainTextEdit* editor, const CompileFailure& failure) {
  const QTextDocument& document = *editor->document();
  QTextCursor cursor(editor->document());
  cursor.setPosition(PositionOf(document, failure.line, failure.column));
  // If the end lies before the start, the anchor stays at the start and the selection simply runs
  // backwards.
  cursor.setPosition(PositionOf(document, failure.endLine, failure.endColumn), QTextCursor::KeepAnchor);
  editor->setTextCursor(cursor);
  editor->ensureCursorVisible();
  editor->setFocus(Qt::OtherFocusReason);
}

void SelectCompileError(QLineEdit* editor, const CompileFailure& failure) {
  const int size = static_cast<int>(editor->text().size());
  const int start = static_cast<int>(std::min<size_t>(failure.offset, static_cast<size_t>(size)));
  // With text size 10, offset 12 and length 3, start clamps to 10 and length to min(3, 0) = 0, so
  // only the cursor is placed, at the end.
  const int length = static_cast<int>(std::min<size_t>(failure.length, static_cast<size_t>(size - start)));
  editor->setFocus(Qt::OtherFocusReason);
  if (length > 0) {
    editor->setSelection(start, length);
  } else {
    editor->setCursorPosition(start);
  }
}

QLabel* NewCompileStatusLabel(QWidget* parent, const QString& objectName) {
  QLabel* label = NewLabel(QString(), parent, objectName);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->hide();
  return label;
}

}  // namespace kelvor::ui
