// Multi-line editors of environment texts. CMultiLineEdit keeps a text's bytes and
// line breaks exactly (see MultiLineBytes); CTabEdit, the code editor, takes the Tab
// key as a tab character instead of moving the focus.
#pragma once

#include <QPlainTextEdit>
#include <optional>
#include <string>

#include "ui/common/page_text.h"

namespace kelvor::ui {

class CMultiLineEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit CMultiLineEdit(QWidget* parent = nullptr);
  void SetBytes(const std::string& bytes);
  // Nothing when the text holds a character that a file cannot store.
  std::optional<std::string> Bytes() const;
  // The text as the editor holds it, with no-break spaces; lines end in U+2029.
  QString RawText() const;

 private:
  MultiLineBytes bytes_;
};

class CTabEdit final : public CMultiLineEdit {
  Q_OBJECT

 public:
  explicit CTabEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kelvor::ui
