// The manual's window: the Markdown pages of the help folder in a browser with Back,
// Forward and Contents. Headings can be linked to as "page.md#heading-text" (lower
// case, blanks as hyphens, other punctuation dropped), as on the usual code hosts.
#pragma once

#include <QMainWindow>
#include <QString>

class QTextBrowser;

namespace kelvor::ui {

class CHelpWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // folder holds index.md and the pages it links to; when it is empty, the window says
  // where the manual was looked for.
  explicit CHelpWindow(const QString& folder, QWidget* parent = nullptr);

  // Shows topic, a page of the folder with an optional "#heading", and brings the
  // window to the front.
  void ShowTopic(const QString& topic);
  QTextBrowser* Browser() const { return browser_; }

  // The anchor name of a heading's text: "Environmental Parameters" gives
  // "environmental-parameters".
  static QString HeadingAnchor(const QString& heading);

 private:
  QString folder_;
  QTextBrowser* browser_;
};

}  // namespace kelvor::ui
