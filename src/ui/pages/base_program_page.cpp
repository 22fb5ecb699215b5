/*
 * Shows the base program in a code editor beside a painted help panel, and moves it between an
 * Environment and the editor. The whole program is gathered on every save, so NoteShown has
 * nothing to record. A compile failure selects the failing place in the editor and shows a status
 * line under it, and the next edit clears that line.
 */
#include "ui/pages/base_program_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/common/fonts.h"
#include "ui/pages/page_widgets.h"
#include "ui/pages/compile_place.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

namespace {

// Cyan on black, word-wrapped; the example lines keep their leading blanks.
class HelpPanel final : public QWidget {
 public:
  explicit HelpPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("baseProgramHelp"));
    setFont(PixelFont(FontFace::Arial, 13));
    setMinimumWidth(374);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The black area starts 6 px below the top. The text sits 6 px in from the sides and 4 px from
    // the top and bottom, and HelpText is fetched again on each paint.
    const QRect area = rect().adjusted(0, 6, 0, 0);
    painter.fillRect(area, Qt::black);
    painter.setPen(QColor(40, 220, 220));
    painter.setFont(font());
    painter.drawText(area.adjusted(6, 4, -6, -4), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     CBaseProgramPage::HelpText());
  }
};

}  // namespace

// The text goes through tr for translation. Each example line opens with a no-break space (U+00A0)
// before its plain blanks, which keeps its indent under the panel's word wrap.
QString CBaseProgramPage::HelpText() {
  return tr(
      "This is the base program, used to establish the foundation data of the environment, and to determine "
      "where Kelvor will build the 'RPBs', or Result Producing Branches.  (i.e., the genetically evolved program "
      "or expressions.)  To state where in the base program you wish the evolved branch to be, simply place the "
      "quasi-function RPB( ) at that spot.  RPB( ) is context-sensitive; if you place it in a place where a "
      "statement is expected, it will generate one or more statements in its place.  If it is a place in which a "
      "function is expected, it will generate a contextually-correct function.\n"
      "Examples:\n"
      "\u00a0    If (&X > 2)\n"
      "\u00a0         { RPB( ); }  --- Will generate a complex statement\n"
      "\u00a0    While(RPB( )) {&J := &J + 1;}  --- Will generate a bool-returning tree\n"
      "\u00a0    CalculateArea(&Height, RPB( )); --- Will generate a number tree");
}

CBaseProgramPage::CBaseProgramPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("baseProgramPage"));
  programEdit_ = new CTabEdit(this);
  programEdit_->setObjectName(QStringLiteral("baseProgram"));
  programEdit_->setFont(PointFont(FontFace::Courier, 9));
  // Tab stops fall every four spaces. They are measured after the Courier font is set, so the
  // width is that font's.
  programEdit_->setTabStopDistance(4 * QFontMetricsF(programEdit_->font()).horizontalAdvance(QLatin1Char(' ')));
  compileStatus_ = NewCompileStatusLabel(this, QStringLiteral("baseProgramStatus"));
  helpPanel_ = new HelpPanel(this);
  auto* editor = new QVBoxLayout;
  editor->addWidget(programEdit_, 1);
  editor->addWidget(compileStatus_, 0);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(editor, 1);
  layout->addWidget(helpPanel_, 1);
  // Where the last compile error was is about the text before this change.
  connect(programEdit_, &QPlainTextEdit::textChanged, compileStatus_, [this] {
    compileStatus_->clear();
    compileStatus_->hide();
  });
}

void CBaseProgramPage::Load(const Environment& env) { programEdit_->SetBytes(env.baseProgram); }

void CBaseProgramPage::NoteShown() {}

void CBaseProgramPage::Gather(Environment& env, PageGather& take) const {
  // The whole text is taken every time; "The base program" names the place in take's report if the
  // text cannot be stored.
  env.baseProgram = take.Take(programEdit_, tr("The base program"));
}

void CBaseProgramPage::ShowCompileError(const CompileFailure& failure) {
  // The status line gives fixed words followed by CompilePlaceText's account of where the failure
  // lies.
  SelectCompileError(programEdit_, failure);
  compileStatus_->setText(tr("Compile had errors. ") + CompilePlaceText(failure));
  compileStatus_->show();
  // The status took room from the editor: the selection stays in sight.
  programEdit_->ensureCursorVisible();
}

}  // namespace kelvor::ui
