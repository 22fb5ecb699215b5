// The individual viewer's Cases: every fitness case with its arguments, its target, the
// value the individual's branch gave (RPB()'s last value in the case) and the raw
// fitness formula's term, as fitness testing runs them; for numbers, a chart of target
// and result against the only argument, or against the case number when there are
// several.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "engine/operator_context.h"
#include "engine/simulation.h"

class QChartView;
class QLabel;
class QSplitter;
class QTableWidget;

namespace kelvor::ui {

class CCasesView final : public QWidget {
  Q_OBJECT

 public:
  // A case without an evaluation limit is given this long before it is cut.
  static constexpr int kUnlimitedCaseMs = 5000;

  struct CaseRow {
    std::vector<std::string> arguments;
    std::string target;
    std::string result;  // empty when the branch was not evaluated
    double raw = 0;
    bool interrupted = false;
  };

  explicit CCasesView(QWidget* parent = nullptr);
  ~CCasesView() override;

  // Runs every case of programs (kept by the caller while this view shows them) with
  // individual's tree and fills the table and the chart.
  void SetPrograms(const PreparedRun& programs, const Individual& individual);
  bool HasPrograms() const { return filled_; }

  const std::vector<CaseRow>& Rows() const { return rows_; }
  QTableWidget* Table() const { return table_; }
  QChartView* Chart() const { return chart_; }
  // The cases as tab-separated text, a header line first, as Save as Text writes them.
  const std::string& Text() const { return text_; }

 private:
  void FillTable(int arguments);
  void DrawChart(const Environment& env, int arguments);

  std::vector<CaseRow> rows_;
  bool filled_ = false;
  std::string text_;
  QLabel* summary_;
  QSplitter* split_;
  QTableWidget* table_;
  QChartView* chart_;
};

}  // namespace kelvor::ui
