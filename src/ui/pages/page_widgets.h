// Small makers for the controls the pages share, so that every page sets them up
// alike (object names for tests, no length limit on edits, sorted type lists).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace kelvor::ui {

// A single-line edit without Qt's default 32767-character limit, which would cut texts.
QLineEdit* NewLineEdit(QWidget* parent, const QString& objectName);
// An edit for a short number, about chars characters wide.
QLineEdit* NewNumberEdit(QWidget* parent, const QString& objectName, int chars);
QLabel* NewLabel(const QString& text, QWidget* parent, const QString& objectName = QString());
QPushButton* NewButton(const QString& text, QWidget* parent, const QString& objectName);
// A sorted list of type names. An editable one also shows texts that are not among
// the items, as a file may hold them.
QComboBox* NewTypeCombo(QWidget* parent, const QString& objectName, QStringList items, bool editable);
// Shows text in a combo: the matching item, or the edit field's text.
void SetComboText(QComboBox* combo, const QString& text);

// Validators that let a number edit take only what a number of its kind is typed
// with; a value set from a file is shown whatever it is.
void AcceptWholeNumbers(QLineEdit* edit);
void AcceptNumbers(QLineEdit* edit);

// Marks a control that shows the nearest choice to a value it cannot show: note (what
// the file holds) joins its tooltip until Unmark.
void MarkStoredValue(QWidget* control, const QString& note);
void UnmarkStoredValue(QWidget* control);

// Gives the keyboard focus to the first control of page that takes it.
void FocusFirstChild(QWidget* page);

}  // namespace kelvor::ui
