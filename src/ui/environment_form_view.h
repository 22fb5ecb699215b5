// The one view of an environment window: the tab control with the seven pages, which
// are the working copy of the document's Environment while the user edits, the
// statistics area below it, and the honor-roll buttons over that area. The
// Environment is brought up to date only by GatherEnvironment (on Save and Save As).
#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>
#include <optional>

#include "document/environment.h"
#include "document/environment_doc.h"
#include "ui/environment_tab_ctrl.h"
#include "ui/honor_roll_button.h"
#include "ui/statistics_area.h"

namespace kelvor::ui {

class UserDialogs;

class CEnvironmentFormView final : public QWidget {
  Q_OBJECT

 public:
  CEnvironmentFormView(CEnvironmentDoc& document, UserDialogs& dialogs, QWidget* parent = nullptr);

  CEnvironmentDoc& Document() { return document_; }
  CEnvironmentTabCtrl* TabCtrl() { return tabCtrl_; }
  CStatisticsArea* StatisticsArea() { return statistics_; }
  CHonorRollButton* HonorRollButton(int k) { return honorRoll_[static_cast<size_t>(k - 1)]; }  // k = 1 .. 5
  QPushButton* PreviousButton() { return previous_; }
  QPushButton* NextButton() { return next_; }

  // The first display: the honor-roll buttons hidden, page 0 shown, and the document
  // shown in the pages when it came from a file.
  void OnInitialUpdate();

  // Document -> pages.
  void LoadEnvironmentIntoPages();
  // Pages -> document. Refuses (with a message, leaving the Environment as it was) when
  // a text holds a character that the file cannot store; true otherwise.
  bool GatherEnvironment();
  // The pages as an Environment, without touching the document; nothing, with the
  // name of the offending field in problem, when a text cannot be stored.
  std::optional<Environment> GatheredEnvironment(QString* problem = nullptr) const;

  // Whether the pages differ from what was last loaded or saved.
  bool IsModified() const;

  // "&Save Environment" and "Save Environment &As": gather, then write. True when the
  // file was written.
  bool SaveEnvironment();
  bool SaveEnvironmentAs();

  // The name the save dialog proposes for a document without a file.
  void SetProposedFileName(const QString& name) { proposedFileName_ = name; }

 signals:
  // A save wrote the file at path.
  void Saved(const QString& path);

 private:
  bool WriteDocument();

  CEnvironmentDoc& document_;
  UserDialogs& dialogs_;
  CEnvironmentTabCtrl* tabCtrl_;
  CStatisticsArea* statistics_;
  std::array<CHonorRollButton*, 5> honorRoll_{};
  QPushButton* previous_;
  QPushButton* next_;
  int firstHonorRollIndex_ = 1;
  Environment savedPages_;  // the pages as last loaded or saved
  QString proposedFileName_;
};

}  // namespace kelvor::ui
