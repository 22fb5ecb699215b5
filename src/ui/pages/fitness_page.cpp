/*
 * Builds the fitness page: a painted panel of fixed help lines sits above a grid that holds the
 * raw and standardized formula edits and a compile status label. Load puts the Environment's two
 * formula texts into the edits, and NoteShown records what the edits show. Gather later writes
 * back only an edit whose text differs from that record, passing it through PageGather so that a
 * character the file cannot store is refused. ShowCompileError selects the failing formula and
 * shows the status label, and any change to either formula clears and hides that label again.
 */
#include "ui/pages/fitness_page.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/common/fonts.h"
#include "ui/pages/page_widgets.h"
#include "ui/pages/compile_place.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

namespace {

// Paints HelpLines itself rather than using labels: one line every 15 pixels, with a 5-pixel
// margin on every side.
class HelpLinesPanel final : public QWidget {
 public:
  explicit HelpLinesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fitnessHelp"));
    setFont(PixelFont(FontFace::Arial, 14));
    const QFontMetrics metrics(font());
    int width = 0;
    // The width is that of the widest help line plus 5 pixels on each side, and the height gives
    // 15 pixels per line plus two margins of 5: seven lines give 5 + 105 + 5 = 115 pixels.
    for (const QString& line : CFitnessPage::HelpLines()) width = std::max(width, metrics.horizontalAdvance(line));
    setMinimumSize(width + 10, 5 + 15 * static_cast<int>(CFitnessPage::HelpLines().size()) + 5);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int y = 5;
    for (const QString& line : CFitnessPage::HelpLines()) {
      // drawText takes a baseline, so adding the ascent puts the top of the text at y.
      painter.drawText(5, y + metrics.ascent(), line);
      y += 15;
    }
  }
};

}  // namespace

// Each entry is painted as one line with no wrapping, so the breaks fall where the entries end; a
// sentence such as "Enter" … "calculations" runs on into the next entry.
QStringList CFitnessPage::HelpLines() {
  return {
      tr("Fitness is calculated based on user parameters."),
      tr("It can be a function based on an attribute, or it can be a calculation based on a Target "
         "value.  Enter"),
      tr("calculations for Raw fitness (if applicable) and Standardized fitness.  If standardized "
         "fitness is a"),
      tr("function of the Raw fitness, use the variable &Raw.  To use an attribute, use the ampersand "
         "then the "),
      tr("attribute name. (e.g., &HeightOfTri.)  To use the target, use the variable &Target."),
      tr("Note that an individual's final Adjusted Fitness is a summation of all standardized "
         "fitnesses calculated"),
      tr("for each and every one of the argument-target executions"),
  };
}

CFitnessPage::CFitnessPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fitnessPage"));
  rawFormulaEdit_ = NewLineEdit(this, QStringLiteral("rawFitnessFormula"));
  standardizedFormulaEdit_ = NewLineEdit(this, QStringLiteral("standardizedFitnessFormula"));
  auto* formulas = new QGridLayout;
  formulas->addWidget(NewLabel(tr("Raw Fitness Formula:"), this), 0, 0);
  formulas->addWidget(rawFormulaEdit_, 0, 1);
  formulas->addWidget(NewLabel(tr("Standardized Fitness (zero-based):"), this), 1, 0);
  formulas->addWidget(standardizedFormulaEdit_, 1, 1);
  compileStatus_ = NewCompileStatusLabel(this, QStringLiteral("fitnessStatus"));
  formulas->addWidget(compileStatus_, 2, 1);
  // Only the edit column stretches, so the labels keep their width and the formulas take the rest.
  formulas->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new HelpLinesPanel(this));
  // The stretch pushes the formula grid to the bottom of the page, below the help panel.
  layout->addStretch(1);
  layout->addLayout(formulas);
  // Where the last compile error was is about the formulas before this change.
  const auto clearStatus = [this] {
    compileStatus_->clear();
    compileStatus_->hide();
  };
  // Using compileStatus_ as the context object ends these connections when the label is destroyed.
  // textChanged also fires on setText, so Load clears the status as well.
  connect(rawFormulaEdit_, &QLineEdit::textChanged, compileStatus_, clearStatus);
  connect(standardizedFormulaEdit_, &QLineEdit::textChanged, compileStatus_, clearStatus);
}

// The formulas are stored as bytes and shown through FromBytes. NoteShown has to follow a Load, or
// Gather compares against texts noted earlier.
void CFitnessPage::Load(const Environment& env) {
  rawFormulaEdit_->setText(FromBytes(env.rawFitnessFormula));
  standardizedFormulaEdit_->setText(FromBytes(env.standardizedFitnessFormula));
}

void CFitnessPage::NoteShown() { shown_.Note(*this); }

// An edit whose text equals what NoteShown recorded leaves the field as env already holds it. For
// a changed text that ToBytes refuses, the field receives the empty string that Take returns, and
// take keeps the problem.
void CFitnessPage::Gather(Environment& env, PageGather& take) const {
  if (shown_.Changed(rawFormulaEdit_)) {
    env.rawFitnessFormula = take.Take(rawFormulaEdit_->text(), tr("\"Raw Fitness Formula:\""));
  }
  if (shown_.Changed(standardizedFormulaEdit_)) {
    env.standardizedFitnessFormula =
        take.Take(standardizedFormulaEdit_->text(), tr("\"Standardized Fitness (zero-based):\""));
  }
}

void CFitnessPage::ShowCompileError(bool raw, const QString& textName, const CompileFailure& failure) {
  // raw picks the edit that holds the failing text; the other formula's editor is left alone.
  SelectCompileError(raw ? rawFormulaEdit_ : standardizedFormulaEdit_, failure);
  compileStatus_->setText(tr("Compile had errors in %1. ").arg(textName) + CompilePlaceText(failure));
  compileStatus_->show();
}

}  // namespace kelvor::ui
