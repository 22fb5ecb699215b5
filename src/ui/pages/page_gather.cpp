/*
 * Implements PageGather, which turns page texts into the Environment's bytes and numbers and keeps
 * only the first problem together with its control. It also implements ShownTexts, a snapshot of a
 * page's line-edit texts keyed by edit pointer, which the pages compare against to take only the
 * fields that changed.
 */
#include "ui/pages/page_gather.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <limits>

#include "ui/common/page_text.h"
#include "ui/pages/page_labels.h"
#include "ui/pages/tab_edit.h"

namespace kelvor::ui {

namespace {

// Matches a text shaped like a whole number: an optional sign and digits, with spaces around them.
// When ParseWholeNumber rejects such a text, the refusal also names the int32_t range, " from
// -2147483648 to 2147483647".
bool LooksWhole(const QString& text) {
  static const QRegularExpression kWhole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
  return kWhole.match(text).hasMatch();
}

}  // namespace

std::string PageGather::Take(const QString& text, const QString& where) {
  // ToBytes yields nothing for a text it cannot convert; then the refusal is recorded and an empty
  // string is returned.
  if (auto bytes = ToBytes(text)) return std::move(*bytes);
  Refuse(where);
  return std::string();
}

std::string PageGather::Take(const CMultiLineEdit* edit, const QString& where) {
  if (auto bytes = edit->Bytes()) return std::move(*bytes);
  Refuse(where);
  return std::string();
}

void PageGather::Whole(QLineEdit* edit, int32_t& field, std::string_view model) {
  if (const std::optional<int32_t> value = ParseWholeNumber(edit->text())) {
    // On a failed parse the field keeps its value and only the problem is recorded.
    field = *value;
    return;
  }
  const QString range = LooksWhole(edit->text()) ? QCoreApplication::translate("kelvor", " from %1 to %2")
                                                       .arg(std::numeric_limits<int32_t>::min())
                                                       .arg(std::numeric_limits<int32_t>::max())
                                                 : QString();
  // For example, model "populationSize" with the text "abc" gives "Initial Population must be a
  // whole number; it holds 'abc'".
  Fail(QCoreApplication::translate("kelvor", "%1 must be a whole number%2; it holds '%3'").arg(PageLabel(model), range, edit->text()), edit);
}

void PageGather::Real(QLineEdit* edit, double& field, std::string_view model) {
  if (const std::optional<double> value = ParseNumber(edit->text())) {
    field = *value;
    return;
  }
  Fail(QCoreApplication::translate("kelvor", "%1 must be a number; it holds '%2'").arg(PageLabel(model), edit->text()), edit);
}

void PageGather::Fail(const QString& problem, QWidget* control) {
  // Only the first problem is kept, so Control always matches Problem. A problem passed as an
  // empty string does not count as a failure.
  if (problem_.isEmpty()) {
    problem_ = problem;
    control_ = control;
  }
}

void PageGather::Refuse(const QString& where) {
  Fail(QStringLiteral("%1 holds a character that an environment file cannot store (only Latin-1 "
                      "characters can be kept). Please replace it; nothing was changed.")
           .arg(where),
       nullptr);
}

void ShownTexts::Note(const QWidget& page) {
  texts_.clear();
  // findChildren searches recursively, so every QLineEdit below the page is noted, including
  // read-only ones and those inside combos.
  for (const QLineEdit* edit : page.findChildren<QLineEdit*>()) texts_.insert(edit, edit->text());
}

bool ShownTexts::Changed(const QLineEdit* edit) const {
  const auto shown = texts_.constFind(edit);
  // An edit that was not noted, for example one created after Note, counts as changed, so its
  // field is taken.
  return shown == texts_.cend() || *shown != edit->text();
}

}  // namespace kelvor::ui
