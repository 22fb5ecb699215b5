/*
 * Implements UserDialogs with modal Qt boxes. Each QMessageBox uses plain-text format, so
 * environment text is shown literally rather than as rich text, and each answer is mapped to a
 * bool or a SaveChoice. The default RunDialog just execs the given dialog. DialogMessageSink turns
 * the lower layers' byte strings into QStrings with FromBytes and forwards them to whichever
 * UserDialogs it was built with, so a test double receives them too.
 */
#include "ui/common/user_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/common/about_dialog.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

bool UserDialogs::RunDialog(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

namespace {

QString Caption() { return QString::fromLatin1(kApplicationTitle.data(), kApplicationTitle.size()); }

}  // namespace

void QtUserDialogs::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, Caption(), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtUserDialogs::AskYesNo(QWidget* parent, const QString& text, bool stopIcon) {
  QMessageBox box(stopIcon ? QMessageBox::Critical : QMessageBox::Question, Caption(), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  // With No as the default button, pressing Enter answers No.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

SaveChoice QtUserDialogs::AskSaveChanges(QWidget* parent, const QString& documentTitle) {
  QMessageBox box(QMessageBox::Warning, Caption(),
                  tr("The environment \"%1\" has changes that were not saved.\n"
                     "Do you want to save them?")
                      .arg(documentTitle),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Save);
  // Any answer other than Save or Discard, including Escape, counts as Cancel.
  switch (box.exec()) {
    case QMessageBox::Save:
      return SaveChoice::Save;
    case QMessageBox::Discard:
      return SaveChoice::Discard;
    default:
      return SaveChoice::Cancel;
  }
}

SaveChoice QtUserDialogs::AskStoreChanges(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, Caption(), question, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  // With added custom buttons, exec's return value does not identify the button, so the answer is
  // read from clickedButton below.
  QPushButton* store = box.addButton(tr("Store"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(store);
  box.exec();
  if (box.clickedButton() == store) return SaveChoice::Save;
  if (box.clickedButton() == discard) return SaveChoice::Discard;
  // Cancel, Escape and closing the box all end here.
  return SaveChoice::Cancel;
}

QString QtUserDialogs::ChooseOpenFile(QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, Caption(), QString(), filter);
}

QString QtUserDialogs::ChooseSaveFile(QWidget* parent, const QString& filter, const QString& proposedName,
                                      const QString& defaultSuffix) {
  QFileDialog dialog(parent, Caption(), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.selectFile(proposedName);
  // An accepted dialog without a selection still counts as cancelled and gives an empty name.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

void QtUserDialogs::ShowAbout(QWidget* parent) {
  CAboutDialog about(parent);
  about.exec();
}

void DialogMessageSink::ShowMessage(const std::string& text) { dialogs_.ShowMessage(parent_, FromBytes(text)); }

// stopIcon is false, so the lower layers' questions appear with the ordinary question icon.
bool DialogMessageSink::AskYesNo(const std::string& text) { return dialogs_.AskYesNo(parent_, FromBytes(text), false); }

}  // namespace kelvor::ui
