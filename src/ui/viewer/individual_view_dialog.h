// The honor-roll individual viewer: a modeless window showing one honor-roll
// individual as generated C source (shown first), as a functional list, as portable C,
// as a program tree, as the trace of one fitness case, as a table (and chart) of every
// fitness case, or as a picture of its tree; "Save as Text" writes the text last shown
// to a file, and "X" evaluates the individual again on every fitness case.
//
// A viewer keeps its own copy of the individual and of its three renderings, made when
// it opens, and compiles programs of its own for "X": it goes on working after the next
// Execute, a failed Execute or the closing of its environment window. Any number of
// viewers can be open at once.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <string>

#include "document/environment.h"
#include "engine/simulation.h"
#include "render/program_tree_model.h"
#include "engine/raw_fitness_total.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kelvor {
class CEnvironmentDoc;
}

namespace kelvor::ui {

class CCaseTraceView;
class CCasesView;
class CTreePictureView;
class UserDialogs;

class CIndividualViewDialog final : public QDialog {
  Q_OBJECT

 public:
  enum class View { Function, CCode, PortableC, Tree, Trace, Cases, Picture };

  CIndividualViewDialog(UserDialogs& dialogs, QWidget* parent = nullptr);
  ~CIndividualViewDialog() override;

  // Copies the honor-roll entry and renders it against the document's prepared state
  // and environment; shows the C source. The caption is "ID = %d, Fitness = %1.4f".
  void SetIndividual(const Individual& individual, const CEnvironmentDoc& document);

  // The radio buttons. Choosing the checked one again renders it again.
  void ViewAsFunction();
  void ViewAsCCode();
  // A self-contained C99 program that computes what Kelvor computes, or a comment
  // naming what it cannot express.
  void ViewAsPortableC();
  void ViewAsTree();
  // Every step of one fitness case (the first at first); false, with the reason shown,
  // when the environment's programs do not compile.
  bool ViewTrace();
  // Every fitness case with the individual's result and raw fitness term; false, with
  // the reason shown, when the environment's programs do not compile.
  bool ViewCases();
  // The tree drawn as boxes, to zoom, pan and save as a picture.
  void ViewTreePicture();
  // "Save Picture...": the tree picture as SVG or PNG, by the name's suffix.
  bool SaveTreePicture();
  View CurrentView() const { return view_; }
  // The text last generated: the C source, the portable C or the functional list (kept
  // while the tree or its picture is shown), the trace's steps while the trace is
  // shown, or the cases' table (tab-separated) while the cases are, as bytes.
  const std::string& Text() const;

  // "Save as Text": asks for a file and writes the text to it. True when written.
  bool SaveAsText();
  // "X": the raw fitness total over every fitness case, shown beside the button. A
  // second press while it runs stops it.
  void EvaluateRawFitness();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class Watch;

  void Check(View view);
  void ShowText();
  void FillTree();
  bool PrepareRawFitness();

  UserDialogs& dialogs_;
  Individual individual_;
  Environment environment_;
  std::string cSource_;
  std::string functionalList_;
  std::string portableC_;
  ProgramTreeModel treeModel_;
  std::string text_;
  View view_ = View::CCode;
  RawFitnessTotal rawFitness_;
  bool evaluating_ = false;
  bool cancelEvaluation_ = false;
  bool closeAfterEvaluation_ = false;

  QPlainTextEdit* textArea_;
  QTreeWidget* tree_;
  QPushButton* saveButton_;
  QRadioButton* functionButton_;
  QRadioButton* cCodeButton_;
  QRadioButton* portableCButton_;
  QRadioButton* treeButton_;
  QRadioButton* traceButton_;
  CCaseTraceView* traceView_;
  QRadioButton* casesButton_;
  QRadioButton* pictureButton_;
  CCasesView* casesView_;
  QWidget* picturePanel_;
  CTreePictureView* picture_;
  bool pictureDrawn_ = false;
  QLabel* rawTotal_;
  QPushButton* xButton_;
};

}  // namespace kelvor::ui
