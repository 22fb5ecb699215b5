/*
 * Shows a step-by-step trace of one fitness case for one Individual. SetPrograms builds the case
 * selector's labels and the program tree, mapping each ProgramNode to its tree item, then shows
 * case 0. ShowCase reruns TraceFitnessCase for the chosen case, fills the step list and its
 * plain-text copy, and selects the first step. ChooseStep, driven by the list's current row,
 * highlights the step's node in the tree and fills the attribute table from the step's snapshot.
 * Until SetPrograms has run, individual_ is null and ShowCase shows nothing.
 */
#include "ui/viewer/case_trace_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/values.h"
#include "document/environment.h"
#include "engine/fitness.h"
#include "render/program_tree_model.h"
#include "render/render_sources.h"
#include "ui/common/fonts.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

CCaseTraceView::CCaseTraceView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("caseTrace"));
  cases_ = new QComboBox(this);
  cases_->setObjectName(QStringLiteral("traceCase"));
  cases_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cases_->setMinimumContentsLength(30);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("traceSummary"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  const QFont code = CellFont(FontFace::Courier, 16);
  steps_ = new QListWidget(this);
  steps_->setObjectName(QStringLiteral("traceSteps"));
  steps_->setFont(code);
  steps_->setUniformItemSizes(true);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("traceTree"));
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setFont(code);
  attributes_ = new QTableWidget(0, 3, this);
  attributes_->setObjectName(QStringLiteral("traceAttributes"));
  attributes_->setHorizontalHeaderLabels({tr("Attribute"), tr("Level"), tr("Value")});
  attributes_->horizontalHeader()->setStretchLastSection(true);
  attributes_->verticalHeader()->hide();
  attributes_->verticalHeader()->setDefaultSectionSize(attributes_->fontMetrics().height() + 6);
  attributes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  attributes_->setSelectionMode(QAbstractItemView::NoSelection);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(tr("Case:"), this));
  top->addWidget(cases_, 1);
  top->addWidget(summary_, 1);
  auto* right = new QSplitter(Qt::Vertical, this);
  right->addWidget(tree_);
  right->addWidget(attributes_);
  right->setStretchFactor(0, 3);
  right->setStretchFactor(1, 2);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(steps_);
  split->addWidget(right);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(split, 1);

  connect(cases_, &QComboBox::activated, this, &CCaseTraceView::ShowCase);
  connect(steps_, &QListWidget::currentRowChanged, this, &CCaseTraceView::ChooseStep);
}

CCaseTraceView::~CCaseTraceView() = default;

void CCaseTraceView::SetPrograms(const PreparedRun& programs, const Individual& individual) {
  programs_ = programs;
  // Only a pointer is kept, so the Individual must stay alive while this view shows it.
  individual_ = &individual;
  const Environment& env = *programs_.environment;
  // Labels always show at least one argument and at most kMaxArguments: an argumentCount of 0
  // still shows the first argument.
  const int arguments = std::clamp(env.argumentCount, 1, kMaxArguments);
  cases_->clear();
  for (size_t c = 0; c < env.targetRows.size(); ++c) {
    const TargetRow& row = env.targetRows[c];
    QString label = tr("Case %1:").arg(c + 1);
    for (int n = 0; n < arguments; ++n)
      label += tr(" &%1 = %2,").arg(QString::fromLatin1(kArgumentNames[n]),
                                                FromBytes(row.args[static_cast<size_t>(n)]));
    label += tr(" &Target = ") + FromBytes(row.target);
    cases_->addItem(label);
  }
  // The tree is filled before ShowCase(0), so the ChooseStep(0) it triggers already finds the
  // nodes in items_.
  FillProgramTree();
  ShowCase(0);
}

void CCaseTraceView::FillProgramTree() {
  tree_->clear();
  items_.clear();
  const ProgramNode* base = programs_.baseProgramCode ? programs_.baseProgramCode->Tree() : nullptr;
  ProgramTreeModel model;
  kelvor::FillProgramTree(model, MakeRenderInput(individual_->tree.get(), individual_->attributes,
                                                 *programs_.environment, *programs_.functionTable, base));
  std::vector<QTreeWidgetItem*> widgets;
  // Widget i matches model item i, because every item pushes exactly one widget.
  widgets.reserve(static_cast<size_t>(model.Count()));
  QList<QTreeWidgetItem*> topLevel;
  for (const ProgramTreeModel::Item& item : model.Items()) {
    auto* widget = new QTreeWidgetItem(QStringList{FromBytes(item.node ? TraceNodeLabel(*item.node) : item.text)});
    if (item.parent == ProgramTreeModel::kNoParent) {
      topLevel << widget;
    } else {
      // Requires each parent to come before its children in Items(), so that its widget has
      // already been pushed.
      widgets[static_cast<size_t>(item.parent)]->addChild(widget);
    }
    widgets.push_back(widget);
    // Only items with a node can be highlighted; items that carry text alone are left out of the
    // map.
    if (item.node) items_.emplace(item.node, widget);
  }
  tree_->addTopLevelItems(topLevel);
  tree_->expandAll();
}

void CCaseTraceView::ShowCase(int index) {
  steps_->clear();
  attributes_->setRowCount(0);
  // Everything is cleared before the bounds check, so an invalid index leaves an empty view rather
  // than the previous case.
  text_.clear();
  trace_ = Trace();
  // An index of -1, as an empty selector gives, ends here too.
  if (!individual_ || index < 0 || static_cast<size_t>(index) >= programs_.environment->targetRows.size()) {
    summary_->clear();
    return;
  }
  // Keeps the selector in step when ShowCase is called from code rather than through activated.
  cases_->setCurrentIndex(index);
  AttributeStore store;
  // Each trace starts from a fresh store that holds only the individual's declarations, so one
  // case never sees the attribute values another case left.
  CopyDeclarations(store, individual_->attributes);
  trace_ = TraceFitnessCase(programs_, individual_->tree.get(), store, static_cast<size_t>(index), kMaxSteps, true);

  const int32_t limit = programs_.environment->maxEvaluations;
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(trace_.steps.size()));
  for (const TraceStep& step : trace_.steps) {
    const bool evaluation = step.kind == TraceStep::Kind::kNode || step.kind == TraceStep::Kind::kRefused;
    std::string line = evaluation ? std::to_string(step.count) : std::string();
    // Right-aligns the evaluation count in 7 characters: a count of 42 becomes five spaces then
    // "42". Steps with no count get 7 spaces, and counts longer than 7 digits are not padded.
    line.insert(0, line.size() < 7 ? 7 - line.size() : 0, ' ');
    // Indents two spaces per level beyond the first: depth 3 gets 4 spaces, while depths 0 and 1
    // get none.
    line += "  " + std::string(static_cast<size_t>(std::max(0, step.depth - 1)) * 2, ' ') + TraceStepText(step, limit);
    text_ += line + "\n";
    lines << FromBytes(line);
  }
  steps_->addItems(lines);
  const FitnessCaseOutcome& outcome = trace_.outcome;
  QString summary = tr("%1 evaluations, raw fitness term %2")
                        .arg(outcome.evaluations)
                        .arg(QString::fromStdString(FormatNumber(outcome.raw)));
  // full marks a trace cut at kMaxSteps recorded steps; the evaluation count and raw term still
  // describe the whole case.
  if (trace_.full) summary += tr(" (the first %1 steps)").arg(kMaxSteps);
  summary_->setText(summary);
  text_ += "Evaluations: " + std::to_string(outcome.evaluations) + "\nRaw fitness term: " +
           FormatNumber(outcome.raw) + "\n";
  // The row changes from -1 to 0 after the clear, so currentRowChanged fires and calls
  // ChooseStep(0).
  if (!trace_.steps.empty()) steps_->setCurrentRow(0);
}

void CCaseTraceView::ChooseStep(int index) {
  if (index < 0 || static_cast<size_t>(index) >= trace_.steps.size()) return;
  // Setting the row emits currentRowChanged, so a nested ChooseStep does the full update first,
  // and this call then repeats it.
  if (steps_->currentRow() != index) steps_->setCurrentRow(index);
  const TraceStep& step = trace_.steps[static_cast<size_t>(index)];
  // The node of the step, or of the evaluation the step belongs to.
  const ProgramNode* node = step.node;
  // A step without a node takes the nearest earlier step that has a node at a smaller depth. For
  // example, a depth-3 step takes the depth-2 evaluation above it and skips its depth-3 siblings.
  for (int back = index; !node && back >= 0; --back) {
    const TraceStep& earlier = trace_.steps[static_cast<size_t>(back)];
    if (earlier.depth < step.depth && earlier.node) node = earlier.node;
  }
  if (node) {
    if (const auto found = items_.find(node); found != items_.end()) {
      tree_->setCurrentItem(found->second);
      tree_->scrollToItem(found->second);
    }
  }
  // A step with no snapshot leaves the attribute table as the last snapshot filled it.
  if (step.snapshot < 0) return;
  const std::vector<TracedAttribute>& attributes = trace_.snapshots[static_cast<size_t>(step.snapshot)];
  attributes_->setRowCount(static_cast<int>(attributes.size()));
  for (size_t row = 0; row < attributes.size(); ++row) {
    const TracedAttribute& attribute = attributes[row];
    const int r = static_cast<int>(row);
    attributes_->setItem(r, 0, new QTableWidgetItem(QStringLiteral("&") + FromBytes(attribute.name)));
    attributes_->setItem(r, 1, new QTableWidgetItem(QString::number(attribute.level)));
    attributes_->setItem(r, 2, new QTableWidgetItem(FromBytes(attribute.value)));
  }
  // Only the name and level columns are fitted; the value column stretches as the last section.
  attributes_->resizeColumnToContents(0);
  attributes_->resizeColumnToContents(1);
}

}  // namespace kelvor::ui
