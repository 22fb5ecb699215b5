#include "ui/pages/parameters_page.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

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
  mutationRateEdit = addNumber(0, QStringLiteral("Mutation Rate during Cross-breeding (%)"), QStringLiteral("mutationRate"));
  unproductiveEdit = addNumber(1, QStringLiteral("Maximum Number of Unproductive Generations"), QStringLiteral("maxUnproductiveGenerations"));
  shrinkageEdit = addNumber(2, QStringLiteral("Additional \"Shrinkage\" Generations"), QStringLiteral("shrinkageGenerations"));
  populationEdit = addNumber(3, QStringLiteral("Initial Population"), QStringLiteral("populationSize"));
  honorRollEdit = addNumber(4, QStringLiteral("Honor Roll Size"), QStringLiteral("honorRollSize"));
  timeLimitEdit = addNumber(5, QStringLiteral("Absolute Time Limit (Max # of Evaluations)"), QStringLiteral("maxEvaluations"));
  thresholdEdit = addNumber(6, QStringLiteral("Numeric Fitness Threshold:"), QStringLiteral("fitnessThreshold"));
  for (QLineEdit* edit : {unproductiveEdit, shrinkageEdit, populationEdit, honorRollEdit, timeLimitEdit}) {
    AcceptWholeNumbers(edit);
  }
  AcceptNumbers(mutationRateEdit);
  AcceptNumbers(thresholdEdit);
  numbers->setRowStretch(7, 1);

  // Generation strategy and depths.
  auto* generation = new QGroupBox(QStringLiteral("Initial Population Generation Strategy"), this);
  growRadio = NewRadio(QStringLiteral("Grow"), generation, QStringLiteral("grow"));
  fullRadio = NewRadio(QStringLiteral("Full"), generation, QStringLiteral("full"));
  halfRadio = NewRadio(QStringLiteral("Half and Half"), generation, QStringLiteral("halfAndHalf"));
  minDepthLabel = NewLabel(QStringLiteral("Minimum Depth"), generation, QStringLiteral("minDepthLabel"));
  maxDepthLabel = NewLabel(QStringLiteral("Maximum Depth"), generation, QStringLiteral("maxDepthLabel"));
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
  auto* selection = new QGroupBox(QStringLiteral("Selection Strategy"), this);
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
  selectionCaption->setText(QStringLiteral("Tournament Selection Size:"));
}

void CParametersPage::OnOverselection() {
  overselectionRadio->setChecked(true);
  overselectionSlider->setEnabled(true);
  selectionCaption->setEnabled(true);
  tournamentSizeEdit->setEnabled(false);
  groupIPercent = overselectionSlider->value() * 0.1;
  groupIIPercent = 100 - groupIPercent;
  selectionCaption->setText(QStringLiteral("Group I: %1%, Group II: %2%")
                                .arg(FormatFixed(groupIPercent, 3, 1), FormatFixed(groupIIPercent, 3, 1)));
}

void CParametersPage::OnSliderReleased() {
  // Only a move by the user gets here (loading a file blocks the signal).
  overselectionMoved = true;
  UnmarkStoredValue(overselectionSlider);
  groupIPercent = static_cast<double>(overselectionSlider->value()) / overselectionSlider->maximum() * 100;
  groupIIPercent = 100 - groupIPercent;
  selectionCaption->setText(QStringLiteral("I: top %1% fitness-wise; II: remaining %2%")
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

}  // namespace kelvor::ui
