/*
 * Builds the fixed-size About dialog: the application icon on the left, a text naming the version
 * and the program's purpose beside it, and an OK button that closes it.
 */
#include "ui/common/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/artwork.h"

namespace kelvor::ui {

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(tr("About Kelvor"));
  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(64, 64));
  auto* text = new QLabel(this);
  // Plain text, so the string is shown as written, with its line breaks, and is never read as rich
  // text.
  text->setTextFormat(Qt::PlainText);
  text->setText(tr("Kelvor Version %1\n\n"
                   "A workbench for genetic programming: describe a problem as an environment,\n"
                   "evolve programs that solve it, and read the best of them as C source.")
                    .arg(QStringLiteral(KELVOR_VERSION)));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // The dialog takes the size of its contents and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace kelvor::ui
