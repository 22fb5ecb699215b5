// "Targets": the fitness cases. A list with one row per case (the argument values and
// the target value), edits to add or change a row, one type per column, and the number
// of arguments, which can change only while there are no cases; beside the Parts'
// controls, buttons to import the cases from a CSV file and to export them to one.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <array>

#include "document/cases_csv.h"
#include "document/environment.h"
#include "ui/pages/page_gather.h"
#include "ui/pages/row_list_ctrl.h"

namespace kelvor::ui {

class CTargetsPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CTargetsPage(QWidget* parent = nullptr);

  // The Environment's fields of this page into its controls.
  void Load(const Environment& env);
  // Notes what the controls show, as the Environment last loaded or saved.
  void NoteShown();
  // The fields the user changed since NoteShown into env, which holds the Environment
  // last loaded or saved; a field that cannot be stored goes to take.
  void Gather(Environment& env, PageGather& take) const;
  // The page of an Environment without a file: no cases, one argument.
  void LoadNew();

  // The argument columns in use, and the fitness cases the list holds.
  int ArgumentCount() const { return argumentCount_; }
  int CaseCount() const;

  // The list's columns for n arguments: "Argument 0" .. "Argument n-1", "Target Value".
  void RebuildColumns(int n);
  // Enables the value edit and type box of argument k exactly when k <= n.
  void EnableArguments(int n);

  // The question to ask before a command that would drop what the edit fields hold:
  // changes to the fitness case being edited, or a new one typed but not added; empty
  // when there is none. Store is OnAddTarget.
  QString UnstoredQuestion() const;
  // The edit fields again as the list holds the case being edited (cleared otherwise).
  void DiscardEdits();

  // The list holds the cases of a CSV file instead of its rows (as new rows, typed by
  // the type boxes, which show the file's column types); the number of arguments
  // follows the file and the edit fields are cleared.
  // Shows rows as the list's fitness cases with n arguments: the count, its slider, the
  // columns and the argument fields that are open follow n.
  void ShowCases(int n, const std::vector<TargetRow>& rows);
  void ShowImportedCases(const CsvCases& cases);

  void OnAddTarget();
  void OnRemoveTarget();
  void OnListClicked();
  void OnArgumentSliderReleased();

 signals:
  // "Import CSV…" and "Export CSV…": the window reads and writes the files.
  void ImportCsvClicked();
  void ExportCsvClicked();

 private:
  CRowListCtrl* list_;
  std::array<QLineEdit*, kMaxArguments> argumentEdits_;       // "Arg1" .. "Arg6"
  QLineEdit* targetEdit_;                                     // "Target"
  std::array<QComboBox*, kMaxArguments> argumentTypeCombos_;  // types of Arg1 .. Arg6
  QComboBox* targetTypeCombo_;
  QPushButton* addButton_;      // "Add Target", "Add" or "Store"
  QPushButton* removeButton_;   // "Remove Target"
  QPushButton* importButton_;   // "Import CSV…"
  QPushButton* exportButton_;   // "Export CSV…"
  QSlider* argumentSlider_;     // number of arguments, 1 .. 6
  QLineEdit* argumentCountText_;
  int argumentCount_ = 1;  // argument columns in use
  bool editingRow_ = false;  // the add button stores into the row last clicked

  std::array<QString, kMaxArguments + 1> shownTypeBoxes_;  // the type boxes
  int shownArgumentCount_ = 1;
  void ClearEdits();
  void LoadRowIntoEdits(int row);
};

}  // namespace kelvor::ui
