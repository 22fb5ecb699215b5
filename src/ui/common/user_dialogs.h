// Everything that waits for the user goes through UserDialogs, so that tests answer
// in place of a person and never block on a modal window. QtUserDialogs is the real
// thing; every box is captioned with the application title.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

#include "core/messages.h"

class QDialog;
class QWidget;

namespace kelvor::ui {

enum class SaveChoice { Save, Discard, Cancel };

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // A message box with an OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // Yes and No; true for Yes. stopIcon marks a question about destroying something.
  virtual bool AskYesNo(QWidget* parent, const QString& text, bool stopIcon) = 0;
  // Whether to save the unsaved changes of the named document before it goes.
  virtual SaveChoice AskSaveChanges(QWidget* parent, const QString& documentTitle) = 0;
  // Whether to store what a page's edit fields hold before the command goes on:
  // Store (Save), Discard or Cancel. question names what would be stored.
  virtual SaveChoice AskStoreChanges(QWidget* parent, const QString& question) = 0;
  // The file chosen in an open dialog; empty when cancelled. filter is Qt's notation.
  virtual QString ChooseOpenFile(QWidget* parent, const QString& filter) = 0;
  // The file chosen in a save dialog, which offers proposedName, adds defaultSuffix to
  // a name without one and asks before replacing a file; empty when cancelled.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& proposedName,
                                 const QString& defaultSuffix) = 0;
  // The About box.
  virtual void ShowAbout(QWidget* parent) = 0;
  // A dialog of the workbench's own, modal; true when it was accepted.
  virtual bool RunDialog(QDialog& dialog);
};

class QtUserDialogs final : public UserDialogs {
  Q_DECLARE_TR_FUNCTIONS(QtUserDialogs)

 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& text, bool stopIcon) override;
  SaveChoice AskSaveChanges(QWidget* parent, const QString& documentTitle) override;
  SaveChoice AskStoreChanges(QWidget* parent, const QString& question) override;
  QString ChooseOpenFile(QWidget* parent, const QString& filter) override;
  QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& proposedName,
                         const QString& defaultSuffix) override;
  void ShowAbout(QWidget* parent) override;
};

// The lower layers' MessageSink shown through UserDialogs over one window.
class DialogMessageSink final : public MessageSink {
 public:
  DialogMessageSink(UserDialogs& dialogs, QWidget* parent) : dialogs_(dialogs), parent_(parent) {}
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;

 private:
  UserDialogs& dialogs_;
  QWidget* parent_;
};

}  // namespace kelvor::ui
