/*
 * A flat, single-selection report list built on QTreeWidget, whose rows are addressed by top-level
 * index and whose cells are plain texts. The constructor fixes the row height through a delegate.
 * SetColumns builds the header from titles, alignments and font-scaled widths, and drawRow paints
 * every row itself. Each row gets a highlight rectangle shaped by highlightMode_, filled only
 * while the list has focus, and cells are elided and aligned like their headers. A mouse release,
 * or a key that moves the selection, emits RowClicked so that the owner page can reload its edits.
 */
#include "ui/pages/row_list_ctrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <QStyledItemDelegate>

namespace kelvor::ui {

namespace {

// One fixed row height: the font's height, its leading and one pixel.
class RowHeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The width stays the base hint; only the height is fixed, for example a font 13 pixels high
  // with no leading gives rows of 16 pixels.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics metrics(option.font);
    size.setHeight(metrics.height() + metrics.leading() + 3);
    return size;
  }
};

}  // namespace

CRowListCtrl::CRowListCtrl(QWidget* parent) : QTreeWidget(parent) {
  // A flat list: no root decoration and no expanding, and uniform heights let the view use one
  // row's height for all, which the delegate keeps equal anyway.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  // At most one row is selected, always as a whole row, which SelectionMark relies on.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  // Cells are never edited in place; the owner page's edits hold the values and write them back
  // with SetCellText.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new RowHeightDelegate(this));
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
}

// Any mode outside 0 .. 2, negative ones too, leaves the mode as it was and skips the repaint, but
// still returns the current mode, so SetHighlightType(3) tells the mode without changing it.
int CRowListCtrl::SetHighlightType(int mode) {
  const int previous = highlightMode_;
  if (mode < 0 || mode > 2) return previous;
  highlightMode_ = mode;
  viewport()->update();
  return previous;
}

void CRowListCtrl::SetColumns(const std::vector<Column>& columns) {
  setColumnCount(static_cast<int>(columns.size()));
  auto* headerItem = new QTreeWidgetItem;
  for (size_t c = 0; c < columns.size(); ++c) {
    headerItem->setText(static_cast<int>(c), columns[c].title);
    headerItem->setTextAlignment(static_cast<int>(c), columns[c].alignment | Qt::AlignVCenter);
  }
  // The tree widget takes ownership of the new header item; drawRow later reads each column's
  // alignment back from it.
  setHeaderItem(headerItem);
  // The widths are given for a small dialog font, about five pixels a character; they
  // grow with the font shown, so that "Number" or "FALSE" still fit.
  const double scale = std::max(1.0, fontMetrics().averageCharWidth() / 5.0);
  for (size_t c = 0; c < columns.size(); ++c) {
    setColumnWidth(static_cast<int>(c), static_cast<int>(columns[c].width * scale));
  }
}

QString CRowListCtrl::ColumnTitle(int column) const { return headerItem()->text(column); }

int CRowListCtrl::AppendRow() {
  // Constructing the item with the list as parent appends it at the end, so the returned index is
  // RowCount() - 1; its flags leave out editing.
  auto* item = new QTreeWidgetItem(this);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return indexOfTopLevelItem(item);
}

void CRowListCtrl::DeleteRow(int row) {
  // An index out of range, -1 included, is ignored, which lets callers pass SelectionMark()
  // unchecked.
  if (row < 0 || row >= RowCount()) return;
  delete takeTopLevelItem(row);
  // As in a report list, no other row becomes selected in its place.
  clearSelection();
}

// Removes every row and the selection; the header and its columns stay.
void CRowListCtrl::DeleteAllRows() { clear(); }

QString CRowListCtrl::CellText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  // A row out of range gives an empty text rather than failing.
  return item ? item->text(column) : QString();
}

void CRowListCtrl::SetCellText(int row, int column, const QString& text) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, text);
}

QStringList CRowListCtrl::RowTexts(int row) const {
  QStringList texts;
  for (int c = 0; c < columnCount(); ++c) texts << CellText(row, c);
  return texts;
}

void CRowListCtrl::SetRowTag(int row, int tag) {
  // The tag lives in column 0 under Qt::UserRole; a missing row is ignored.
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setData(0, Qt::UserRole, tag);
}

int CRowListCtrl::RowTag(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  const QVariant tag = item ? item->data(0, Qt::UserRole) : QVariant();
  // A row never given a tag, such as one just made by AppendRow, reports -1.
  return tag.isValid() ? tag.toInt() : -1;
}

int CRowListCtrl::SelectionMark() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  // With single selection at most one item is selected, so the first one is the row.
  return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.constFirst());
}

void CRowListCtrl::SetSelectionMark(int row) {
  // Any index out of range clears the selection but leaves the current item where it was.
  if (row < 0 || row >= RowCount()) {
    clearSelection();
    return;
  }
  // Under single row selection, making the item current also selects it.
  setCurrentItem(topLevelItem(row));
}

void CRowListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  // The base handler runs first so that SelectionMark already shows the clicked row; the signal
  // goes out on every release, even when nothing changed or the click hit no row.
  QTreeWidget::mouseReleaseEvent(event);
  emit RowClicked();
}

void CRowListCtrl::keyPressEvent(QKeyEvent* event) {
  // Comparing the selection before and after means only keys that move it, such as the arrows,
  // emit the signal.
  const int before = SelectionMark();
  QTreeWidget::keyPressEvent(event);
  if (SelectionMark() != before) emit RowClicked();
}

void CRowListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  const QTreeWidgetItem* item = itemFromIndex(index);
  const bool selected = selectionModel()->isSelected(index);
  // A selected row in a list without focus is painted like any other row.
  const bool highlighted = selected && hasFocus();
  const QFontMetrics metrics(font());
  // Two space widths of padding, shared by the highlight width and the cell insets.
  const int margin = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  const int top = option.rect.top();
  const int height = option.rect.height();
  const QHeaderView* head = header();

  // Column 0's section in viewport coordinates; rowRight is its left edge plus the widths of all
  // columns.
  const QRect label(head->sectionViewportPosition(0), top, head->sectionSize(0), height);
  int rowRight = label.left();
  for (int c = 0; c < columnCount(); ++c) rowRight += head->sectionSize(c);
  QRect highlight;
  switch (highlightMode_) {
    case 0: {
      // Mode 0 fits the highlight to the first cell's text plus the margin, capped at the column,
      // for example 40 pixels of text with an 8-pixel margin give 48.
      const int textWidth = metrics.horizontalAdvance(item->text(0)) + margin;
      highlight = label;
      if (textWidth < label.width()) highlight.setWidth(textWidth);
      break;
    }
    case 1:
      highlight = QRect(QPoint(label.left(), top), QPoint(rowRight - 1, top + height - 1));
      break;
    default:
      highlight = QRect(QPoint(label.left(), top), QPoint(viewport()->width(), top + height - 1));
      break;
  }

  const QPalette& colours = palette();
  // The whole row is cleared first so that areas outside the highlight never keep an earlier
  // selection's colour.
  painter->fillRect(option.rect, colours.base());
  painter->fillRect(highlight, highlighted ? colours.highlight() : colours.base());
  const QColor textColour = highlighted ? colours.color(QPalette::HighlightedText) : colours.color(QPalette::Text);

  const auto drawCell = [&](int column, const QRect& area, Qt::Alignment alignment, const QColor& colour) {
    const QString text = item->text(column);
    if (text.isEmpty() || area.width() <= 0) return;
    painter->setPen(colour);
    painter->drawText(area, static_cast<int>(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                      metrics.elidedText(text, Qt::ElideRight, area.width()));
  };

  const auto columnAlignment = [&](int column) {
    const Qt::Alignment alignment =
        static_cast<Qt::Alignment>(headerItem()->textAlignment(column)) & Qt::AlignHorizontal_Mask;
    return alignment ? alignment : Qt::AlignLeft;
  };
  // Every cell is aligned as its column header, the first one too, so that a centred
  // column does not show its values ragged under a centred title.
  painter->setClipRect(label);
  // The first cell is inset by half the margin on the left and the full margin on the right,
  // clipped to its column.
  drawCell(0, label.adjusted(margin / 2, 0, -margin, 0), columnAlignment(0), textColour);
  // The clip then spans the rest of the row, out to whichever lies further right, the last column
  // or the highlight's edge.
  painter->setClipRect(QRect(QPoint(label.left(), top), QPoint(std::max(rowRight, highlight.right() + 1), top + height - 1)));
  int left = label.right() + 1;
  for (int c = 1; c < columnCount(); ++c) {
    const QRect cell(left, top, head->sectionSize(c), height);
    left += cell.width();
    QColor colour = textColour;
    // In mode 0 the other cells are repainted as base with the normal text colour, so only the
    // first cell looks selected.
    if (highlightMode_ == 0) {
      painter->fillRect(cell, colours.base());
      colour = colours.color(QPalette::Text);
    }
    drawCell(c, cell.adjusted(margin, 0, -margin, 0), columnAlignment(c), colour);
  }
  painter->setClipping(false);

  // The focus frame follows the highlight's shape and is drawn only on the current row while the
  // list has focus.
  if (hasFocus() && currentIndex().row() == index.row()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = highlight;
    focus.backgroundColor = highlighted ? colours.color(QPalette::Highlight) : colours.color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
  }
  // Restoring undoes the pen and clipping changes so that later rows start clean.
  painter->restore();
}

}  // namespace kelvor::ui
