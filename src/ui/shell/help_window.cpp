/*
 * Shows the manual's Markdown pages in a main window with a text browser. Each time a page loads,
 * the browser's doSetSource gives every heading that has text an anchor name made by
 * HeadingAnchor, and pads the tables. Only then does it scroll to the URL's fragment, because the
 * anchors exist only after the load. ShowTopic splits a topic such as "pages.md#targets" into a
 * file of the folder and a fragment; with no folder, it lists the places searched instead. The
 * toolbar's Back and Forward follow the browser's history through its availability signals.
 */
#include "ui/shell/help_window.h"

#include <QAction>
#include <QDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QToolBar>

#include "ui/common/artwork.h"
#include "ui/shell/shipped_files.h"

namespace kelvor::ui {

namespace {

// Markdown headings carry no anchor names of their own: each page gets them when it is
// loaded, so that links such as "pages.md#targets" land on the heading.
class HelpBrowser final : public QTextBrowser {
 public:
  explicit HelpBrowser(QWidget* parent) : QTextBrowser(parent) {}

 protected:
  // The base call builds a new document from the file, so the anchors and table formats below are
  // added again on every load.
  void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override {
    QTextBrowser::doSetSource(name, type);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
      // Skips ordinary paragraphs (heading level 0) and empty headings; a block's length counts
      // its closing separator, so a length of 1 means the heading has no text.
      if (block.blockFormat().headingLevel() == 0 || block.length() <= 1) continue;
      QTextCursor cursor(block);
      // Selects the heading's whole text; mergeCharFormat then adds the anchor while the heading
      // keeps its own character format.
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      QTextCharFormat anchor;
      anchor.setAnchor(true);
      anchor.setAnchorNames({CHelpWindow::HeadingAnchor(block.text())});
      cursor.mergeCharFormat(anchor);
    }
    // Markdown tables come without room around the cells' text.
    for (QTextFrame* frame : document()->rootFrame()->childFrames()) {
      // Only tables that are direct children of the root frame are reformatted; a table nested
      // inside another frame keeps the format Markdown gave it.
      if (auto* table = qobject_cast<QTextTable*>(frame)) {
        QTextTableFormat format = table->format();
        format.setCellPadding(4);
        format.setCellSpacing(0);
        // With collapsed borders and no spacing each cell edge is drawn once, and the 4-pixel
        // padding keeps the text off the lines.
        format.setBorderCollapse(true);
        table->setFormat(format);
      }
    }
    // The scroll waits until here because the anchor names exist only after the loop above has set
    // them.
    if (name.hasFragment()) scrollToAnchor(name.fragment());
  }
};

}  // namespace

// One browser serves the window for its whole life; external links are handed to the system rather
// than replacing the manual's page.
CHelpWindow::CHelpWindow(const QString& folder, QWidget* parent) : QMainWindow(parent), folder_(folder) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowFlag(Qt::Window);
  setWindowTitle(tr("Kelvor Help"));
  setWindowIcon(ApplicationIcon());
  browser_ = new HelpBrowser(this);
  browser_->setObjectName(QStringLiteral("helpBrowser"));
  browser_->setOpenExternalLinks(true);
  browser_->document()->setDocumentMargin(16);
  setCentralWidget(browser_);

  auto* bar = new QToolBar(tr("Navigation"), this);
  bar->setObjectName(QStringLiteral("helpToolBar"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Back and Forward start disabled and then follow backwardAvailable and forwardAvailable, so
  // each is enabled only when the history has somewhere to go.
  QAction* back = bar->addAction(tr("Back"), browser_, &QTextBrowser::backward);
  back->setShortcut(QKeySequence::Back);
  back->setEnabled(false);
  QAction* forward = bar->addAction(tr("Forward"), browser_, &QTextBrowser::forward);
  forward->setShortcut(QKeySequence::Forward);
  forward->setEnabled(false);
  bar->addAction(tr("Contents"), this, [this] { ShowTopic(QStringLiteral("index.md")); });
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  addToolBar(Qt::TopToolBarArea, bar);
  resize(960, 720);
}

// Lower-cases the text, keeps letters, digits, '_' and '-', turns each blank into '-' and drops
// everything else. Blanks are not merged, so "Fitness & Targets" gives "fitness--targets".
QString CHelpWindow::HeadingAnchor(const QString& heading) {
  QString anchor;
  for (const QChar c : heading.toLower()) {
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) {
      anchor += c;
    } else if (c == QLatin1Char(' ')) {
      anchor += QLatin1Char('-');
    }
  }
  return anchor;
}

void CHelpWindow::ShowTopic(const QString& topic) {
  if (folder_.isEmpty()) {
    QString places;
    // Each candidate folder is escaped for HTML and listed, so the page shows where the manual
    // should be.
    for (const QString& candidate : ShippedFolderCandidates(ShippedFolder::Help)) {
      places += QStringLiteral("<li>") + QDir::toNativeSeparators(candidate).toHtmlEscaped() + QStringLiteral("</li>");
    }
    browser_->setHtml(tr("<h2>The manual was not found</h2><p>Kelvor looks for the folder of its manual, "
                         "which holds index.md, in these places:</p><ul>%1</ul>")
                          .arg(places));
  } else {
    // Only the first '#' splits: "pages.md#targets" loads pages.md of the folder with fragment
    // "targets"; without a '#' hash is -1 and the whole topic is the file name.
    const qsizetype hash = topic.indexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(QDir(folder_).filePath(hash < 0 ? topic : topic.left(hash)));
    if (hash >= 0) url.setFragment(topic.mid(hash + 1));
    browser_->setSource(url);
  }
  // Show, raise and activate also bring forward a window that is already open but hidden or
  // covered.
  show();
  raise();
  activateWindow();
}

}  // namespace kelvor::ui
