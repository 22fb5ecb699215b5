// What the pages share when they gather the Environment: the first field that cannot
// be stored (with the control that holds it), and what each page's line edits showed
// when the Environment was last loaded or saved, so that only changed fields are taken.
#pragma once

#include <QHash>
#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvor::ui {

class CMultiLineEdit;

// Collects the texts and numbers of the pages; remembers the first that cannot be
// stored, with the control that holds it.
class PageGather {
 public:
  std::string Take(const QString& text, const QString& where);
  std::string Take(const CMultiLineEdit* edit, const QString& where);
  // A number field: the number it holds, or a refusal that names the field by the
  // label of its model name.
  void Whole(QLineEdit* edit, int32_t& field, std::string_view model);
  void Real(QLineEdit* edit, double& field, std::string_view model);
  void Fail(const QString& problem, QWidget* control);
  bool Failed() const { return !problem_.isEmpty(); }
  const QString& Problem() const { return problem_; }
  QWidget* Control() const { return control_; }

 private:
  void Refuse(const QString& where);
  QString problem_;
  QWidget* control_ = nullptr;
};

// The texts of a page's line edits as they were when noted.
class ShownTexts {
 public:
  void Note(const QWidget& page);
  // Whether the edit holds another text than it did then (an edit not noted has).
  bool Changed(const QLineEdit* edit) const;

 private:
  QHash<const QLineEdit*, QString> texts_;
};

}  // namespace kelvor::ui
