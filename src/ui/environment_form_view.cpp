#include "ui/environment_form_view.h"

#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include "ui/page_text.h"
#include "ui/user_dialogs.h"

namespace kelvor::ui {

namespace {

// Where the honor-roll buttons and the arrows lie on the statistics picture, in its
// pixels: over the "Honor Roll" panel at the bottom.
constexpr std::array<int, 5> kHonorRollX = {142, 224, 307, 389, 471};
constexpr int kHonorRollY = 266;
constexpr QSize kHonorRollSize{52, 57};
const QRect kPreviousRect{568, 275, 37, 32};
const QRect kNextRect{613, 275, 37, 32};

}  // namespace

CEnvironmentFormView::CEnvironmentFormView(CEnvironmentDoc& document, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), document_(document), dialogs_(dialogs) {
  setObjectName(QStringLiteral("environmentFormView"));
  tabCtrl_ = new CEnvironmentTabCtrl(dialogs, this);
  statistics_ = new CStatisticsArea(this);
  for (size_t k = 0; k < honorRoll_.size(); ++k) {
    auto* button = new CHonorRollButton(statistics_);
    button->setObjectName(QStringLiteral("honorRoll%1").arg(k + 1));
    statistics_->PlaceOverPicture(button, QRect(QPoint(kHonorRollX[k], kHonorRollY), kHonorRollSize));
    honorRoll_[k] = button;
  }
  previous_ = new QPushButton(QStringLiteral("<<"), statistics_);
  previous_->setObjectName(QStringLiteral("honorRollPrevious"));
  statistics_->PlaceOverPicture(previous_, kPreviousRect);
  next_ = new QPushButton(QStringLiteral(">>"), statistics_);
  next_->setObjectName(QStringLiteral("honorRollNext"));
  statistics_->PlaceOverPicture(next_, kNextRect);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(tabCtrl_, 0);
  layout->addWidget(statistics_, 1);
  proposedFileName_ = QStringLiteral("Environment1");
}

void CEnvironmentFormView::OnInitialUpdate() {
  for (CHonorRollButton* button : honorRoll_) button->hide();
  previous_->hide();
  next_->hide();
  tabCtrl_->SetCurrent(0);
  if (document_.hasFilePath) {
    LoadEnvironmentIntoPages();
  } else {
    CTargetsPage* targets = tabCtrl_->targets;
    targets->RebuildColumns(1);
    const QSignalBlocker block(targets->argumentSlider);
    targets->argumentSlider->setRange(1, kMaxArguments);
    targets->argumentSlider->setValue(1);
    targets->argumentCountText->setText(QStringLiteral("1"));
    targets->argumentCount = 1;
  }
  savedPages_ = GatheredEnvironment().value_or(document_.environment);
}

bool CEnvironmentFormView::IsModified() const {
  const std::optional<Environment> pages = GatheredEnvironment();
  return !pages || !(*pages == savedPages_);
}

bool CEnvironmentFormView::GatherEnvironment() {
  QString problem;
  std::optional<Environment> pages = GatheredEnvironment(&problem);
  if (!pages) {
    dialogs_.ShowMessage(this, problem);
    return false;
  }
  document_.environment = std::move(*pages);
  return true;
}

bool CEnvironmentFormView::WriteDocument() {
  // With a known file the Environment goes there; otherwise the user chooses one.
  std::string path = document_.filePath;
  if (!document_.hasFilePath) {
    const QString chosen = dialogs_.ChooseSaveFile(this, QStringLiteral("Kelvor Files (*.kvx)"), proposedFileName_,
                                                   QStringLiteral("kvx"));
    if (chosen.isEmpty()) return false;
    path = QFile::encodeName(chosen).toStdString();
  }
  std::string error;
  if (!document_.SaveToFile(path, error)) {
    dialogs_.ShowMessage(this, error.empty() ? QStringLiteral("Could not write to file ") + QFile::decodeName(path.c_str())
                                             : QString::fromLocal8Bit(error));
    return false;
  }
  savedPages_ = document_.environment;
  emit Saved(QFile::decodeName(path.c_str()));
  return true;
}

bool CEnvironmentFormView::SaveEnvironment() {
  if (!GatherEnvironment()) return false;
  return WriteDocument();
}

bool CEnvironmentFormView::SaveEnvironmentAs() {
  if (!GatherEnvironment()) return false;
  const bool hadFilePath = document_.hasFilePath;
  const std::string oldPath = document_.filePath;
  document_.hasFilePath = false;
  if (WriteDocument()) return true;
  document_.hasFilePath = hadFilePath;
  document_.filePath = oldPath;
  return false;
}

}  // namespace kelvor::ui
