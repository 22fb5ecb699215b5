// A report list whose selected row is highlighted as the owner page asks: only the
// first cell (mode 0), the whole row (1), or the row to the list's right edge (2).
// The highlight shows only while the list has the keyboard focus.
#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace kelvor::ui {

class CRowListCtrl final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CRowListCtrl(QWidget* parent = nullptr);

  // Stores mode 0 .. 2 and repaints; a larger mode is ignored. Returns the previous mode.
  int SetHighlightType(int mode);
  int HighlightType() const { return highlightMode_; }

  struct Column {
    QString title;
    int width;
    Qt::Alignment alignment;
  };
  // Replaces every column.
  void SetColumns(const std::vector<Column>& columns);
  int ColumnCount() const { return columnCount(); }
  QString ColumnTitle(int column) const;

  int RowCount() const { return topLevelItemCount(); }
  // Appends a row of empty cells; returns its index.
  int AppendRow();
  void DeleteRow(int row);
  void DeleteAllRows();
  QString CellText(int row, int column) const;
  void SetCellText(int row, int column, const QString& text);
  QStringList RowTexts(int row) const;
  // A number the owner keeps with a row (where it came from); -1 for a row without one.
  void SetRowTag(int row, int tag);
  int RowTag(int row) const;

  // The selected row (the row last clicked), or -1.
  int SelectionMark() const;
  void SetSelectionMark(int row);  // -1 clears
  void ScrollToBottom() { scrollToBottom(); }

 signals:
  // A click in the list, or a keyboard move to another row: the page loads the
  // row at the selection mark (or forgets it when there is none).
  void RowClicked();

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int highlightMode_ = 0;
};

}  // namespace kelvor::ui
