// Compile errors shown where they are: Validate Code and Execute select the offending
// token in the editor that holds the text (on its page, with the user function in the
// editors) and say its line and column in the page's status text; the message boxes
// are the language's as before. Save does not compile, and says nothing about it.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>

#include "core/messages.h"
#include "document/environment_file.h"
#include "language/compiled_program.h"
#include "ui/shell/environment_frame.h"
#include "ui/common/page_text.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::Child;
using testing::ReadFile;
using testing::UserRoot;
using testing::Workbench;

// What the compiler itself says about text, as the message boxes show it.
QStringList CompilerMessages(const std::string& text) {
  struct Sink final : MessageSink {
    void ShowMessage(const std::string& message) override { messages << FromBytes(message); }
    bool AskYesNo(const std::string&) override { return false; }
    QStringList messages;
  } sink;
  CompiledProgram program;
  EXPECT_FALSE(program.Compile(text, sink));
  return sink.messages;
}

// The selection of an editor, with its paragraph breaks as "\n", and where it starts.
struct Selected {
  QString text;
  int block;
  int column;
};
Selected SelectionOf(const QPlainTextEdit& editor) {
  const QTextCursor cursor = editor.textCursor();
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  const QTextBlock block = editor.document()->findBlock(cursor.selectionStart());
  return {text, block.blockNumber(), cursor.selectionStart() - block.position()};
}

Environment LoadExample(const char* name) {
  Environment env;
  std::string error;
  EXPECT_TRUE(LoadEnvironmentFile(testing::Example(name).toStdString(), env, error)) << error;
  return env;
}

// Writes env into the workbench's folder and opens it.
CEnvironmentFormView* OpenEnvironment(Workbench& w, const Environment& env) {
  const QString path = w.folder.filePath(QStringLiteral("placed.kvx"));
  std::string error;
  EXPECT_TRUE(SaveEnvironmentFile(path.toStdString(), env, error)) << error;
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  EXPECT_NE(frame, nullptr);
  return frame->View();
}

// The same table serves Validate Code (the function's code) and Execute (the base
// program): line breaks of every kind, tabs, blanks inside quotes, nested blocks, a
// token that spans a line break, the end of the text and a text with no word in it.
struct Case {
  const char* text;
  const char* selected;  // line breaks as "\n"
  int line;
  int column;
  const char* place;
};
const Case kCases[] = {
    {"&F := 1;\r\n&N := 2;\r\nWhile (&N > 0) {\r\n\tIf (TRUE) { RPB(); }\r\n\t&N := &N - # 1;\r\n}", "#", 5, 13,
     "Line 5, column 13: unexpected character '#'"},
    {"&R := (1 + ;", ";", 1, 12, "Line 1, column 12: unexpected token ';'"},
    {"&x := \"a b\" + \xe9;", "+", 1, 13, "Line 1, column 13: unexpected token '+'"},
    {"If (TRUE) {\n  While (FALSE) {\n\t&x := (1 + );\n  }\n}", ")", 3, 13,
     "Line 3, column 13: unexpected token ')'"},
    {"&A := 1;\r&B := 2;\n&S := 5 &T\r\nU := 1;", "&T\nU", 3, 9, "Line 3, column 9: unexpected token '&TU'"},
    {"&R := 1;\n&R := 1 +", "", 2, 10, "Line 2, column 10: unexpected end of the text"},
    {"\n  \r\n", "", 1, 1, "Line 1, column 1: the text is empty"},
};

TEST(CompilePlace, ValidateCodeSelectsTheErrorInTheCode) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Workbench w;
    CEnvironmentFormView* view = w.frame->NewEnvironment()->View();
    CUserFunctionsPage& page = *view->TabCtrl()->userFunctions;
    view->TabCtrl()->SetCurrent(4);
    Child<CTabEdit>(page, "functionCode")->SetBytes(c.text);
    Child<QPushButton>(page, "validateCode")->click();

    EXPECT_EQ(w.dialogs.messages, CompilerMessages(c.text));
    const Selected selected = SelectionOf(*Child<CTabEdit>(page, "functionCode"));
    EXPECT_EQ(selected.text, QString::fromLatin1(c.selected));
    EXPECT_EQ(selected.block, c.line - 1);
    EXPECT_EQ(selected.column, c.column - 1);
    EXPECT_EQ(Child<QLabel>(page, "compileStatus")->text(), QStringLiteral("Compile had errors. ") + QLatin1String(c.place));
    EXPECT_EQ(QApplication::focusWidget(), Child<CTabEdit>(page, "functionCode"));
  }
}

TEST(CompilePlace, ExecuteSelectsTheErrorInTheBaseProgram) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Workbench w;
    Environment env = LoadExample("factorial");
    env.baseProgram = c.text;
    CEnvironmentFormView* view = OpenEnvironment(w, env);
    CBaseProgramPage& page = *view->TabCtrl()->baseProgram;
    view->TabCtrl()->SetCurrent(1);

    EXPECT_FALSE(view->Execute());
    ASSERT_FALSE(w.dialogs.messages.isEmpty());
    QStringList expected = CompilerMessages(c.text);
    expected << QStringLiteral("Base Program has errors.  Cannot execute");
    EXPECT_EQ(w.dialogs.messages.mid(0, expected.size()), expected);
    EXPECT_EQ(view->TabCtrl()->currentWidget(), &page);
    const Selected selected = SelectionOf(*Child<CTabEdit>(page, "baseProgram"));
    EXPECT_EQ(selected.text, QString::fromLatin1(c.selected));
    EXPECT_EQ(selected.block, c.line - 1);
    EXPECT_EQ(selected.column, c.column - 1);
    EXPECT_EQ(Child<QLabel>(page, "baseProgramStatus")->text(), QStringLiteral("Compile had errors. ") + QLatin1String(c.place));
    EXPECT_TRUE(Child<QLabel>(page, "baseProgramStatus")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Child<CTabEdit>(page, "baseProgram"));

    // The place was about the text before a change.
    QTest::keyClick(Child<CTabEdit>(page, "baseProgram"), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(Child<CTabEdit>(page, "baseProgram"), QStringLiteral(" "));
    EXPECT_TRUE(Child<QLabel>(page, "baseProgramStatus")->text().isEmpty());
    EXPECT_FALSE(Child<QLabel>(page, "baseProgramStatus")->isVisible());
  }
}

// The function that failed comes into the editors, whatever they showed: another
// function, a new empty one, or the same function (which is then not loaded again,
// so the cursor work of the user there is only moved to the error).
TEST(CompilePlace, ExecuteShowsTheUserFunctionThatFailedInTheEditors) {
  Environment env = LoadExample("sextic");
  UserFunction cube = env.userFunctions[0];
  cube.name = "Cube";
  cube.body = "&Cube := &n * &n\r\n\t* &n @;";
  env.userFunctions.push_back(cube);
  for (const int editing : {-1, 0, 1}) {
    SCOPED_TRACE(editing);
    Workbench w;
    CEnvironmentFormView* view = OpenEnvironment(w, env);
    CUserFunctionsPage& page = *view->TabCtrl()->userFunctions;
    if (editing >= 0) {
      Child<QTreeWidget>(page, "functionTree")->setCurrentItem(UserRoot(page)->child(editing));
      page.OnTreeDoubleClicked();
    }
    view->TabCtrl()->SetCurrent(0);

    EXPECT_FALSE(view->Execute());
    QStringList expected = CompilerMessages(cube.body);
    expected << QStringLiteral("Error while compiling function Cube");
    EXPECT_EQ(w.dialogs.messages, expected);
    EXPECT_TRUE(w.dialogs.storeQuestions.isEmpty());
    EXPECT_EQ(view->TabCtrl()->currentWidget(), &page);
    EXPECT_EQ(Child<QLineEdit>(page, "functionName")->text(), QStringLiteral("Cube"));
    EXPECT_EQ(Child<QLabel>(page, "signature")->text(), QStringLiteral("number Cube(number &n)"));
    EXPECT_EQ(Child<QTreeWidget>(page, "functionTree")->currentItem(), UserRoot(page)->child(1));
    EXPECT_EQ(Child<CTabEdit>(page, "functionCode")->Bytes(), std::optional<std::string>(cube.body));
    const Selected selected = SelectionOf(*Child<CTabEdit>(page, "functionCode"));
    EXPECT_EQ(selected.text, QStringLiteral("@"));
    EXPECT_EQ(selected.block, 1);
    EXPECT_EQ(selected.column, 6);
    EXPECT_EQ(Child<QLabel>(page, "compileStatus")->text(),
              QStringLiteral("Compile had errors. Line 2, column 7: unexpected character '@'"));
    // Loading it asked nothing and left nothing unstored.
    EXPECT_TRUE(page.UnstoredQuestion().isEmpty());
  }
}

TEST(CompilePlace, ExecuteSelectsTheErrorInAFitnessFormula) {
  struct FormulaCase {
    bool raw;
    const char* formula;
    int offset;
    int length;
    const char* status;
  };
  const FormulaCase cases[] = {
      {true, "abs(&Target - )", 14, 1,
       "Compile had errors in the raw fitness formula. Line 1, column 15: unexpected token ')'"},
      {true, "abs(&Target - &Result", 21, 0,
       "Compile had errors in the raw fitness formula. Line 1, column 22: unexpected end of the text"},
      {false, "&Raw +* 2", 6, 1,
       "Compile had errors in the standardized fitness formula. Line 1, column 7: unexpected token '*'"},
      {false, "&Raw + 2 $ 1", 9, 1,
       "Compile had errors in the standardized fitness formula. Line 1, column 10: unexpected character '$'"},
  };
  for (const FormulaCase& c : cases) {
    SCOPED_TRACE(c.formula);
    Workbench w;
    CEnvironmentFormView* view = OpenEnvironment(w, LoadExample("quartic"));
    CFitnessPage& page = *view->TabCtrl()->fitness;
    QLineEdit* edit = c.raw ? Child<QLineEdit>(page, "rawFitnessFormula") : Child<QLineEdit>(page, "standardizedFitnessFormula");
    edit->setText(QString::fromLatin1(c.formula));
    view->TabCtrl()->SetCurrent(2);

    EXPECT_FALSE(view->Execute());
    QStringList expected = CompilerMessages(c.formula);
    expected << (c.raw ? QStringLiteral("Could not compile Raw Fitness Formula")
                       : QStringLiteral("Could not compile Standardized Fitness Formula"));
    EXPECT_EQ(w.dialogs.messages, expected);
    EXPECT_EQ(view->TabCtrl()->currentWidget(), &page);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    if (c.length > 0) {
      EXPECT_EQ(edit->selectionStart(), c.offset);
      EXPECT_EQ(edit->selectionLength(), c.length);
    } else {
      EXPECT_FALSE(edit->hasSelectedText());
    }
    EXPECT_EQ(edit->cursorPosition(), c.offset + c.length);
    EXPECT_EQ(Child<QLabel>(page, "fitnessStatus")->text(), QLatin1String(c.status));
    EXPECT_TRUE(Child<QLabel>(page, "fitnessStatus")->isVisible());
    edit->insert(QStringLiteral("1"));
    EXPECT_TRUE(Child<QLabel>(page, "fitnessStatus")->text().isEmpty());
    EXPECT_FALSE(Child<QLabel>(page, "fitnessStatus")->isVisible());
  }
}

// Save writes what the pages hold without compiling it: unfinished work can always be
// kept, so Save neither refuses nor places anything.
TEST(CompilePlace, SaveKeepsATextThatDoesNotCompileWithoutAWord) {
  Workbench w;
  const QString path = w.Copy("quartic");
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  ASSERT_NE(frame, nullptr);
  CEnvironmentFormView* view = frame->View();
  CBaseProgramPage& page = *view->TabCtrl()->baseProgram;
  Child<CTabEdit>(page, "baseProgram")->setPlainText(QStringLiteral("&Result := RPB( #;"));
  Child<QLineEdit>(view->TabCtrl(), "rawFitnessFormula")->setText(QStringLiteral("abs(&Target -"));
  view->TabCtrl()->SetCurrent(1);
  EXPECT_TRUE(view->SaveEnvironment());
  EXPECT_TRUE(w.dialogs.messages.isEmpty());
  EXPECT_EQ(view->TabCtrl()->Current(), 1);
  EXPECT_FALSE(Child<QLabel>(page, "baseProgramStatus")->isVisible());
  Environment saved;
  std::string error;
  ASSERT_TRUE(LoadEnvironmentFile(path.toStdString(), saved, error)) << error;
  EXPECT_EQ(saved.baseProgram, "&Result := RPB( #;");
  EXPECT_EQ(saved.rawFitnessFormula, "abs(&Target -");
}

}  // namespace
}  // namespace kelvor::ui
