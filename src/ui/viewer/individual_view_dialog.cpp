/*
 * Builds and runs the individual viewer window. The constructor stacks five panels (a text editor,
 * a tree widget, the trace view, the cases view and the picture panel) above a row of radio
 * buttons, and Check shows the panel for the chosen view and checks its button. SetIndividual
 * copies the individual and renders its three texts once, so the text views only swap one of them
 * into the editor. The trace and cases views first pass through PrepareRawFitness, which compiles
 * rawFitness_'s programs on first use. EvaluateRawFitness runs the same rawFitness_ on the call
 * stack, with Watch processing events; evaluating_, cancelEvaluation_ and closeAfterEvaluation_
 * tie it to a second "X" press, the trace and cases views and closeEvent.
 */
#include "ui/viewer/individual_view_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/file_io.h"
#include "document/environment_doc.h"
#include "render/functional_list.h"
#include "render/render_sources.h"
#include "ui/viewer/case_trace_view.h"
#include "ui/viewer/cases_view.h"
#include "ui/viewer/tree_picture_view.h"
#include "ui/common/fonts.h"
#include "ui/common/page_text.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

// Keeps the window alive while "X" runs a long evaluation, and ends it when asked to.
class CIndividualViewDialog::Watch final : public EvaluationWatch {
 public:
  // The Watch holds a reference to the dialog's cancel flag, so a handler run inside processEvents
  // that sets cancelEvaluation_ is seen on the next StopNow call.
  explicit Watch(const bool& cancel) : cancel_(cancel) { clock_.start(); }
  // Events are processed at most once per 15 ms of elapsed time: if the last pass was 20 ms ago,
  // events run and the clock restarts; if it was 5 ms ago, only the flag is returned.
  bool StopNow() override {
    if (clock_.elapsed() >= 15) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      clock_.start();
    }
    return cancel_;
  }

 private:
  // The flag is a member of the dialog, and closeEvent refuses to close while an evaluation runs,
  // so the dialog outlives this Watch on EvaluateRawFitness's stack.
  const bool& cancel_;
  QElapsedTimer clock_;
};

CIndividualViewDialog::CIndividualViewDialog(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("individualViewDialog"));
  // A close that is accepted deletes the dialog, which is why closeEvent must refuse to close
  // while the evaluation is still on the stack.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  textArea_ = new QPlainTextEdit(this);
  textArea_->setObjectName(QStringLiteral("individualText"));
  textArea_->setReadOnly(true);
  textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textArea_->setFont(CellFont(FontFace::Courier, 16));
  // Tab stops are four spaces wide in the editor's own font, so tab-indented generated source
  // lines up.
  textArea_->setTabStopDistance(4 * QFontMetricsF(textArea_->font()).horizontalAdvance(QLatin1Char(' ')));

  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("individualTree"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setUniformRowHeights(true);
  // Each panel is added to the layout with stretch 1 and starts hidden; Check later shows the one
  // that matches the current view.
  tree_->hide();

  traceView_ = new CCaseTraceView(this);
  traceView_->hide();
  casesView_ = new CCasesView(this);
  casesView_->hide();
  picturePanel_ = new QWidget(this);
  picturePanel_->setObjectName(QStringLiteral("treePicturePanel"));
  picture_ = new CTreePictureView(picturePanel_);
  auto* zoomIn = new QPushButton(tr("Zoom In"), picturePanel_);
  zoomIn->setObjectName(QStringLiteral("treePictureZoomIn"));
  auto* zoomOut = new QPushButton(tr("Zoom Out"), picturePanel_);
  zoomOut->setObjectName(QStringLiteral("treePictureZoomOut"));
  auto* fit = new QPushButton(tr("Fit"), picturePanel_);
  fit->setObjectName(QStringLiteral("treePictureFit"));
  auto* savePicture = new QPushButton(tr("Save Picture..."), picturePanel_);
  savePicture->setObjectName(QStringLiteral("treePictureSave"));
  // Without this, an auto-default button in a QDialog would be pressed by Enter.
  for (QPushButton* button : {zoomIn, zoomOut, fit, savePicture}) button->setAutoDefault(false);
  // 1.25 and 0.8 are inverses, so Zoom In followed by Zoom Out returns to the same scale.
  connect(zoomIn, &QPushButton::clicked, picture_, [this] { picture_->ZoomBy(1.25); });
  connect(zoomOut, &QPushButton::clicked, picture_, [this] { picture_->ZoomBy(0.8); });
  connect(fit, &QPushButton::clicked, picture_, &CTreePictureView::FitAll);
  connect(savePicture, &QPushButton::clicked, this, [this] { SaveTreePicture(); });
  auto* pictureButtons = new QHBoxLayout;
  pictureButtons->addWidget(zoomIn);
  pictureButtons->addWidget(zoomOut);
  pictureButtons->addWidget(fit);
  pictureButtons->addStretch(1);
  pictureButtons->addWidget(new QLabel(tr("Wheel: zoom; drag: move"), picturePanel_));
  pictureButtons->addSpacing(12);
  pictureButtons->addWidget(savePicture);
  auto* pictureLayout = new QVBoxLayout(picturePanel_);
  pictureLayout->setContentsMargins(0, 0, 0, 0);
  pictureLayout->addWidget(picture_, 1);
  pictureLayout->addLayout(pictureButtons);
  picturePanel_->hide();

  saveButton_ = new QPushButton(tr("Save as Text"), this);
  saveButton_->setObjectName(QStringLiteral("saveAsText"));
  saveButton_->setAutoDefault(false);
  functionButton_ = new QRadioButton(tr("View as Function"), this);
  functionButton_->setObjectName(QStringLiteral("viewAsFunction"));
  cCodeButton_ = new QRadioButton(tr("View as \"C\" Code"), this);
  cCodeButton_->setObjectName(QStringLiteral("viewAsCCode"));
  portableCButton_ = new QRadioButton(tr("View as portable C"), this);
  portableCButton_->setObjectName(QStringLiteral("viewAsPortableC"));
  portableCButton_->setToolTip(tr("A self-contained C99 program that computes what Kelvor computes: Kelvor's "
                                  "value rules, the user functions it calls and a main that runs it"));
  treeButton_ = new QRadioButton(tr("View as Tree"), this);
  treeButton_->setObjectName(QStringLiteral("viewAsTree"));
  traceButton_ = new QRadioButton(tr("Trace"), this);
  traceButton_->setObjectName(QStringLiteral("viewTrace"));
  traceButton_->setToolTip(tr("Every step of evaluating the base program with this individual on one fitness case"));
  casesButton_ = new QRadioButton(tr("Cases"), this);
  casesButton_->setObjectName(QStringLiteral("viewCases"));
  casesButton_->setToolTip(tr("Every fitness case with this individual's result and raw fitness term"));
  pictureButton_ = new QRadioButton(tr("Tree Picture"), this);
  pictureButton_->setObjectName(QStringLiteral("viewTreePicture"));
  pictureButton_->setToolTip(tr("The individual's tree drawn as boxes, to zoom, move and save as a picture"));
  auto* choice = new QButtonGroup(this);
  for (QRadioButton* button :
       {functionButton_, cCodeButton_, portableCButton_, treeButton_, traceButton_, casesButton_, pictureButton_})
    choice->addButton(button);
  // C source is the first view, matching view_'s default and SetIndividual's final call to
  // ViewAsCCode.
  cCodeButton_->setChecked(true);
  rawTotal_ = new QLabel(this);
  rawTotal_->setObjectName(QStringLiteral("rawFitnessTotal"));
  rawTotal_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  xButton_ = new QPushButton(tr("X"), this);
  xButton_->setObjectName(QStringLiteral("evaluateRawFitness"));
  xButton_->setAutoDefault(false);
  xButton_->setToolTip(tr("Evaluate this individual again on every fitness case and show the total of "
                          "the raw fitness formula; press again to stop"));
  // The button is as wide as "XXX" in its font plus 12 pixels, so it does not grow with the
  // layout's stretch.
  xButton_->setFixedWidth(xButton_->fontMetrics().horizontalAdvance(QStringLiteral("XXX")) + 12);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(saveButton_);
  bottom->addSpacing(16);
  bottom->addWidget(functionButton_);
  bottom->addWidget(cCodeButton_);
  bottom->addWidget(portableCButton_);
  bottom->addWidget(treeButton_);
  bottom->addWidget(traceButton_);
  bottom->addWidget(casesButton_);
  bottom->addWidget(pictureButton_);
  bottom->addStretch(1);
  bottom->addWidget(rawTotal_);
  bottom->addWidget(xButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(textArea_, 1);
  layout->addWidget(tree_, 1);
  layout->addWidget(traceView_, 1);
  layout->addWidget(casesView_, 1);
  layout->addWidget(picturePanel_, 1);
  layout->addLayout(bottom);

  // Wrapped in a lambda so that SaveAsText's bool result is dropped.
  connect(saveButton_, &QPushButton::clicked, this, [this] { SaveAsText(); });
  // clicked, not toggled: choosing the checked view again renders it again.
  connect(functionButton_, &QRadioButton::clicked, this, &CIndividualViewDialog::ViewAsFunction);
  connect(cCodeButton_, &QRadioButton::clicked, this, &CIndividualViewDialog::ViewAsCCode);
  connect(portableCButton_, &QRadioButton::clicked, this, &CIndividualViewDialog::ViewAsPortableC);
  connect(treeButton_, &QRadioButton::clicked, this, &CIndividualViewDialog::ViewAsTree);
  connect(traceButton_, &QRadioButton::clicked, this, &CIndividualViewDialog::ViewTrace);
  connect(casesButton_, &QRadioButton::clicked, this, &CIndividualViewDialog::ViewCases);
  connect(pictureButton_, &QRadioButton::clicked, this, &CIndividualViewDialog::ViewTreePicture);
  connect(xButton_, &QPushButton::clicked, this, &CIndividualViewDialog::EvaluateRawFitness);
  resize(880, 560);
}

CIndividualViewDialog::~CIndividualViewDialog() = default;

// The copy comes first because every rendering below reads individual_ rather than the caller's
// object, so the viewer keeps working from its own data afterwards.
void CIndividualViewDialog::SetIndividual(const Individual& individual, const CEnvironmentDoc& document) {
  CopyIndividual(individual_, individual);
  environment_ = document.environment;
  cSource_ = GenerateCSource(individual_, document);
  functionalList_ = NodeToFunctionalList(individual_.tree.get());
  portableC_ = GeneratePortableC(individual_, document).Shown();
  FillProgramTree(treeModel_, individual_, document);
  setWindowTitle(QString::asprintf("ID = %d, Fitness = %1.4f", individual_.identifier, individual_.fitness));
  ViewAsCCode();
}

// Besides switching views, this restores the radio buttons after a failure: a clicked radio button
// has already checked itself, so calling Check(view_) puts the check back on the view still shown.
void CIndividualViewDialog::Check(View view) {
  view_ = view;
  functionButton_->setChecked(view == View::Function);
  cCodeButton_->setChecked(view == View::CCode);
  portableCButton_->setChecked(view == View::PortableC);
  treeButton_->setChecked(view == View::Tree);
  traceButton_->setChecked(view == View::Trace);
  casesButton_->setChecked(view == View::Cases);
  pictureButton_->setChecked(view == View::Picture);
  // The three text views share one editor; only the text placed in it differs.
  textArea_->setVisible(view == View::Function || view == View::CCode || view == View::PortableC);
  tree_->setVisible(view == View::Tree);
  traceView_->setVisible(view == View::Trace);
  casesView_->setVisible(view == View::Cases);
  picturePanel_->setVisible(view == View::Picture);
}

// The trace and cases views keep their own text. Otherwise text_ is returned, and it keeps the
// last text view's content while the tree or picture is shown.
const std::string& CIndividualViewDialog::Text() const {
  if (view_ == View::Trace) return traceView_->Text();
  if (view_ == View::Cases) return casesView_->Text();
  return text_;
}

void CIndividualViewDialog::ShowText() { textArea_->setPlainText(FromBytes(text_)); }

void CIndividualViewDialog::ViewAsFunction() {
  Check(View::Function);
  text_ = functionalList_;
  ShowText();
}

void CIndividualViewDialog::ViewAsCCode() {
  Check(View::CCode);
  text_ = cSource_;
  ShowText();
}

void CIndividualViewDialog::ViewAsPortableC() {
  Check(View::PortableC);
  text_ = portableC_;
  ShowText();
}

// Returns whether the programs are ready. Every false return calls Check(view_) so that the button
// just clicked loses its check.
bool CIndividualViewDialog::PrepareRawFitness() {
  // "X" is evaluating on the same programs and store: the trace and the cases wait for it.
  if (evaluating_) {
    Check(view_);
    return false;
  }
  // Compiling happens once per viewer; any messages from Prepare are shown through the user
  // dialogs.
  if (!rawFitness_.Prepared()) {
    DialogMessageSink messages(dialogs_, this);
    if (!rawFitness_.Prepare(environment_, messages)) {
      Check(view_);  // the view shown before stays
      return false;
    }
  }
  return true;
}

bool CIndividualViewDialog::ViewCases() {
  if (!PrepareRawFitness()) return false;
  Check(View::Cases);
  // Only dimensions below the minimum grow. For example, 880x560 becomes 1000x640, and 1200x500
  // becomes 1200x640.
  if (width() < 1000 || height() < 640) resize(std::max(width(), 1000), std::max(height(), 640));
  // The cases give the same figures every time: they are run once.
  if (!casesView_->HasPrograms()) casesView_->SetPrograms(rawFitness_.Programs(), individual_);
  return true;
}

void CIndividualViewDialog::ViewTreePicture() {
  Check(View::Picture);
  if (!pictureDrawn_) {
    pictureDrawn_ = true;
    // The scene is built on the first visit only, so later visits keep the user's zoom and
    // position.
    picture_->SetTree(individual_.tree.get());
  }
}

bool CIndividualViewDialog::SaveTreePicture() {
  const QString path = dialogs_.ChooseSaveFile(this, tr("SVG pictures (*.svg);;PNG pictures (*.png)"),
                                               QStringLiteral("tree"), QStringLiteral("svg"));
  if (path.isEmpty()) return false;
  // A case-insensitive ".png" suffix selects PNG and any other name selects SVG: "tree.PNG" is
  // saved as PNG, "tree.jpg" as SVG.
  const bool png = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
  if (!(png ? picture_->SavePng(path) : picture_->SaveSvg(path))) {
    dialogs_.ShowMessage(this, tr("Unable to write %1.").arg(path));
    return false;
  }
  return true;
}

bool CIndividualViewDialog::ViewTrace() {
  if (!PrepareRawFitness()) return false;
  Check(View::Trace);
  // Steps, program and attributes side by side need more room than the texts.
  if (width() < 1000 || height() < 640) resize(std::max(width(), 1000), std::max(height(), 640));
  if (!traceView_->HasPrograms()) {
    traceView_->SetPrograms(rawFitness_.Programs(), individual_);
  } else {
    // On later visits the case already chosen in the selector is shown again rather than the first
    // case.
    traceView_->ShowCase(traceView_->CaseSelector()->currentIndex());
  }
  return true;
}

void CIndividualViewDialog::ViewAsTree() {
  Check(View::Tree);
  FillTree();
}

// Each call rebuilds the widget from treeModel_, so choosing the tree again redraws it.
void CIndividualViewDialog::FillTree() {
  tree_->clear();
  // items is filled in model order, so a model item's parent index is also its index in this
  // vector.
  std::vector<QTreeWidgetItem*> items;
  items.reserve(static_cast<size_t>(treeModel_.Count()));
  QList<QTreeWidgetItem*> topLevel;
  // The model lists every parent before its children, in display order.
  for (const ProgramTreeModel::Item& item : treeModel_.Items()) {
    auto* widgetItem = new QTreeWidgetItem(QStringList{FromBytes(item.text)});
    if (item.parent == ProgramTreeModel::kNoParent) {
      topLevel << widgetItem;
    } else {
      // This indexing works only because each parent is pushed before its children, giving a
      // parent index below the current one.
      items[static_cast<size_t>(item.parent)]->addChild(widgetItem);
    }
    items.push_back(widgetItem);
  }
  tree_->addTopLevelItems(topLevel);
}

bool CIndividualViewDialog::SaveAsText() {
  const QString path = dialogs_.ChooseSaveFile(this, tr("C source code files(*.c)"),
                                               QStringLiteral("KelvorGenFunct"), QStringLiteral("c"));
  if (path.isEmpty()) return false;
  // A text file ends with one line end; the C source has its own already.
  std::string bytes = Text();
  // An empty text becomes a single line end.
  if (bytes.empty() || bytes.back() != '\n') bytes += '\n';
  std::string error;
  // encodeName turns the chosen path into the local 8-bit file name that the byte-based save
  // expects.
  if (!SaveFileReplacing(QFile::encodeName(path).toStdString(), bytes, error)) {
    dialogs_.ShowMessage(this, QString::fromLocal8Bit(error));
    return false;
  }
  return true;
}

// A second "X" press arrives here re-entrantly through Watch's processEvents. The first branch
// only sets the flag and returns to the outer call that is still evaluating.
void CIndividualViewDialog::EvaluateRawFitness() {
  if (evaluating_) {
    cancelEvaluation_ = true;
    return;
  }
  if (!rawFitness_.Prepared()) {
    DialogMessageSink messages(dialogs_, this);
    // If compiling fails, nothing changes beside the button; the messages have already been shown.
    if (!rawFitness_.Prepare(environment_, messages)) return;
  }
  if (environment_.targetRows.empty()) {
    rawTotal_->setText(tr("No fitness cases to evaluate"));
    return;
  }
  evaluating_ = true;
  // The flag is cleared here because a stop from an earlier run would otherwise end this one at
  // once.
  cancelEvaluation_ = false;
  rawTotal_->setText(tr("Evaluating\u2026"));
  Watch watch(cancelEvaluation_);
  // An empty optional means the Watch asked to stop before every case was evaluated.
  const std::optional<double> total = rawFitness_.Evaluate(individual_, &watch);
  // evaluating_ is cleared before any queued close, so closeEvent then takes the normal path.
  evaluating_ = false;
  rawTotal_->setText(total ? tr("Raw fitness total: ") + QString::asprintf("%f", *total)
                           : tr("Evaluation stopped"));
  // The close is queued to the event loop rather than made here, so the dialog is deleted only
  // after this method has returned.
  if (closeAfterEvaluation_) QTimer::singleShot(0, this, &QWidget::close);
}

void CIndividualViewDialog::closeEvent(QCloseEvent* event) {
  // The evaluation still runs below this call: it is stopped, and the window closes
  // once it has returned.
  if (evaluating_) {
    cancelEvaluation_ = true;
    closeAfterEvaluation_ = true;
    // Ignoring the event keeps the window, and with it the state the running evaluation uses,
    // alive until that evaluation returns.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace kelvor::ui
