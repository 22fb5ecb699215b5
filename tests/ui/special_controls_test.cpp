/*
 * Drives three custom widgets as a user would and checks what they paint or hold: the list's
 * highlight mode against sampled pixel colours, the tab edit's typed text against the bytes it
 * gives back, and the button's pressed face against its released one. Each test builds its own
 * widget, and the list tests share ListFixture for a known layout. Pixels are read from grabbed
 * images, so the checks need no screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include "ui/run/honor_roll_button.h"
#include "ui/pages/row_list_ctrl.h"
#include "ui/pages/tab_edit.h"

namespace kelvor::ui {
namespace {

// Focus only goes to a widget in the active window, so the window is shown and activated first;
// processEvents lets the focus events arrive before the test checks hasFocus or grabs pixels.
void Activate(QWidget& window, QWidget& focus) {
  window.show();
  QApplication::setActiveWindow(&window);
  focus.setFocus();
  QCoreApplication::processEvents();
}

// A 300-pixel list with two 60-pixel columns and one selected row.
struct ListFixture {
  ListFixture() {
    list.resize(300, 120);
    list.SetColumns({{"A", 60, Qt::AlignLeft}, {"B", 60, Qt::AlignLeft}});
    list.setColumnWidth(0, 60);
    list.setColumnWidth(1, 60);
    const int row = list.AppendRow();
    list.SetCellText(row, 0, QStringLiteral("one"));
    list.SetCellText(row, 1, QStringLiteral("two"));
    list.SetSelectionMark(0);
  }
  // Grabs the viewport and reads the colour at x on the vertical centre of row 0, so x 100 lies in
  // column B (60 to 120) and x 280 lies past both columns.
  QColor PixelInFirstRow(int x) {
    const QRect row = list.visualItemRect(list.topLevelItem(0));
    return list.viewport()->grab().toImage().pixelColor(x, row.center().y());
  }
  CRowListCtrl list;
};

// SetHighlightType returns the mode in force before the call: 2 is stored and 0 comes back, 5 is
// refused so 2 both comes back and stays, and 1 then returns 2.
TEST(RowListCtrl, HighlightModeIsStoredOnlyWithinRange) {
  CRowListCtrl list;
  EXPECT_EQ(list.SetHighlightType(2), 0);
  EXPECT_EQ(list.SetHighlightType(5), 2);
  EXPECT_EQ(list.HighlightType(), 2);
  EXPECT_EQ(list.SetHighlightType(1), 2);
}

TEST(RowListCtrl, SelectedRowIsHighlightedOnlyWhileTheListHasTheFocus) {
  ListFixture f;
  f.list.SetHighlightType(2);
  QWidget other;
  Activate(f.list, f.list);
  ASSERT_TRUE(f.list.hasFocus());
  const QColor highlight = f.list.palette().color(QPalette::Highlight);
  const QColor base = f.list.palette().color(QPalette::Base);
  // Mode 2 reaches the right edge although the columns end at 120 pixels.
  EXPECT_EQ(f.PixelInFirstRow(280), highlight);
  EXPECT_EQ(f.PixelInFirstRow(100), highlight);
  // Mode 1 paints only across the columns, so 280 shows the base colour while 100 stays
  // highlighted; mode 0 paints no highlight at all.
  f.list.SetHighlightType(1);
  EXPECT_EQ(f.PixelInFirstRow(280), base);
  EXPECT_EQ(f.PixelInFirstRow(100), highlight);
  f.list.SetHighlightType(0);
  EXPECT_EQ(f.PixelInFirstRow(100), base);

  // Without the focus even mode 2 leaves the selected row in the base colour.
  f.list.clearFocus();
  QCoreApplication::processEvents();
  f.list.SetHighlightType(2);
  EXPECT_EQ(f.PixelInFirstRow(100), base);
}

TEST(TabEdit, TabInsertsATabCharacterAndKeepsTheFocus) {
  CTabEdit edit;
  Activate(edit, edit);
  QTest::keyClicks(&edit, QStringLiteral("a"));
  QTest::keyClick(&edit, Qt::Key_Tab);
  QTest::keyClicks(&edit, QStringLiteral("b"));
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("a\tb"));
  EXPECT_TRUE(edit.hasFocus());
  QTest::keyClick(&edit, Qt::Key_Return);
  // A line ended by a typed Return comes back ending in "\r\n".
  EXPECT_EQ(edit.Bytes(), std::optional<std::string>("a\tb\r\n"));
}

TEST(TabEdit, NoBreakSpacesAndTheLineBreaksOfLinesNotEditedAreKept) {
  CTabEdit edit;
  Activate(edit, edit);
  edit.SetBytes("a\xa0" "b\rsecond\nthird\r\nlast");
  EXPECT_EQ(edit.Bytes(), std::optional<std::string>("a\xa0" "b\rsecond\nthird\r\nlast"));
  // An edit of the second line, typed as a user would: the other lines keep their breaks.
  QTextCursor cursor = edit.textCursor();
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::Down);
  cursor.movePosition(QTextCursor::EndOfLine);
  edit.setTextCursor(cursor);
  QTest::keyClicks(&edit, QStringLiteral("!"));
  EXPECT_EQ(edit.Bytes(), std::optional<std::string>("a\xa0" "b\rsecond!\nthird\r\nlast"));
  // A new line takes the break of the line that stood at its place.
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::EndOfLine);
  edit.setTextCursor(cursor);
  QTest::keyClick(&edit, Qt::Key_Return);
  // After Return the edit's cursor stands at the start of the new line, so the text lands there.
  edit.textCursor().insertText(QStringLiteral("\u00a0x"));
  EXPECT_EQ(edit.Bytes(), std::optional<std::string>("a\xa0" "b\r\xa0x\nsecond!\nthird\r\nlast"));
}

TEST(HonorRollButton, PressedFaceIsShiftedTwoPixels) {
  CHonorRollButton button;
  button.resize(49, 50);
  button.SetLabel(QStringLiteral("0.8123"));
  const QImage released = button.grab().toImage();
  button.setDown(true);
  const QImage pressed = button.grab().toImage();
  int compared = 0;
  // The grid stops at x 39 and y 42, so x+2 and y+2 stay inside the 49 by 50 button; it samples 12
  // by 13, that is 156, points, which the count check below needs to exceed 100.
  for (int y = 6; y < 44; y += 3) {
    for (int x = 6; x < 42; x += 3) {
      EXPECT_EQ(released.pixel(x, y), pressed.pixel(x + 2, y + 2)) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace kelvor::ui
