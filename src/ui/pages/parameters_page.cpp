/*
 * Builds the parameters page: seven number edits, a generation-strategy group with depth edits,
 * and a selection-strategy group with a caption, a tournament-size edit and an overselection
 * slider. Load shows an Environment and marks any value the controls cannot show exactly, such as
 * a strategy code outside 0 to 2 or a percentage between slider positions. NoteShown records the
 * edits and the checked strategies and clears the chosen and moved flags. Gather then writes back
 * only the edits that changed, the slider only after the user moved it, and a strategy only if one
 * was chosen or a different one is shown. The depth edits are checked after the focus leaves them,
 * deferred by a zero timer and guarded by checkingDepth_.
 */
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
  // Adds one labelled number edit, 8 characters wide, in the given row of the grid and returns the
  // edit.
  const auto addNumber = [&](int row, const QString& label, const QString& name) {
    QLineEdit* edit = NewNumberEdit(this, name, 8);
    numbers->addWidget(NewLabel(label, this), row, 0);
    numbers->addWidget(edit, row, 1);
    return edit;
  };
  mutationRateEdit_ = addNumber(0, tr("Mutation Rate during Cross-breeding (%)"), QStringLiteral("mutationRate"));
  unproductiveEdit_ = addNumber(1, tr("Maximum Number of Unproductive Generations"), QStringLiteral("maxUnproductiveGenerations"));
  shrinkageEdit_ = addNumber(2, tr("Additional \"Shrinkage\" Generations"), QStringLiteral("shrinkageGenerations"));
  populationEdit_ = addNumber(3, tr("Initial Population"), QStringLiteral("populationSize"));
  honorRollEdit_ = addNumber(4, tr("Honor Roll Size"), QStringLiteral("honorRollSize"));
  timeLimitEdit_ = addNumber(5, tr("Absolute Time Limit (Max # of Evaluations)"), QStringLiteral("maxEvaluations"));
  thresholdEdit_ = addNumber(6, tr("Numeric Fitness Threshold:"), QStringLiteral("fitnessThreshold"));
  // These five hold whole numbers; the mutation rate and the threshold also take a point and an
  // exponent.
  for (QLineEdit* edit : {unproductiveEdit_, shrinkageEdit_, populationEdit_, honorRollEdit_, timeLimitEdit_}) {
    AcceptWholeNumbers(edit);
  }
  AcceptNumbers(mutationRateEdit_);
  AcceptNumbers(thresholdEdit_);
  // The stretch in row 7, below the seven numbers, keeps them at the top.
  numbers->setRowStretch(7, 1);

  // Generation strategy and depths.
  auto* generation = new QGroupBox(tr("Initial Population Generation Strategy"), this);
  growRadio_ = NewRadio(tr("Grow"), generation, QStringLiteral("grow"));
  fullRadio_ = NewRadio(tr("Full"), generation, QStringLiteral("full"));
  halfRadio_ = NewRadio(tr("Half and Half"), generation, QStringLiteral("halfAndHalf"));
  minDepthLabel_ = NewLabel(tr("Minimum Depth"), generation, QStringLiteral("minDepthLabel"));
  maxDepthLabel_ = NewLabel(tr("Maximum Depth"), generation, QStringLiteral("maxDepthLabel"));
  minDepthEdit_ = NewNumberEdit(generation, QStringLiteral("minDepth"), 4);
  maxDepthEdit_ = NewNumberEdit(generation, QStringLiteral("maxDepth"), 4);
  // Digits only, as typed; a file's value is shown whatever it is.
  const auto digits = QRegularExpression(QStringLiteral("[0-9]*"));
  // This validator admits no sign or spaces; the checks read the edits with ReadLeadingInt.
  minDepthEdit_->setValidator(new QRegularExpressionValidator(digits, minDepthEdit_));
  maxDepthEdit_->setValidator(new QRegularExpressionValidator(digits, maxDepthEdit_));
  auto* generationLayout = new QVBoxLayout(generation);
  generationLayout->addWidget(growRadio_);
  generationLayout->addWidget(fullRadio_);
  generationLayout->addWidget(halfRadio_);
  auto* depths = new QGridLayout;
  // The 16-pixel left margin sets the depth rows in under the radio buttons.
  depths->setContentsMargins(16, 6, 0, 0);
  depths->addWidget(minDepthLabel_, 0, 0);
  depths->addWidget(minDepthEdit_, 0, 2);
  depths->addWidget(maxDepthLabel_, 1, 0);
  depths->addWidget(maxDepthEdit_, 1, 2);
  depths->setColumnStretch(1, 1);
  generationLayout->addLayout(depths);
  generationLayout->addStretch(1);

  // Selection strategy.
  auto* selection = new QGroupBox(tr("Selection Strategy"), this);
  fitnessRadio_ = NewRadio(tr("Fitness"), selection, QStringLiteral("fitness"));
  tournamentRadio_ = NewRadio(tr("Tournament"), selection, QStringLiteral("tournament"));
  overselectionRadio_ = NewRadio(tr("Overselection"), selection, QStringLiteral("overselection"));
  selectionCaption_ = NewLineEdit(selection, QStringLiteral("selectionCaption"));
  selectionCaption_->setReadOnly(true);
  selectionCaption_->setFrame(false);
  selectionCaption_->setFocusPolicy(Qt::NoFocus);
  selectionCaption_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  tournamentSizeEdit_ = NewNumberEdit(selection, QStringLiteral("tournamentSize"), 6);
  AcceptWholeNumbers(tournamentSizeEdit_);
  overselectionSlider_ = new QSlider(Qt::Horizontal, selection);
  overselectionSlider_->setObjectName(QStringLiteral("overselectionSlider"));
  overselectionSlider_->setTickPosition(QSlider::NoTicks);
  // Each step is a tenth of a percent: 1000 is 100 %, the starting 200 is 20 %, and a page step of
  // 50 is 5 %.
  overselectionSlider_->setRange(0, 1000);
  overselectionSlider_->setPageStep(50);
  overselectionSlider_->setValue(200);
  // The caption follows the slider when it comes to rest, not during a drag.
  overselectionSlider_->setTracking(false);
  auto* selectionLayout = new QVBoxLayout(selection);
  selectionLayout->addWidget(fitnessRadio_);
  selectionLayout->addWidget(tournamentRadio_);
  selectionLayout->addWidget(overselectionRadio_);
  selectionLayout->addWidget(selectionCaption_);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addStretch(1);
  sizeRow->addWidget(tournamentSizeEdit_);
  selectionLayout->addLayout(sizeRow);
  selectionLayout->addWidget(overselectionSlider_);
  selectionLayout->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(numbers, 0);
  layout->addSpacing(12);
  layout->addWidget(generation, 1);
  layout->addWidget(selection, 1);

  // The starting state.
  minDepthEdit_->setText(QStringLiteral("2"));
  maxDepthEdit_->setText(QStringLiteral("2"));
  overselectionSlider_->setEnabled(false);
  selectionCaption_->setEnabled(false);
  tournamentSizeEdit_->setEnabled(false);
  growRadio_->setChecked(true);
  fitnessRadio_->setChecked(true);

  // A click is the user's choice: a file's code that no button shows gives way to it.
  const auto chooseGeneration = [this](void (CParametersPage::*handler)()) {
    return [this, handler] {
      generationChosen_ = true;
      for (QWidget* radio : {growRadio_, fullRadio_, halfRadio_}) UnmarkStoredValue(radio);
      (this->*handler)();
    };
  };
  const auto chooseSelection = [this](void (CParametersPage::*handler)()) {
    return [this, handler] {
      selectionChosen_ = true;
      for (QWidget* radio : {fitnessRadio_, tournamentRadio_, overselectionRadio_}) UnmarkStoredValue(radio);
      (this->*handler)();
    };
  };
  connect(growRadio_, &QRadioButton::clicked, this, chooseGeneration(&CParametersPage::OnGrow));
  connect(fullRadio_, &QRadioButton::clicked, this, chooseGeneration(&CParametersPage::OnFull));
  connect(halfRadio_, &QRadioButton::clicked, this, chooseGeneration(&CParametersPage::OnHalfAndHalf));
  connect(fitnessRadio_, &QRadioButton::clicked, this, chooseSelection(&CParametersPage::OnFitness));
  connect(tournamentRadio_, &QRadioButton::clicked, this, chooseSelection(&CParametersPage::OnTournament));
  connect(overselectionRadio_, &QRadioButton::clicked, this, chooseSelection(&CParametersPage::OnOverselection));

  // With tracking off, valueChanged comes when a drag ends or on a key or page step; a setValue
  // also emits it, which is why Load blocks the slider's signals.
  connect(overselectionSlider_, &QSlider::valueChanged, this, &CParametersPage::OnSliderReleased);
  minDepthEdit_->installEventFilter(this);
  maxDepthEdit_->installEventFilter(this);
}

// Full has no minimum depth, so OnFull disables its label and edit, and Grow and Half and Half
// enable them again.
void CParametersPage::EnableMinimumDepth(bool enable) {
  minDepthLabel_->setEnabled(enable);
  minDepthEdit_->setEnabled(enable);
}

void CParametersPage::OnGrow() {
  growRadio_->setChecked(true);
  EnableMinimumDepth(true);
}

void CParametersPage::OnFull() {
  fullRadio_->setChecked(true);
  EnableMinimumDepth(false);
}

void CParametersPage::OnHalfAndHalf() {
  halfRadio_->setChecked(true);
  EnableMinimumDepth(true);
}

void CParametersPage::OnFitness() {
  fitnessRadio_->setChecked(true);
  overselectionSlider_->setEnabled(false);
  selectionCaption_->setEnabled(false);
  tournamentSizeEdit_->setEnabled(false);
  selectionCaption_->setText(QString());
}

void CParametersPage::OnTournament() {
  tournamentRadio_->setChecked(true);
  selectionCaption_->setEnabled(true);
  tournamentSizeEdit_->setEnabled(true);
  overselectionSlider_->setEnabled(false);
  selectionCaption_->setText(tr("Tournament Selection Size:"));
}

void CParametersPage::OnOverselection() {
  overselectionRadio_->setChecked(true);
  overselectionSlider_->setEnabled(true);
  selectionCaption_->setEnabled(true);
  tournamentSizeEdit_->setEnabled(false);
  groupIPercent_ = overselectionSlider_->value() * 0.1;
  groupIIPercent_ = 100 - groupIPercent_;
  selectionCaption_->setText(tr("Group I: %1%, Group II: %2%")
                                .arg(FormatFixed(groupIPercent_, 3, 1), FormatFixed(groupIIPercent_, 3, 1)));
}

void CParametersPage::OnSliderReleased() {
  // Only a move by the user gets here (loading a file blocks the signal).
  overselectionMoved_ = true;
  UnmarkStoredValue(overselectionSlider_);
  // Position over maximum, times 100: 250 / 1000 * 100 gives 25.
  groupIPercent_ = static_cast<double>(overselectionSlider_->value()) / overselectionSlider_->maximum() * 100;
  groupIIPercent_ = 100 - groupIPercent_;
  selectionCaption_->setText(tr("I: top %1% fitness-wise; II: remaining %2%")
                                .arg(FormatFixed(groupIPercent_, 3, 1), FormatFixed(groupIIPercent_, 3, 1)));
}

// The messages are Latin-1 literals, shown through the page's UserDialogs.
void CParametersPage::ShowDepthMessage(const char* text) { dialogs_.ShowMessage(this, QString::fromLatin1(text)); }

// checkingDepth_ keeps the focus changes and message boxes of a check from starting another check.
void CParametersPage::CheckMaximumDepth() {
  if (checkingDepth_) return;
  checkingDepth_ = true;
  const int32_t maximum = ReadLeadingInt(maxDepthEdit_->text());
  const int32_t minimum = ReadLeadingInt(minDepthEdit_->text());
  // Both tests use the values read before any reset: a maximum of "1" with a minimum of "3" shows
  // both messages and leaves the maximum at "3".
  if (maximum < 2) {
    ShowDepthMessage("Depth cannot be less than two.");
    maxDepthEdit_->setText(QStringLiteral("2"));
    maxDepthEdit_->setFocus(Qt::OtherFocusReason);
  }
  if (maximum < minimum) {
    ShowDepthMessage("Maximum Depth cannot be less than minimum depth");
    maxDepthEdit_->setText(minDepthEdit_->text());
    maxDepthEdit_->setFocus(Qt::OtherFocusReason);
  }
  checkingDepth_ = false;
}

void CParametersPage::CheckMinimumDepth() {
  if (checkingDepth_) return;
  checkingDepth_ = true;
  const int32_t maximum = ReadLeadingInt(maxDepthEdit_->text());
  const int32_t minimum = ReadLeadingInt(minDepthEdit_->text());
  // As in CheckMaximumDepth, both tests use the values read first: a minimum of "9" with a maximum
  // of "4" leaves the minimum at "4".
  if (minimum < 2) {
    ShowDepthMessage("Depth cannot be less than two.");
    minDepthEdit_->setText(QStringLiteral("2"));
    minDepthEdit_->setFocus(Qt::OtherFocusReason);
  }
  if (maximum < minimum) {
    ShowDepthMessage("Minimum Depth cannot be greater than maximum depth");
    minDepthEdit_->setText(maxDepthEdit_->text());
    minDepthEdit_->setFocus(Qt::OtherFocusReason);
  }
  checkingDepth_ = false;
}

bool CParametersPage::eventFilter(QObject* watched, QEvent* event) {
  // Focus-out events that arrive while a check is running are ignored.
  if (event->type() == QEvent::FocusOut && !checkingDepth_) {
    // A message box, a menu or another application taking the focus is no reason
    // to check: the user has not left the edit for another control of this window.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // The check runs once the focus has settled on its new control, as it would if
      // the user had left the edit by any other way.
      if (watched == maxDepthEdit_) QTimer::singleShot(0, this, &CParametersPage::CheckMaximumDepth);
      if (watched == minDepthEdit_) QTimer::singleShot(0, this, &CParametersPage::CheckMinimumDepth);
    }
  }
  // The base class's result is returned, so the event still reaches the edit.
  return QWidget::eventFilter(watched, event);
}

namespace {

// The same caption as OnSliderReleased, but for a given percentage: 33.3 gives group I 33.3 and
// group II 66.7.
QString SplitCaption(double percent) {
  return QCoreApplication::translate("kelvor", "I: top %1% fitness-wise; II: remaining %2%")
      .arg(FormatFixed(percent, 3, 1), FormatFixed(100 - percent, 3, 1));
}

// The slider position nearest to an overselection percentage (tenths of a percent).
int SliderPosition(double percent, int maximum) {
  // NaN goes to position 0; other values are clamped to 0..100 and rounded. 12.34 with maximum
  // 1000 gives 123.4, so position 123.
  if (std::isnan(percent)) return 0;
  return static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) * maximum / 100.0));
}

// The percentage of a slider position. Position times 100 first, then the division:
// exact for every whole percentage, where position / maximum * 100 would turn 29 into
// 28.999999999999996.
double SliderPercent(int position, int maximum) { return static_cast<double>(position) * 100.0 / maximum; }

// Compares bit patterns, so -0.0 differs from 0.0 and a NaN matches only a NaN with the same bits;
// such file values get the slider marked.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// A strategy code that no button stands for is shown as the nearest one, and kept
// until the user chooses.
void CParametersPage::Load(const Environment& env) {
  timeLimitEdit_->setText(FormatInt(env.maxEvaluations));
  const auto generation = static_cast<int32_t>(env.generationStrategy);
  // The clamp shows a code below 0 as the strategy of code 0 and a code above 2 as that of code 2.
  // OnFull and the other handlers only check a button, so this is not a user choice.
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
    // All three buttons carry the note, whichever is checked.
    for (QWidget* radio : {growRadio_, fullRadio_, halfRadio_}) {
      MarkStoredValue(radio, tr("The file holds generation strategy %1, which none of these buttons "
                                "stands for; it is kept until you choose one.")
                                 .arg(generation));
    }
  }
  // The tournament size and the overselection split are shown whatever the strategy,
  // so that a switch of strategy and back loses neither.
  tournamentSizeEdit_->setText(FormatInt(env.tournamentSize));
  {
    // Blocked, so this setValue does not reach OnSliderReleased, which would count as a user move
    // and unmark the slider.
    const QSignalBlocker block(overselectionSlider_);
    overselectionSlider_->setValue(SliderPosition(env.overselectionTopPercent, overselectionSlider_->maximum()));
  }
  // For example, 12.34 sits at position 123, which reads back as 12.3, so the slider is marked; 29
  // sits at 290, which reads back exactly, so it is not.
  if (!SameBits(SliderPercent(overselectionSlider_->value(), overselectionSlider_->maximum()),
                env.overselectionTopPercent)) {
    MarkStoredValue(overselectionSlider_,
                    tr("The file holds %1 % for group I; the slider shows the nearest position. The "
                       "file's value is kept until you move the slider.")
                        .arg(FormatDouble(env.overselectionTopPercent)));
  }
  // The group shares come from the file's value, not from the slider's nearest position.
  groupIPercent_ = env.overselectionTopPercent;
  groupIIPercent_ = 100 - env.overselectionTopPercent;
  const auto selection = static_cast<int32_t>(env.selectionStrategy);
  switch (static_cast<SelectionStrategy>(std::clamp(selection, 0, 2))) {
    case SelectionStrategy::Fitness:
      OnFitness();
      break;
    case SelectionStrategy::Tournament:
      OnTournament();
      // This replaces the caption that OnTournament set.
      selectionCaption_->setText(tr("Tournament Size:"));
      break;
    case SelectionStrategy::Overselection:
      OnOverselection();
      // OnOverselection derived the shares from the slider position; these lines put the file's
      // exact value back into the shares and the caption.
      groupIPercent_ = env.overselectionTopPercent;
      groupIIPercent_ = 100 - env.overselectionTopPercent;
      selectionCaption_->setText(SplitCaption(env.overselectionTopPercent));
      break;
  }
  if (selection < 0 || selection > 2) {
    for (QWidget* radio : {fitnessRadio_, tournamentRadio_, overselectionRadio_}) {
      MarkStoredValue(radio, tr("The file holds selection strategy %1, which none of these buttons "
                                "stands for; it is kept until you choose one.")
                                 .arg(selection));
    }
  }
  honorRollEdit_->setText(FormatInt(env.honorRollSize));
  // setText raises no focus events, so no depth check runs while the depths are loaded.
  maxDepthEdit_->setText(FormatInt(env.maxDepth));
  unproductiveEdit_->setText(FormatInt(env.maxUnproductiveGenerations));
  shrinkageEdit_->setText(FormatInt(env.shrinkageGenerations));
  minDepthEdit_->setText(FormatInt(env.minDepth));
  mutationRateEdit_->setText(FormatDouble(env.mutationRatePercent));
  populationEdit_->setText(FormatInt(env.populationSize));
  thresholdEdit_->setText(FormatDouble(env.fitnessThreshold));
}

// Run after Load or a save, so that Gather compares against what the file holds; the flags then
// wait for the next user action.
void CParametersPage::NoteShown() {
  shown_.Note(*this);
  shownGeneration_ = GenerationShown();
  shownSelection_ = SelectionShown();
  generationChosen_ = false;
  selectionChosen_ = false;
  overselectionMoved_ = false;
}

void CParametersPage::Gather(Environment& env, PageGather& take) const {
  // These helpers skip an edit whose text is unchanged. A changed text that will not parse leaves
  // its field as it was and records the problem in take.
  const auto real = [&](QLineEdit* edit, double& field, std::string_view model) {
    if (shown_.Changed(edit)) take.Real(edit, field, model);
  };
  const auto whole = [&](QLineEdit* edit, int32_t& field, std::string_view model) {
    if (shown_.Changed(edit)) take.Whole(edit, field, model);
  };
  real(mutationRateEdit_, env.mutationRatePercent, "mutationRatePercent");
  whole(unproductiveEdit_, env.maxUnproductiveGenerations, "maxUnproductiveGenerations");
  whole(shrinkageEdit_, env.shrinkageGenerations, "shrinkageGenerations");
  whole(populationEdit_, env.populationSize, "populationSize");
  whole(honorRollEdit_, env.honorRollSize, "honorRollSize");
  whole(timeLimitEdit_, env.maxEvaluations, "maxEvaluations");
  real(thresholdEdit_, env.fitnessThreshold, "fitnessThreshold");
  whole(maxDepthEdit_, env.maxDepth, "maxDepth");
  whole(minDepthEdit_, env.minDepth, "minDepth");
  whole(tournamentSizeEdit_, env.tournamentSize, "tournamentSize");
  // The slider is written only after a user move, so a file value that lies between positions
  // survives a save.
  if (overselectionMoved_) {
    env.overselectionTopPercent = SliderPercent(overselectionSlider_->value(), overselectionSlider_->maximum());
  }
  const GenerationStrategy generation = GenerationShown();
  // A click, even on the button already shown, writes the shown strategy. Without one, a file code
  // such as 7, shown as the clamped button, is kept.
  if (generationChosen_ || generation != shownGeneration_) env.generationStrategy = generation;
  const SelectionStrategy selection = SelectionShown();
  if (selectionChosen_ || selection != shownSelection_) env.selectionStrategy = selection;
}

GenerationStrategy CParametersPage::GenerationShown() const {
  // The radios share a group box, so at most one is checked; when neither Full nor Half and Half
  // is checked the result is Grow.
  return fullRadio_->isChecked()   ? GenerationStrategy::Full
         : halfRadio_->isChecked() ? GenerationStrategy::HalfAndHalf
                                  : GenerationStrategy::Grow;
}

SelectionStrategy CParametersPage::SelectionShown() const {
  // Likewise, Fitness is the result when neither Tournament nor Overselection is checked.
  return tournamentRadio_->isChecked()       ? SelectionStrategy::Tournament
         : overselectionRadio_->isChecked() ? SelectionStrategy::Overselection
                                           : SelectionStrategy::Fitness;
}

}  // namespace kelvor::ui
