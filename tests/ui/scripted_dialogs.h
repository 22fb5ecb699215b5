#pragma once
// Answers the workbench's dialogs in place of a person and remembers what was asked.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "ui/common/user_dialogs.h"

namespace kelvor::ui::testing {

class ScriptedDialogs final : public UserDialogs {
 public:
  void ShowMessage(QWidget*, const QString& text) override {
    messages << text;
    if (onMessage) onMessage();
  }
  bool AskYesNo(QWidget*, const QString& text, bool) override {
    questions << text;
    return Next(yesNoAnswers, false);
  }
  SaveChoice AskSaveChanges(QWidget*, const QString& title) override {
    saveQuestions << title;
    return Next(saveAnswers, SaveChoice::Cancel);
  }
  SaveChoice AskStoreChanges(QWidget*, const QString& question) override {
    storeQuestions << question;
    return Next(storeAnswers, SaveChoice::Cancel);
  }
  QString ChooseOpenFile(QWidget*, const QString& filter) override {
    openFilters << filter;
    return Next(openFiles, QString());
  }
  QString ChooseSaveFile(QWidget*, const QString& filter, const QString& proposed, const QString&) override {
    saveFilters << filter;
    proposedNames << proposed;
    return Next(saveFiles, QString());
  }
  void ShowAbout(QWidget*) override { ++aboutShown; }
  // Fills the dialog and answers for it; without onDialog it is cancelled.
  bool RunDialog(QDialog& dialog) override {
    ++dialogsRun;
    return onDialog && onDialog(dialog);
  }
  std::function<bool(QDialog&)> onDialog;
  int dialogsRun = 0;

  // Answers, used in order; when they run out: No, Cancel, and cancelled dialogs.
  std::deque<bool> yesNoAnswers;
  std::deque<SaveChoice> saveAnswers;
  std::deque<SaveChoice> storeAnswers;  // Save stands for Store
  std::deque<QString> openFiles;
  std::deque<QString> saveFiles;

  // Runs while a message is shown, as a modal box would let things happen meanwhile.
  std::function<void()> onMessage;

  QStringList messages;
  QStringList questions;
  QStringList saveQuestions;
  QStringList storeQuestions;
  QStringList openFilters;
  QStringList saveFilters;
  QStringList proposedNames;
  int aboutShown = 0;

 private:
  template <typename T>
  static T Next(std::deque<T>& answers, T fallback) {
    if (answers.empty()) return fallback;
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace kelvor::ui::testing
