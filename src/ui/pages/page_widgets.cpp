/*
 * Makers that give each shared control its object name and common settings, two validators for
 * number edits, a tooltip mark for controls that show a value near a stored one, and a helper that
 * focuses a page's first control. The mark keeps the unmarked tooltip in a dynamic property, so
 * marking can be repeated and then undone.
 */
#include "ui/pages/page_widgets.h"

#include <QRegularExpressionValidator>
#include <QVariant>
#include <limits>

namespace kelvor::ui {

QLineEdit* NewLineEdit(QWidget* parent, const QString& objectName) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  // INT_MAX lifts QLineEdit's default length limit.
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

QLineEdit* NewNumberEdit(QWidget* parent, const QString& objectName, int chars) {
  QLineEdit* edit = NewLineEdit(parent, objectName);
  const QFontMetrics metrics(edit->font());
  // The width is that of chars zeros plus 12 pixels for the frame and margins; chars 8 gives the
  // width of "00000000" plus 12. The width is fixed, so the layout never widens the edit.
  edit->setFixedWidth(metrics.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 12);
  return edit;
}

QLabel* NewLabel(const QString& text, QWidget* parent, const QString& objectName) {
  auto* label = new QLabel(text, parent);
  // Plain text, so a label never reads its text as rich text.
  label->setTextFormat(Qt::PlainText);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

QPushButton* NewButton(const QString& text, QWidget* parent, const QString& objectName) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  // Without autoDefault, the button does not become the one that Enter presses when it has the
  // focus in a dialog.
  button->setAutoDefault(false);
  return button;
}

QComboBox* NewTypeCombo(QWidget* parent, const QString& objectName, QStringList items, bool editable) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(objectName);
  // items is a copy, so sorting it leaves the caller's list as it was; QStringList::sort is
  // case-sensitive by default.
  items.sort();
  combo->addItems(items);
  combo->setEditable(editable);
  if (editable) {
    // NoInsert keeps a typed text from being added to the item list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
  }
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The combo is at least seven characters wide, even with short items.
  combo->setMinimumContentsLength(7);
  return combo;
}

void SetComboText(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // An exact, case-sensitive match selects the item. A non-editable combo with no match keeps its
  // current item.
  if (index >= 0) combo->setCurrentIndex(index);
  // An editable combo always shows text, even one that is not among its items.
  if (combo->isEditable()) combo->setEditText(text);
}

void AcceptWholeNumbers(QLineEdit* edit) {
  // QRegularExpressionValidator matches the whole text, so an empty text or a lone sign also
  // passes; Gather's parse decides whether it is a number.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*[+-]?[0-9]*\\s*")), edit));
}

void AcceptNumbers(QLineEdit* edit) {
  // Digits, a point and an exponent: 1e-07 is how the page shows small values.
  edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("\\s*[+-]?[0-9]*\\.?[0-9]*([eE][+-]?[0-9]*)?\\s*")), edit));
}

namespace {
// The name of the dynamic property that holds a control's tooltip as it was before
// MarkStoredValue.
constexpr const char* kUnmarkedToolTip = "kelvorUnmarkedToolTip";
}  // namespace

void MarkStoredValue(QWidget* control, const QString& note) {
  // Only the first mark saves the tooltip. Later marks build on the saved one, so notes never pile
  // up: a tooltip "Grow" marked twice ends up "Grow", a blank line, and the second note.
  if (!control->property(kUnmarkedToolTip).isValid()) control->setProperty(kUnmarkedToolTip, control->toolTip());
  const QString plain = control->property(kUnmarkedToolTip).toString();
  // A control with no tooltip of its own shows just the note.
  control->setToolTip(plain.isEmpty() ? note : plain + QStringLiteral("\n\n") + note);
}

void UnmarkStoredValue(QWidget* control) {
  const QVariant plain = control->property(kUnmarkedToolTip);
  // A control that was never marked keeps its tooltip.
  if (!plain.isValid()) return;
  control->setToolTip(plain.toString());
  // Setting an invalid QVariant removes the property, so the next mark saves the tooltip current
  // at that time.
  control->setProperty(kUnmarkedToolTip, QVariant());
}

void FocusFirstChild(QWidget* page) {
  // Walks the focus chain from the page and stops when it returns to the page or leaves its
  // descendants. The first enabled, visible control that takes tab focus gets the focus.
  for (QWidget* w = page->nextInFocusChain(); w != page && page->isAncestorOf(w); w = w->nextInFocusChain()) {
    if (w->isEnabled() && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

}  // namespace kelvor::ui
