// The individual viewer's Trace: every step of one fitness case, with a case selector.
// The steps are a list; choosing one highlights its node in the program tree beside it
// and shows the attributes as they were at that step.
#pragma once

#include <QWidget>
#include <string>
#include <unordered_map>

#include "engine/case_trace.h"
#include "engine/simulation.h"

class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelvor::ui {

class CCaseTraceView final : public QWidget {
  Q_OBJECT

 public:
  // The steps a trace records at most; the evaluation still runs to its end.
  static constexpr size_t kMaxSteps = 20000;

  explicit CCaseTraceView(QWidget* parent = nullptr);
  ~CCaseTraceView() override;

  // What to trace: the prepared programs (kept by the caller while this view shows
  // them), the tree for RPB() and the Individual whose declarations a test starts from.
  // Fills the case selector and the program tree, and shows the first case.
  void SetPrograms(const PreparedRun& programs, const Individual& individual);
  bool HasPrograms() const { return programs_.environment != nullptr; }

  // Traces case index (from 0) and shows its steps, the first one chosen.
  void ShowCase(int index);
  void ChooseStep(int step);

  // The steps as text, one line each, as Save as Text writes them.
  const std::string& Text() const { return text_; }

  QComboBox* CaseSelector() const { return cases_; }
  QListWidget* StepList() const { return steps_; }
  QTreeWidget* ProgramTree() const { return tree_; }
  QTableWidget* AttributeTable() const { return attributes_; }
  QLabel* Summary() const { return summary_; }
  const Trace& CurrentTrace() const { return trace_; }

 private:
  void FillProgramTree();

  PreparedRun programs_;
  const Individual* individual_ = nullptr;
  Trace trace_;
  std::string text_;
  std::unordered_map<const ProgramNode*, QTreeWidgetItem*> items_;

  QComboBox* cases_;
  QLabel* summary_;
  QListWidget* steps_;
  QTreeWidget* tree_;
  QTableWidget* attributes_;
};

}  // namespace kelvor::ui
