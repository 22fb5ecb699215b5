/*
 * Draws a focusable button showing the honor-roll trophy picture with a text label stamped across
 * its foot. SetLabel stores the text and repaints. Face builds the labelled picture, and
 * paintEvent scales that picture into the widget, shifting it while the button is down, then adds
 * an edge and a focus frame.
 */
#include "ui/run/honor_roll_button.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "ui/common/artwork.h"
#include "ui/common/fonts.h"

namespace kelvor::ui {

CHonorRollButton::CHonorRollButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void CHonorRollButton::SetLabel(const QString& label) {
  label_ = label;
  update();
}

// Four extra pixels leave room for the edge and the pressed shift, so at this size the face is
// drawn unscaled.
QSize CHonorRollButton::sizeHint() const { return kHonorRollFaceSize + QSize(4, 4); }

QImage CHonorRollButton::Face() const {
  QImage face = PaintHonorRollFace();
  QPainter p(&face);
  // The label on a dark band across the foot: light yellow on an opaque olive box,
  // then the same text once more, shifted, in a darker olive.
  p.fillRect(QRect(QPoint(2, 32), QPoint(43, 46)), QColor(80, 40, 50));
  p.setFont(PixelFont(FontFace::Sans, 11));
  const QFontMetrics metrics(p.font());
  // The box's width follows the label's advance, not the dark band.
  const QRect box(5, 34, metrics.horizontalAdvance(label_), metrics.height());
  p.fillRect(box, QColor(195, 195, 20));
  p.setPen(QColor(255, 255, 100));
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, label_);
  p.setPen(QColor(130, 130, 0));
  p.drawText(box.translated(1, -1), Qt::AlignLeft | Qt::AlignTop, label_);
  return face;
}

void CHonorRollButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const bool pressed = isDown();
  const QRect area = rect();
  painter.fillRect(area, palette().button());
  // Pressing shifts the face two pixels right and down; at the hinted size it still ends one pixel
  // inside the edge.
  const QPoint origin = pressed ? QPoint(3, 3) : QPoint(1, 1);
  painter.drawImage(QRect(origin, area.size() - QSize(4, 4)), Face());
  // A raised edge, or a sunken one while pressed.
  const QColor light = palette().color(QPalette::Light);
  const QColor dark = palette().color(QPalette::Dark);
  painter.setPen(pressed ? dark : light);
  painter.drawLine(area.topLeft(), area.topRight());
  painter.drawLine(area.topLeft(), area.bottomLeft());
  painter.setPen(pressed ? light : dark);
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.drawLine(area.topRight(), area.bottomRight());
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus frame is inset three pixels, inside the edge lines.
    focus.rect = area.adjusted(3, 3, -3, -3);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace kelvor::ui
