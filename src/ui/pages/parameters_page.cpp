#include "ui/pages/parameters_page.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/common/page_text.h"
#include "ui/pages/page_widgets.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

namespace {

QRadioButton* NewRadio(const QString& text, QWidget* parent, const QString& objectName) {
  auto* radio = new QRadioButton(text, parent);
  radio->setObjectName(objectName);
  return radio;
}

}  // namespace

CParametersPage::CParametersPage(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("parametersPage"));

  // The seven numbers.
  auto* numbers = new QGridLayout;
  const auto addNumber = [&](int row, const QString& label, const QString& name) {
    QLineEdit* edit = NewNumberEdit(this, name, 8);
    numbers->addWidget(NewLabel(label, this), row, 0);
    numbers->addWidget(edit, row, 1);
    return edit;
  };
  mutationRateEdit = addNumber(0, tr("Mutation Rate during Cross-breeding (%)"), QStringLiteral("mutationRate"));
  unproductiveEdit = addNumber(1, tr("Maximum Number of Unproductive Generations"), QStringLiteral("maxUnproductiveGenerations"));
  shrinkageEdit = addNumber(2, tr("Additional \"Shrinkage\" Generations"), QStringLiteral("shrinkageGenerations"));
  populationEdit = addNumber(3, tr("Initial Population"), QStringLiteral("populationSize"));
  honorRollEdit = addNumber(4, tr("Honor Roll Size"), QStringLiteral("honorRollSize"));
  timeLimitEdit = addNumber(5, tr("Absolute Time Limit (Max # of Evaluations)"), QStringLiteral("maxEvaluations"));
  thresholdEdit = addNumber(6, tr("Numeric Fitness Threshold:"), QStringLiteral("fitnessThreshold"));
  for (QLineEdit* edit : {unproductiveEdit, shrinkageEdit, populationEdit, honorRollEdit, timeLimitEdit}) {
    AcceptWholeNumbers(edit);
  }
  AcceptNumbers(mutationRateEdit);
  AcceptNumbers(thresholdEdit);
  numbers->setRowStretch(7, 1);

  // Generation strategy and depths.
  auto* generation = new QGroupBox(tr("Initial Population Generation Strategy"), this);
  growRadio = NewRadio(QStringLiteral("Grow"), generation, QStringLiteral("grow"));
  fullRadio = NewRadio(QStringLiteral("Full"), generation, QStringLiteral("full"));
  halfRadio = NewRadio(tr("Half and Half"), generation, QStringLiteral("halfAndHalf"));
  minDepthLabel = NewLabel(tr("Minimum Depth"), generation, QStringLiteral("minDepthLabel"));
  maxDepthLabel = NewLabel(tr("Maximum Depth"), generation, QStringLiteral("maxDepthLabel"));
  minDepthEdit = NewNumberEdit(generation, QStringLiteral("minDepth"), 4);
  maxDepthEdit = NewNumberEdit(generation, QStringLiteral("maxDepth"), 4);
  // Digits only, as typed; a file's value is shown whatever it is.
  const auto digits = QRegularExpression(QStringLiteral("[0-9]*"));
  minDepthEdit->setValidator(new QRegularExpressionValidator(digits, minDepthEdit));
  maxDepthEdit->setValidator(new QRegularExpressionValidator(digits, maxDepthEdit));
  auto* generationLayout = new QVBoxLayout(generation);
  generationLayout->addWidget(growRadio);
  generationLayout->addWidget(fullRadio);
  generationLayout->addWidget(halfRadio);
  auto* depths = new QGridLayout;
  depths->setContentsMargins(16, 6, 0, 0);
  depths->addWidget(minDepthLabel, 0, 0);
  depths->addWidget(minDepthEdit, 0, 2);
  depths->addWidget(maxDepthLabel, 1, 0);
  depths->addWidget(maxDepthEdit, 1, 2);
  depths->setColumnStretch(1, 1);
  generationLayout->addLayout(depths);
  generationLayout->addStretch(1);

  // Selection strategy.
  auto* selection = new QGroupBox(tr("Selection Strategy"), this);
  fitnessRadio = NewRadio(QStringLiteral("Fitness"), selection, QStringLiteral("fitness"));
  tournamentRadio = NewRadio(QStringLiteral("Tournament"), selection, QStringLiteral("tournament"));
  overselectionRadio = NewRadio(QStringLiteral("Overselection"), selection, QStringLiteral("overselection"));
  selectionCaption = NewLineEdit(selection, QStringLiteral("selectionCaption"));
  selectionCaption->setReadOnly(true);
  selectionCaption->setFrame(false);
  selectionCaption->setFocusPolicy(Qt::NoFocus);
  selectionCaption->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  tournamentSizeEdit = NewNumberEdit(selection, QStringLiteral("tournamentSize"), 6);
  AcceptWholeNumbers(tournamentSizeEdit);
  overselectionSlider = new QSlider(Qt::Horizontal, selection);
  overselectionSlider->setObjectName(QStringLiteral("overselectionSlider"));
  overselectionSlider->setTickPosition(QSlider::NoTicks);
  overselectionSlider->setRange(0, 1000);
  overselectionSlider->setPageStep(50);
  overselectionSlider->setValue(200);
  // The caption follows the slider when it comes to rest, not during a drag.
  overselectionSlider->setTracking(false);
  auto* selectionLayout = new QVBoxLayout(selection);
  selectionLayout->addWidget(fitnessRadio);
  selectionLayout->addWidget(tournamentRadio);
  selectionLayout->addWidget(overselectionRadio);
  selectionLayout->addWidget(selectionCaption);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addStretch(1);
  sizeRow->addWidget(tournamentSizeEdit);
  selectionLayout->addLayout(sizeRow);
  selectionLayout->addWidget(overselectionSlider);
  selectionLayout->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(numbers, 0);
  layout->addSpacing(12);
  layout->addWidget(generation, 1);
  layout->addWidget(selection, 1);

  // The starting state.
  minDepthEdit->setText(QStringLiteral("2"));
  maxDepthEdit->setText(QStringLiteral("2"));
  overselectionSlider->setEnabled(false);
  selectionCaption->setEnabled(false);
  tournamentSizeEdit->setEnabled(false);
  growRadio->setChecked(true);
  fitnessRadio->setChecked(true);

  // A click is the user's choice: a file's code that no button shows gives way to it.
  const auto chooseGeneration = [this](void (CParametersPage::*handler)()) {
    return [this, handler] {
      generationChosen = true;
      for (QWidget* radio : {growRadio, fullRadio, halfRadio}) UnmarkStoredValue(radio);
      (this->*handler)();
    };
  };
  const auto chooseSelection = [this](void (CParametersPage::*handler)()) {
    return [this, handler] {
      selectionChosen = true;
      for (QWidget* radio : {fitnessRadio, tournamentRadio, overselectionRadio}) UnmarkStoredValue(radio);
      (this->*handler)();
    };
  };
  connect(growRadio, &QRadioButton::clicked, this, chooseGeneration(&CParametersPage::OnGrow));
  connect(fullRadio, &QRadioButton::clicked, this, chooseGeneration(&CParametersPage::OnFull));
  connect(halfRadio, &QRadioButton::clicked, this, chooseGeneration(&CParametersPage::OnHalfAndHalf));
  connect(fitnessRadio, &QRadioButton::clicked, this, chooseSelection(&CParametersPage::OnFitness));
  connect(tournamentRadio, &QRadioButton::clicked, this, chooseSelection(&CParametersPage::OnTournament));
  connect(overselectionRadio, &QRadioButton::clicked, this, chooseSelection(&CParametersPage::OnOverselection));

  connect(overselectionSlider, &QSlider::valueChanged, this, &CParametersPage::OnSliderReleased);
  minDepthEdit->installEventFilter(this);
  maxDepthEdit->installEventFilter(this);
}

void CParametersPage::EnableMinimumDepth(bool enable) {
  minDepthLabel->setEnabled(enable);
  minDepthEdit->setEnabled(enable);
}

void CParametersPage::OnGrow() {
  growRadio->setChecked(true);
  EnableMinimumDepth(true);
}

void CParametersPage::OnFull() {
  fullRadio->setChecked(true);
  EnableMinimumDepth(false);
}

void CParametersPage::OnHalfAndHalf() {
  halfRadio->setChecked(true);
  EnableMinimumDepth(true);
}

void CParametersPage::OnFitness() {
  fitnessRadio->setChecked(true);
  overselectionSlider->setEnabled(false);
  selectionCaption->setEnabled(false);
  tournamentSizeEdit->setEnabled(false);
  selectionCaption->setText(QString());
}

void CParametersPage::OnTournament() {
  tournamentRadio->setChecked(true);
  selectionCaption->setEnabled(true);
  tournamentSizeEdit->setEnabled(true);
  overselectionSlider->setEnabled(false);
  selectionCaption->setText(tr("Tournament Selection Size:"));
}

void CParametersPage::OnOverselection() {
  overselectionRadio->setChecked(true);
  overselectionSlider->setEnabled(true);
  selectionCaption->setEnabled(true);
  tournamentSizeEdit->setEnabled(false);
  groupIPercent = overselectionSlider->value() * 0.1;
  groupIIPercent = 100 - groupIPercent;
  selectionCaption->setText(tr("Group I: %1%, Group II: %2%")
                                .arg(FormatFixed(groupIPercent, 3, 1), FormatFixed(groupIIPercent, 3, 1)));
}

void CParametersPage::OnSliderReleased() {
  // Only a move by the user gets here (loading a file blocks the signal).
  overselectionMoved = true;
  UnmarkStoredValue(overselectionSlider);
  groupIPercent = static_cast<double>(overselectionSlider->value()) / overselectionSlider->maximum() * 100;
  groupIIPercent = 100 - groupIPercent;
  selectionCaption->setText(tr("I: top %1% fitness-wise; II: remaining %2%")
                                .arg(FormatFixed(groupIPercent, 3, 1), FormatFixed(groupIIPercent, 3, 1)));
}

void CParametersPage::ShowDepthMessage(const char* text) { dialogs_.ShowMessage(this, QString::fromLatin1(text)); }

void CParametersPage::CheckMaximumDepth() {
  if (checkingDepth_) return;
  checkingDepth_ = true;
  const int32_t maximum = ReadLeadingInt(maxDepthEdit->text());
  const int32_t minimum = ReadLeadingInt(minDepthEdit->text());
  if (maximum < 2) {
    ShowDepthMessage("Depth cannot be less than two.");
    maxDepthEdit->setText(QStringLiteral("2"));
    maxDepthEdit->setFocus(Qt::OtherFocusReason);
  }
  if (maximum < minimum) {
    ShowDepthMessage("Maximum Depth cannot be less than minimum depth");
    maxDepthEdit->setText(minDepthEdit->text());
    maxDepthEdit->setFocus(Qt::OtherFocusReason);
  }
  checkingDepth_ = false;
}

void CParametersPage::CheckMinimumDepth() {
  if (checkingDepth_) return;
  checkingDepth_ = true;
  const int32_t maximum = ReadLeadingInt(maxDepthEdit->text());
  const int32_t minimum = ReadLeadingInt(minDepthEdit->text());
  if (minimum < 2) {
    ShowDepthMessage("Depth cannot be less than two.");
    minDepthEdit->setText(QStringLiteral("2"));
    minDepthEdit->setFocus(Qt::OtherFocusReason);
  }
  if (maximum < minimum) {
    ShowDepthMessage("Minimum Depth cannot be greater than maximum depth");
    minDepthEdit->setText(maxDepthEdit->text());
    minDepthEdit->setFocus(Qt::OtherFocusReason);
  }
  checkingDepth_ = false;
}

bool CParametersPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !checkingDepth_) {
    // A message box, a menu or another application taking the focus is no reason
    // to check: the user has not left the edit for another control of this window.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // The check runs once the focus has settled on its new control, as it would if
      // the user had left the edit by any other way.
      if (watched == maxDepthEdit) QTimer::singleShot(0, this, &CParametersPage::CheckMaximumDepth);
      if (watched == minDepthEdit) QTimer::singleShot(0, this, &CParametersPage::CheckMinimumDepth);
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

QString SplitCaption(double percent) {
  return QCoreApplication::translate("kelvor", "I: top %1% fitness-wise; II: remaining %2%")
      .arg(FormatFixed(percent, 3, 1), FormatFixed(100 - percent, 3, 1));
}

// The slider position nearest to an overselection percentage (tenths of a percent).
int SliderPosition(double percent, int maximum) {
  if (std::isnan(percent)) return 0;
  return static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) * maximum / 100.0));
}

// The percentage of a slider position. Position times 100 first, then the division:
// exact for every whole percentage, where position / maximum * 100 would turn 29 into
// 28.999999999999996.
double SliderPercent(int position, int maximum) { return static_cast<double>(position) * 100.0 / maximum; }

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// A strategy code that no button stands for is shown as the nearest one, and kept
// until the user chooses.
void CParametersPage::Load(const Environment& env) {
  timeLimitEdit->setText(FormatInt(env.maxEvaluations));
  const auto generation = static_cast<int32_t>(env.generationStrategy);
  switch (static_cast<GenerationStrategy>(std::clamp(generation, 0, 2))) {
    case GenerationStrategy::Full:
      OnFull();
      break;
    case GenerationStrategy::Grow:
      OnGrow();
      break;
    case GenerationStrategy::HalfAndHalf:
      OnHalfAndHalf();
      break;
  }
  if (generation < 0 || generation > 2) {
    for (QWidget* radio : {growRadio, fullRadio, halfRadio}) {
      MarkStoredValue(radio, QStringLiteral("The file holds generation strategy %1, which none of these buttons "
                                            "stands for; it is kept until you choose one.")
                                 .arg(generation));
    }
  }
  // The tournament size and the overselection split are shown whatever the strategy,
  // so that a switch of strategy and back loses neither.
  tournamentSizeEdit->setText(FormatInt(env.tournamentSize));
  {
    const QSignalBlocker block(overselectionSlider);
    overselectionSlider->setValue(SliderPosition(env.overselectionTopPercent, overselectionSlider->maximum()));
  }
  if (!SameBits(SliderPercent(overselectionSlider->value(), overselectionSlider->maximum()),
                env.overselectionTopPercent)) {
    MarkStoredValue(overselectionSlider,
                    QStringLiteral("The file holds %1 % for group I; the slider shows the nearest position. The "
                                   "file's value is kept until you move the slider.")
                        .arg(FormatDouble(env.overselectionTopPercent)));
  }
  groupIPercent = env.overselectionTopPercent;
  groupIIPercent = 100 - env.overselectionTopPercent;
  const auto selection = static_cast<int32_t>(env.selectionStrategy);
  switch (static_cast<SelectionStrategy>(std::clamp(selection, 0, 2))) {
    case SelectionStrategy::Fitness:
      OnFitness();
      break;
    case SelectionStrategy::Tournament:
      OnTournament();
      selectionCaption->setText(tr("Tournament Size:"));
      break;
    case SelectionStrategy::Overselection:
      OnOverselection();
      groupIPercent = env.overselectionTopPercent;
      groupIIPercent = 100 - env.overselectionTopPercent;
      selectionCaption->setText(SplitCaption(env.overselectionTopPercent));
      break;
  }
  if (selection < 0 || selection > 2) {
    for (QWidget* radio : {fitnessRadio, tournamentRadio, overselectionRadio}) {
      MarkStoredValue(radio, QStringLiteral("The file holds selection strategy %1, which none of these buttons "
                                            "stands for; it is kept until you choose one.")
                                 .arg(selection));
    }
  }
  honorRollEdit->setText(FormatInt(env.honorRollSize));
  maxDepthEdit->setText(FormatInt(env.maxDepth));
  unproductiveEdit->setText(FormatInt(env.maxUnproductiveGenerations));
  shrinkageEdit->setText(FormatInt(env.shrinkageGenerations));
  minDepthEdit->setText(FormatInt(env.minDepth));
  mutationRateEdit->setText(FormatDouble(env.mutationRatePercent));
  populationEdit->setText(FormatInt(env.populationSize));
  thresholdEdit->setText(FormatDouble(env.fitnessThreshold));
}

void CParametersPage::NoteShown() {
  shown_.Note(*this);
  shownGeneration_ = GenerationShown();
  shownSelection_ = SelectionShown();
  generationChosen = false;
  selectionChosen = false;
  overselectionMoved = false;
}

void CParametersPage::Gather(Environment& env, PageGather& take) const {
  const auto real = [&](QLineEdit* edit, double& field, std::string_view model) {
    if (shown_.Changed(edit)) take.Real(edit, field, model);
  };
  const auto whole = [&](QLineEdit* edit, int32_t& field, std::string_view model) {
    if (shown_.Changed(edit)) take.Whole(edit, field, model);
  };
  real(mutationRateEdit, env.mutationRatePercent, "mutationRatePercent");
  whole(unproductiveEdit, env.maxUnproductiveGenerations, "maxUnproductiveGenerations");
  whole(shrinkageEdit, env.shrinkageGenerations, "shrinkageGenerations");
  whole(populationEdit, env.populationSize, "populationSize");
  whole(honorRollEdit, env.honorRollSize, "honorRollSize");
  whole(timeLimitEdit, env.maxEvaluations, "maxEvaluations");
  real(thresholdEdit, env.fitnessThreshold, "fitnessThreshold");
  whole(maxDepthEdit, env.maxDepth, "maxDepth");
  whole(minDepthEdit, env.minDepth, "minDepth");
  whole(tournamentSizeEdit, env.tournamentSize, "tournamentSize");
  if (overselectionMoved) {
    env.overselectionTopPercent = SliderPercent(overselectionSlider->value(), overselectionSlider->maximum());
  }
  const GenerationStrategy generation = GenerationShown();
  if (generationChosen || generation != shownGeneration_) env.generationStrategy = generation;
  const SelectionStrategy selection = SelectionShown();
  if (selectionChosen || selection != shownSelection_) env.selectionStrategy = selection;
}

GenerationStrategy CParametersPage::GenerationShown() const {
  return fullRadio->isChecked()   ? GenerationStrategy::Full
         : halfRadio->isChecked() ? GenerationStrategy::HalfAndHalf
                                  : GenerationStrategy::Grow;
}

SelectionStrategy CParametersPage::SelectionShown() const {
  return tournamentRadio->isChecked()       ? SelectionStrategy::Tournament
         : overselectionRadio->isChecked() ? SelectionStrategy::Overselection
                                           : SelectionStrategy::Fitness;
}

}  // namespace kelvor::ui
