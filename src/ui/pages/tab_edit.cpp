/*
 * Two text editors that pass their contents through a MultiLineBytes converter. SetBytes shows
 * bytes as text and then records the editor's raw text; Bytes converts the current raw text back
 * and gives nothing when that fails. CTabEdit turns off wrapping and Tab focus moves, and inserts
 * a tab character for an unmodified Tab.
 */
#include "ui/pages/tab_edit.h"

#include <QKeyEvent>
#include <QTextDocument>

namespace kelvor::ui {

CMultiLineEdit::CMultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Starting with an empty text gives bytes_ a shown text before any load.
  SetBytes(std::string());
}

void CMultiLineEdit::SetBytes(const std::string& bytes) {
  setPlainText(bytes_.Show(bytes));
  // The raw text is noted after setPlainText so that it matches what the editor now holds.
  bytes_.Shown(RawText());
}

// toPlainText() would turn no-break spaces into spaces.
QString CMultiLineEdit::RawText() const { return document()->toRawText(); }

std::optional<std::string> CMultiLineEdit::Bytes() const { return bytes_.Take(RawText()); }

CTabEdit::CTabEdit(QWidget* parent) : CMultiLineEdit(parent) {
  setTabChangesFocus(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
}

void CTabEdit::keyPressEvent(QKeyEvent* event) {
  // Only a plain Tab is taken; Shift+Tab and other combinations go to the base editor.
  if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
    textCursor().insertText(QStringLiteral("\t"));
    event->accept();
    return;
  }
  CMultiLineEdit::keyPressEvent(event);
}

}  // namespace kelvor::ui
